// The decoder's inner loops: one stored pixel row into raster bytes (blue,
// green, red), for direct 16-bit 5-6-5 colour and for the palette depths.
// The portable kernels fill rows from small precomputed tables, several
// pixels a step, with no per-pixel branch or call; a vector kernel takes
// over for 16-bit colour where the processor has AVX2 (pixel_rows.cpp says
// why). The callers check every bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace capture::pixel_rows {

using Bgr = std::array<std::uint8_t, 3>;

// 5-6-5 widened to 8 bits per field by shifting each field to the top of
// the byte and filling the freed low bits with the field's own lowest bits:
// 0x7BEF gives 7F 7F 7F. Returned as blue, green, red.
Bgr WidenDirect16(std::uint16_t v);

// Decodes `rows` rows of count >= 1 big-endian 16-bit pixels (2 * count
// bytes each) from src into dst (exactly 3 * count bytes a row written),
// src_stride and dst_stride bytes apart: one call per tile, so that short
// tile rows pay no call each.
using Direct16RowsFn = void (*)(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                                std::size_t dst_stride, std::size_t rows, std::size_t count);
// The kernel this processor runs.
Direct16RowsFn Direct16Rows();

// For each byte value, the blue-green-red bytes of the 8 / bits pixels it
// holds, most significant bits leftmost, padded so that whole entries can
// be moved with wide stores. Built once per decode from the palette colours.
class PaletteRows {
 public:
  // colors: the colour of each pixel value 0 .. 2^bits - 1. bits: 1, 2, 4, 8.
  void Build(const std::array<Bgr, 256>& colors, int bits);

  std::size_t pixels_per_byte() const { return pixels_per_byte_; }
  // Writes, for each of `rows` rows src_stride and dst_stride bytes apart,
  // `full` whole input bytes (full * 3 * pixels_per_byte raster bytes),
  // then the first tail_bytes raster bytes of the next input byte's pixels
  // (a partial byte cut at the raster's right edge; tail_bytes < 3 *
  // pixels_per_byte). Nothing past those bytes is touched.
  void Rows(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
            std::size_t dst_stride, std::size_t rows, std::size_t full,
            std::size_t tail_bytes) const;

 private:
  int bits_ = 8;
  std::size_t pixels_per_byte_ = 1;
  std::size_t chunk_ = 3;   // raster bytes from one input byte
  std::size_t stride_ = 4;  // table bytes per entry: chunk rounded up
  alignas(32) std::array<std::uint8_t, 256 * 32> table_{};
};

}  // namespace capture::pixel_rows
