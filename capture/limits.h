// What this program is willing to handle, apart from what the format
// allows: the largest raster it creates and the largest payload it reads.
// Both are checked before anything is allocated, so that a hostile header or
// a huge file cannot make us allocate without bound. Exceeding them is
// "beyond our limit" (CaptureError::TooLarge, PayloadTooLarge), never
// "damaged".
#pragma once

#include <cstdint>

namespace capture {

// Pixels in any raster we allocate: the decoded picture and the framed copy
// alike. 8192 by 8192 (192 MiB at 3 bytes a pixel) is far beyond any
// handheld's screen. Only the area counts, never a side: a picture 32767
// pixels wide and a few rows high is as cheap as a square one. The fuzz
// build lowers it so that executions stay fast.
#ifdef PELLTRIM_MAX_RASTER_PIXELS
inline constexpr std::int64_t kMaxRasterPixels = PELLTRIM_MAX_RASTER_PIXELS;
#else
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{8192} * 8192;
#endif

// True when a raster of width by height pixels (either side may be 0) stays
// within kMaxRasterPixels. Negative sides are never within it.
constexpr bool WithinRasterLimit(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return false;
  return width == 0 || height <= kMaxRasterPixels / width;
}

// The format's own limit: a tile column's byte offset within a raster row,
// tile width x column x 3, is a signed 16-bit number, so no column may start
// past pixel 32767 / 3 = 10922.
inline constexpr std::int64_t kMaxTileColumnStart = 10922;

// The largest image payload read from a file, checked against a BSV file's
// size and a PDB capture's block lengths before any payload byte is read.
// The biggest picture the decoder accepts, at its deepest depth (16 bits,
// 2 bytes a pixel) and in tiles as small as 16 by 16 (a 16-byte header per
// 256 pixels), behind the 16-byte image header and the longest palette
// (32767 entries of 4 bytes), takes
//   2 x 67,108,864 + 16 x 67,108,864 / 256 + 16 + 131,068 = 138,543,116 bytes,
// about 139 MB; a 320 by 480 screen at 16 bits takes about 310 KB. Payloads
// that pad their tiles or use smaller tiles than that for a picture at the
// limit are refused, which no real capture does.
inline constexpr std::uint64_t kMaxPayloadBytes =
    2 * static_cast<std::uint64_t>(kMaxRasterPixels) +
    16 * (static_cast<std::uint64_t>(kMaxRasterPixels) / 256) + 16 + 4 * 32767;

}  // namespace capture
