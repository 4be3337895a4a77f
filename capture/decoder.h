// The image payload decoder: header, palette and tiles into an Rgb24Image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "capture/capture_error.h"
#include "capture/limits.h"
#include "capture/rgb24_image.h"

namespace capture {

// Decodes payload into dest and sets screen_rows (set before the tiles are
// decoded, so it may change on a failure after the header). On failure dest
// is left exactly as it was.
//
// scratch is the intermediate raster; its buffer is reused when large
// enough, and after success it holds dest's former buffer, so a caller that
// keeps one scratch decodes picture after picture without allocating.
CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows, Rgb24Image& scratch);

// A picture's size as its payload's header gives it (the first 16 bytes
// suffice), or nothing when they are not a valid header. Decoding may still
// fail: only the header is looked at.
struct RasterSize {
  std::uint64_t width = 0, height = 0;
};
std::optional<RasterSize> PictureSizeOf(std::span<const std::uint8_t> payload_head);

// Same, with a scratch raster of its own.
CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows);

}  // namespace capture
