// The core's raster lent to the toolkit's image control: both lay pixels out
// alike, so the view costs nothing.
#pragma once

#include <cstddef>

#include "capture/rgb24_image.h"
#include "toolkit/controls.h"

inline toolkit::Bitmap24View ViewOf(const capture::Rgb24Image& picture) {
  // A raster shorter than its size says would be read past its end: it shows as nothing.
  if (picture.Empty() || picture.pixels.size() < picture.RowBytes() * static_cast<std::size_t>(picture.height))
    return {};
  return {picture.width, picture.height, picture.pixels.data()};
}
