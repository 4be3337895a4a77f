// The image payload decoder: header, palette and tiles into an Rgb24Image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "capture/capture_error.h"
#include "capture/limits.h"
#include "capture/rgb24_image.h"

namespace capture {

class PayloadSource;

// Decodes payload into dest and sets screen_rows (set before the tiles are
// decoded, so it may change on a failure after the header). The picture is
// made in a raster of its own, handed to dest on success: on failure dest
// is left exactly as it was. A piece of the payload that could not be read
// fails the decode with the payload's failure (ReadFailed, FileEndsEarly).
CaptureError DecodeCapture(PayloadSource& payload, Rgb24Image& dest, std::int32_t& screen_rows);

// A picture's size as its payload's header gives it (the first 16 bytes
// suffice), or nothing when they are not a valid header. Decoding may still
// fail: only the header is looked at.
struct RasterSize {
  std::uint64_t width = 0, height = 0;
};
std::optional<RasterSize> PictureSizeOf(std::span<const std::uint8_t> payload_head);

}  // namespace capture
