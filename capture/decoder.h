// The image payload decoder: header, palette and tiles into an Rgb24Image.
#pragma once

#include <cstdint>
#include <span>

#include "capture/capture_error.h"
#include "capture/rgb24_image.h"

namespace capture {

// The largest raster the decoder creates, in pixels across and down. Far
// beyond any handheld's screen, small enough that a hostile header cannot
// make us allocate without bound.
inline constexpr std::int32_t kMaxRasterSide = 8192;
// Total pixel limit; the fuzz build lowers it so that executions stay fast.
#ifdef PELLTRIM_MAX_RASTER_PIXELS
inline constexpr std::int64_t kMaxRasterPixels = PELLTRIM_MAX_RASTER_PIXELS;
#else
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{kMaxRasterSide} * kMaxRasterSide;
#endif

// Decodes payload into dest and sets screen_rows (set before the tiles are
// decoded, so it may change on a failure after the header). On failure dest
// is left exactly as it was.
//
// scratch is the intermediate raster; its buffer is reused when large
// enough, and after success it holds dest's former buffer, so a caller that
// keeps one scratch decodes picture after picture without allocating.
CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows, Rgb24Image& scratch);

// Same, with a scratch raster of its own.
CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows);

}  // namespace capture
