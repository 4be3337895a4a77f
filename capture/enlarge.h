// Whole-number enlargement: every pixel becomes a block of factor by factor
// pixels of its colour. A small pixel picture (a 160 by 160 screen) grows
// with its edges sharp, which a viewer's own scaling would blur; the picture
// keeps exactly its colours, so its PNG keeps the palette and bit depth of
// the picture before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "capture/limits.h"
#include "capture/rgb24_image.h"

namespace capture {

inline constexpr int kMaxScale = 8;

// out (its buffer reused, so that a batch enlarges picture after picture
// without allocating; out must not be image) as image with each pixel
// repeated factor times across and factor times down. False, out then empty
// and nothing allocated, when factor is not 1 to kMaxScale, when the
// enlarged picture would hold more pixels than any raster may
// (kMaxRasterPixels), or when image's buffer is short of its size. Only a
// buffer the system cannot give raises (std::bad_alloc).
[[nodiscard]] inline bool EnlargeInto(const Rgb24Image& image, int factor, Rgb24Image& out) {
  out.width = out.height = 0;
  out.pixels.clear();
  if (factor < 1 || factor > kMaxScale || image.width < 0 || image.height < 0) return false;
  const std::int64_t width = std::int64_t{image.width} * factor;
  const std::int64_t height = std::int64_t{image.height} * factor;
  constexpr std::int64_t kSide = std::numeric_limits<std::int32_t>::max();
  if (!WithinRasterLimit(width, height) || width > kSide || height > kSide) return false;
  if (image.pixels.size() < image.RowBytes() * static_cast<std::size_t>(image.height)) return false;
  out.pixels.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  const std::size_t n = static_cast<std::size_t>(factor);
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* from = image.Row(y);
    std::uint8_t* first = out.Row(y * factor);
    for (std::int32_t x = 0; x < image.width; ++x, from += 3)
      for (std::size_t k = 0; k < n; ++k, first += 3) std::memcpy(first, from, 3);
    // The row's copies below it: whole rows, the cheapest copy there is.
    for (std::int32_t k = 1; k < factor; ++k)
      std::copy_n(out.Row(y * factor), out.RowBytes(), out.Row(y * factor + k));
  }
  return true;
}

}  // namespace capture
