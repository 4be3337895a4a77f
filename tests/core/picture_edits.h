// The two edits a save makes to a picture before encoding it, as the PNG
// tests build their framed and cropped cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "capture/rgb24_image.h"
#include "output/bmp.h"

namespace testpng {

inline capture::Rgb24Image Framed(const capture::Rgb24Image& img, bool inside,
                                  std::uint32_t color = 0x0000FF) {
  capture::Rgb24Image out;
  EXPECT_TRUE(output::MakeFramedCopy(img, color, inside, out));
  return out;
}

inline capture::Rgb24Image Cropped(capture::Rgb24Image img, std::int32_t rows) {
  capture::CropToRows(img, rows);
  return img;
}

}  // namespace testpng
