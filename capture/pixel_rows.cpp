// The row kernels: portable table kernels, which every build runs, and on
// x86-64 processors with AVX2 a vector kernel for 16-bit colour, chosen at
// run time. A vector kernel stays only where it saves at least 5 % of a
// whole batch. Measured with pelltrim-cli -j 1 over 500 captures of 320 x 480
// (medians of 16 paired runs on ext4): AVX2 saves 7-9 % of a 16-bit BMP
// batch (1 % of a PNG batch) and stays; an SSSE3 kernel saved 5 % at a wide
// spread, for processors older than AVX2, and went, as did the AVX-512
// kernels for 8-bit (0 %) and 4-bit (4 %) rows. The table kernels use two
// tables of 1 KB, which stay in the nearest cache where one of 256 KB did
// not.
#include "capture/pixel_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Only on x86-64, where every processor and system has the vector
// registers; the 32-bit build, which may meet systems that never save them,
// keeps to the table kernel.
#define PELLTRIM_X86_64_VECTOR 1
#include <immintrin.h>
#endif

namespace capture::pixel_rows {
namespace {

#if defined(__GNUC__) && !defined(__clang__)
// g++ turns the table kernel's loop into emulated vector gathers that run at
// half the speed of the plain loads (measured on rows of 320 pixels). Both
// table kernels carry it, so that the one still inlines into the other.
#define PELLTRIM_SCALAR_LOOP __attribute__((optimize("no-tree-vectorize")))
#else
#define PELLTRIM_SCALAR_LOOP
#endif

// ------------------------------------------------------------ direct colour

// A pixel's colour split by its two stored bytes: the first (rrrrrggg)
// gives red and the top of green, the second (gggbbbbb) blue and the rest of
// green, each widened in place, so that a colour is one OR of two entries.
// Two tables of 1 KB stay in the nearest cache, where one entry for each of
// the 65,536 values (256 KB) would not. Words hold blue in bits 0-7, green
// in 8-15, red in 16-23.
struct Direct16Halves {
  std::array<std::uint32_t, 256> first{}, second{};
};

constexpr Direct16Halves MakeDirect16Halves() {
  Direct16Halves t;
  for (std::uint32_t b = 0; b < 256; ++b) {
    const std::uint32_t r5 = b >> 3, g_top = (b & 7) << 5;
    t.first[b] = (g_top << 8) | ((r5 * 8 + r5 % 8) << 16);
    const std::uint32_t g3 = b >> 5, b5 = b & 31;
    t.second[b] = (b5 * 8 + b5 % 8) | (((g3 << 2) | (g3 & 3)) << 8);
  }
  return t;
}

alignas(64) constexpr Direct16Halves kDirect16 = MakeDirect16Halves();

inline std::uint32_t Direct16Word(const std::uint8_t* px) {
  return kDirect16.first[px[0]] | kDirect16.second[px[1]];
}

PELLTRIM_SCALAR_LOOP void Direct16RowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  std::size_t p = 0;
  if constexpr (std::endian::native == std::endian::little && sizeof(std::size_t) == 8) {
    // Eight pixels joined into three 8-byte stores.
    for (; p + 8 <= count; p += 8) {
      std::uint64_t e[8];
      for (std::size_t i = 0; i < 8; ++i) e[i] = Direct16Word(src + 2 * (p + i));
      const std::uint64_t w0 = e[0] | (e[1] << 24) | (e[2] << 48);
      const std::uint64_t w1 = (e[2] >> 16) | (e[3] << 8) | (e[4] << 32) | (e[5] << 56);
      const std::uint64_t w2 = (e[5] >> 8) | (e[6] << 16) | (e[7] << 40);
      std::uint8_t* d = dst + 3 * p;
      std::memcpy(d, &w0, 8);
      std::memcpy(d + 8, &w1, 8);
      std::memcpy(d + 16, &w2, 8);
    }
  } else if constexpr (std::endian::native == std::endian::little) {
    // Four pixels joined into three 4-byte stores.
    for (; p + 4 <= count; p += 4) {
      const std::uint32_t e0 = Direct16Word(src + 2 * p), e1 = Direct16Word(src + 2 * p + 2);
      const std::uint32_t e2 = Direct16Word(src + 2 * p + 4), e3 = Direct16Word(src + 2 * p + 6);
      const std::uint32_t w0 = e0 | (e1 << 24), w1 = (e1 >> 8) | (e2 << 16), w2 = (e2 >> 16) | (e3 << 8);
      std::uint8_t* d = dst + 3 * p;
      std::memcpy(d, &w0, 4);
      std::memcpy(d + 4, &w1, 4);
      std::memcpy(d + 8, &w2, 4);
    }
  }
  for (; p < count; ++p) {
    const std::uint32_t e = Direct16Word(src + 2 * p);
    dst[3 * p] = static_cast<std::uint8_t>(e);
    dst[3 * p + 1] = static_cast<std::uint8_t>(e >> 8);
    dst[3 * p + 2] = static_cast<std::uint8_t>(e >> 16);
  }
}

PELLTRIM_SCALAR_LOOP void Direct16RowsScalar(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                        std::size_t dst_stride, std::size_t rows, std::size_t count) {
  for (std::size_t k = 0; k < rows; ++k) {
    Direct16RowScalar(src + k * src_stride, dst + k * dst_stride, count);
  }
}

#ifdef PELLTRIM_X86_64_VECTOR
// Vector kernels: the 5-6-5 fields widened in 16-bit lanes, packed to bytes
// (blue and green in one register, red in another), then shuffled into
// blue-green-red order, 24 bytes per 8 pixels. What is left of a row goes
// through the table kernel.
//
// Shuffle masks for 8 pixels; -1 gives a zero byte. bg holds b0..b7 then
// g0..g7, rr holds r0..r7 twice. *_lo make raster bytes 0..15, *_hi bytes
// 16..23.
alignas(16) constexpr signed char swap[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
alignas(16) constexpr signed char bg_lo[16] = {0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5};
alignas(16) constexpr signed char r_lo[16] = {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1};
alignas(16) constexpr signed char bg_hi[16] = {13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1};
alignas(16) constexpr signed char r_hi[16] = {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1};

__attribute__((target("avx2"))) __m256i Mask256(const signed char* m) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}

// 16 pixels: 32 source bytes to 48 raster bytes, exactly, 8 pixels in each
// 128-bit lane.
__attribute__((target("avx2"), always_inline)) inline void Step16(const std::uint8_t* src,
                                                                  std::uint8_t* dst) {
  const __m256i f8 = _mm256_set1_epi16(0xF8), fc = _mm256_set1_epi16(0xFC);
  const __m256i c7 = _mm256_set1_epi16(7), c3 = _mm256_set1_epi16(3);
  const __m256i v = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), Mask256(swap));
  const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 8), f8),
                                    _mm256_and_si256(_mm256_srli_epi16(v, 11), c7));
  const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 3), fc),
                                    _mm256_and_si256(_mm256_srli_epi16(v, 5), c3));
  const __m256i b =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), f8), _mm256_and_si256(v, c7));
  const __m256i bg = _mm256_packus_epi16(b, g);
  const __m256i rr = _mm256_packus_epi16(r, r);
  const __m256i lo = _mm256_or_si256(_mm256_shuffle_epi8(bg, Mask256(bg_lo)),
                                     _mm256_shuffle_epi8(rr, Mask256(r_lo)));
  const __m256i hi = _mm256_or_si256(_mm256_shuffle_epi8(bg, Mask256(bg_hi)),
                                     _mm256_shuffle_epi8(rr, Mask256(r_hi)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(lo));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_castsi256_si128(hi));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm256_extracti128_si256(lo, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm256_extracti128_si256(hi, 1));
}

// A row that is not a whole number of steps ends with one more step over
// its last pixels, overlapping the previous one: those bytes are written
// again with the same values, and nothing past the row is touched. Rows
// shorter than one step go through the table kernel.
__attribute__((target("avx2"), always_inline)) inline void Avx2Row(const std::uint8_t* src,
                                                                   std::uint8_t* dst,
                                                                   std::size_t count) {
  if (count < 16) return Direct16RowScalar(src, dst, count);
  std::size_t p = 0;
  for (; p + 16 <= count; p += 16) Step16(src + 2 * p, dst + 3 * p);
  if (p < count) Step16(src + 2 * (count - 16), dst + 3 * (count - 16));
}

__attribute__((target("avx2"))) void Direct16RowsAvx2(const std::uint8_t* src,
                                                      std::size_t src_stride, std::uint8_t* dst,
                                                      std::size_t dst_stride, std::size_t rows,
                                                      std::size_t count) {
  if (count == 16) {
    // The common tile: one step a row.
    for (std::size_t k = 0; k < rows; ++k) Step16(src + k * src_stride, dst + k * dst_stride);
    return;
  }
  for (std::size_t k = 0; k < rows; ++k) Avx2Row(src + k * src_stride, dst + k * dst_stride, count);
}
#endif


// ------------------------------------------------------------ palette rows

// One row at a depth: whole entries moved `kStride` bytes at a time, each
// overlapping the next entry's start by kStride - kChunk bytes, which that
// entry then overwrites; the last whole entry and the tail move exactly, so
// nothing past the row's own bytes is written.
template <std::size_t kChunk, std::size_t kStride>
void PaletteRowAt(const std::uint8_t* table, const std::uint8_t* src, std::uint8_t* dst,
                  std::size_t full, std::size_t tail_bytes) {
  std::size_t n = 0;
  if constexpr (kChunk == 3 && std::endian::native == std::endian::little) {
    // 8 bits: eight pixels joined into three 8-byte stores.
    for (; n + 8 <= full; n += 8) {
      std::uint32_t e[8];
      for (int i = 0; i < 8; ++i) std::memcpy(&e[i], table + std::size_t{src[n + i]} * 4, 4);
      const std::uint64_t w0 = e[0] | (std::uint64_t{e[1]} << 24) | (std::uint64_t{e[2]} << 48);
      const std::uint64_t w1 = (e[2] >> 16) | (std::uint64_t{e[3]} << 8) |
                               (std::uint64_t{e[4]} << 32) | (std::uint64_t{e[5]} << 56);
      const std::uint64_t w2 = (e[5] >> 8) | (std::uint64_t{e[6]} << 16) | (std::uint64_t{e[7]} << 40);
      std::uint8_t* d = dst + n * 3;
      std::memcpy(d, &w0, 8);
      std::memcpy(d + 8, &w1, 8);
      std::memcpy(d + 16, &w2, 8);
    }
  }
  if constexpr (kChunk == 6 && std::endian::native == std::endian::little) {
    // 4 bits: four bytes (eight pixels) joined into three 8-byte stores.
    for (; n + 4 <= full; n += 4) {
      std::uint64_t e[4];
      for (int i = 0; i < 4; ++i) std::memcpy(&e[i], table + std::size_t{src[n + i]} * 8, 8);
      const std::uint64_t w0 = e[0] | (e[1] << 48);
      const std::uint64_t w1 = (e[1] >> 16) | (e[2] << 32);
      const std::uint64_t w2 = (e[2] >> 32) | (e[3] << 16);
      std::uint8_t* d = dst + n * 6;
      std::memcpy(d, &w0, 8);
      std::memcpy(d + 8, &w1, 8);
      std::memcpy(d + 16, &w2, 8);
    }
  }
  if (n < full) {
    for (; n + 1 < full; ++n) std::memcpy(dst + n * kChunk, table + std::size_t{src[n]} * kStride, kStride);
    std::memcpy(dst + n * kChunk, table + std::size_t{src[n]} * kStride, kChunk);
    ++n;
  }
  if (tail_bytes != 0) std::memcpy(dst + n * kChunk, table + std::size_t{src[n]} * kStride, tail_bytes);
}


}  // namespace

Bgr WidenDirect16(std::uint16_t v) {
  const unsigned r5 = v >> 11u, g6 = (v >> 5u) & 0x3Fu, b5 = v & 0x1Fu;
  return {static_cast<std::uint8_t>(b5 * 8 + b5 % 8), static_cast<std::uint8_t>(g6 * 4 + g6 % 4),
          static_cast<std::uint8_t>(r5 * 8 + r5 % 8)};
}

Direct16RowsFn Direct16Rows() {
#ifdef PELLTRIM_X86_64_VECTOR
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) return Direct16RowsAvx2;
#endif
  return Direct16RowsScalar;
}

void PaletteRows::Build(const std::array<Bgr, 256>& colors, int bits) {
  bits_ = bits;
  pixels_per_byte_ = static_cast<std::size_t>(8 / bits);
  chunk_ = pixels_per_byte_ * 3;
  stride_ = std::bit_ceil(chunk_);
  const unsigned mask = (1u << static_cast<unsigned>(bits)) - 1;
  // Spare bytes must be zero: the 8-bit kernel joins entries with OR.
  std::memset(table_.data(), 0, 256 * stride_);
  for (unsigned b = 0; b < 256; ++b) {
    std::uint8_t* entry = table_.data() + b * stride_;
    for (std::size_t m = 0; m < pixels_per_byte_; ++m) {
      const unsigned shift = 8u - static_cast<unsigned>(bits) * static_cast<unsigned>(m + 1);
      std::memcpy(entry + m * 3, colors[(b >> shift) & mask].data(), 3);
    }
  }
}

void PaletteRows::Rows(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                       std::size_t dst_stride, std::size_t rows, std::size_t full,
                       std::size_t tail_bytes) const {
  // The depth is chosen once per tile, not once per row.
  const std::uint8_t* t = table_.data();
  auto each_row = [&](auto kernel) {
    for (std::size_t k = 0; k < rows; ++k) {
      kernel(t, src + k * src_stride, dst + k * dst_stride, full, tail_bytes);
    }
  };
  switch (bits_) {
    case 1: each_row([](auto... a) { PaletteRowAt<24, 32>(a...); }); break;
    case 2: each_row([](auto... a) { PaletteRowAt<12, 16>(a...); }); break;
    case 4: each_row([](auto... a) { PaletteRowAt<6, 8>(a...); }); break;
    default:
      each_row([](auto... a) { PaletteRowAt<3, 4>(a...); });
      break;
  }
}

}  // namespace capture::pixel_rows
