// The decoder's inner loops: one stored pixel row into raster bytes (blue,
// green, red), for direct 16-bit 5-6-5 colour and for the palette depths.
// The portable kernels fill rows from small precomputed tables, several
// pixels a step, with no per-pixel branch or call; vector kernels take over
// where the processor has the instructions and they pay (pixel_rows.cpp
// says which, with the figures). The callers check every bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture::pixel_rows {

using Bgr = std::array<std::uint8_t, 3>;

// 5-6-5 widened to 8 bits per field by shifting each field to the top of
// the byte and filling the freed low bits with the field's own lowest bits:
// 0x7BEF gives 7F 7F 7F. Returned as blue, green, red.
Bgr WidenDirect16(std::uint16_t v);

// The kernel tiers, slowest first: the portable table kernels, which every
// processor runs, and the vector kernels an x86-64 processor may add.
enum class Tier { Table, Ssse3, Avx2, Avx512Vbmi };
const char* TierName(Tier tier);
// The tiers this processor runs, slowest first.
std::vector<Tier> Tiers();
// The tier decodes use: the fastest this processor runs, unless held lower.
Tier ActiveTier();
// Holds every later decode to `highest` at most (the processor's own best
// when it runs no such tier), so that the benchmark and the tests can set
// the tiers side by side. Decodes never call it.
void LimitTier(Tier highest);

// Decodes count >= 1 big-endian 16-bit pixels from src (2 * count bytes)
// into dst (exactly 3 * count bytes written).
using Direct16RowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t count);
// The same for `rows` rows of count >= 1 pixels, src_stride and dst_stride
// bytes apart: one call per tile, so that short tile rows pay no call each.
using Direct16RowsFn = void (*)(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                                std::size_t dst_stride, std::size_t rows, std::size_t count);
struct Direct16Kernel {
  Direct16RowFn row;
  Direct16RowsFn rows;
};
// The kernel of a tier (a tier without 16-bit kernels of its own uses the
// one below it; one above the processor's, the processor's best).
Direct16Kernel Direct16KernelOf(Tier tier);
// The kernel of the active tier.
Direct16RowsFn Direct16Rows();

// For each byte value, the blue-green-red bytes of the 8 / bits pixels it
// holds, most significant bits leftmost, padded so that whole entries can
// be moved with wide stores. Built once per decode from the palette colours.
class PaletteRows {
 public:
  // colors: the colour of each pixel value 0 .. 2^bits - 1. bits: 1, 2, 4, 8.
  // tier: above the processor's best, its best.
  void Build(const std::array<Bgr, 256>& colors, int bits, Tier tier = ActiveTier());

  std::size_t pixels_per_byte() const { return pixels_per_byte_; }
  // Writes `full` whole input bytes from src (full * 3 * pixels_per_byte
  // raster bytes), then the first tail_bytes raster bytes of the next
  // input byte's pixels (a partial byte cut at the raster's right edge;
  // tail_bytes < 3 * pixels_per_byte). Nothing past those bytes is touched.
  void Row(const std::uint8_t* src, std::uint8_t* dst, std::size_t full,
           std::size_t tail_bytes) const;
  // The same for `rows` rows, src_stride and dst_stride bytes apart.
  void Rows(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
            std::size_t dst_stride, std::size_t rows, std::size_t full,
            std::size_t tail_bytes) const;

 private:
  int bits_ = 8;
  Tier tier_ = Tier::Table;
  std::size_t pixels_per_byte_ = 1;
  std::size_t chunk_ = 3;   // raster bytes from one input byte
  std::size_t stride_ = 4;  // table bytes per entry: chunk rounded up
  alignas(32) std::array<std::uint8_t, 256 * 32> table_{};
  // Blue, green and red of each pixel value in three planes of 256,
  // for the byte-permute kernel.
  alignas(64) std::array<std::uint8_t, 3 * 256> planes_{};
};

}  // namespace capture::pixel_rows
