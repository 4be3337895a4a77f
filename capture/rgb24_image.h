// A 24-bit raster: width by height pixels, 3 bytes each in the order blue,
// green, red, rows packed top to bottom with no padding (row 0 is the top).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

struct Rgb24Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

  bool Empty() const { return width <= 0 || height <= 0; }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }
  std::uint8_t* Row(std::int32_t y) { return pixels.data() + RowBytes() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels.data() + RowBytes() * static_cast<std::size_t>(y);
  }
  friend bool operator==(const Rgb24Image&, const Rgb24Image&) = default;
};

// Shortens image to its top `rows` rows when rows is below its height (the
// crop to the screen rows; the buffer keeps its capacity). A negative count
// is "fewer than none": nothing is kept, and the save that follows goes on
// and writes an empty file.
inline void CropToRows(Rgb24Image& image, std::int32_t rows) {
  if (rows >= image.height) return;
  image.height = rows > 0 ? rows : 0;
  image.pixels.resize(image.RowBytes() * static_cast<std::size_t>(image.height));
}

}  // namespace capture
