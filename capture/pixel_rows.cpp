// The row kernels come in tiers: the portable table kernels, the only ones
// of the 32-bit build and of processors without the instructions below, and
// on x86-64 the vector kernels picked at run time by what the processor has.
// A vector tier stays only where it decodes the pictures users have
// (320 x 320 and 320 x 480, in 320 x 16 bands and in 16 x 16 tiles) at least
// 1.3 times faster end to end than the table tier. bench_decode sets the
// tiers side by side in one run (DecodeCapture into a reused picture with a
// kept scratch; medians of 21 interleaved rounds, three runs, on a shared
// and busy x86-64 machine that has all of them); times are the table
// tier's, factors how many times faster each tier is:
//
//                  table        SSSE3       AVX2        AVX-512 VBMI
//   16 bpp bands   45-91 us     1.5-1.8x    2.7-3.7x    (the AVX2 kernel)
//   16 bpp tiles   54-121 us    1.5-1.8x    2.9-3.4x    (the AVX2 kernel)
//   8 bpp bands    25-63 us     -           -           3.4-5.4x
//   8 bpp tiles    37-83 us     -           -           1.35-1.5x
//   4 bpp bands    16-36 us     -           -           2.1-2.6x
//
// So all three stay: SSSE3 and AVX2 for 16-bit colour, AVX-512 VBMI for
// 8-bit rows and 4-bit rows of 32 pixels or more. No vector kernel is kept
// for 4-bit rows of a 16 x 16 tile (the permute kernel measured no faster
// there) nor for 1 and 2 bits, where the table kernels write 12 and 24 bytes
// a step already.
//
// Against a memcpy of the raster in the same rounds (targets: 16 bpp at
// most 8 times, palette depths at most 10 times), the best tier runs 16 bpp
// at 2.7-6.3 times and the palette depths at 1.8-9.8 times (the highest, 4
// bpp in 16 x 16 tiles, runs the table kernel at every tier). The table
// tier alone meets the palette target at 1, 2 and 4 bpp and for 8 bpp in
// bands (6.1-9.6), but not for 8 bpp tiles (8.9-12.4) nor for 16 bpp
// (7.9-13.4 in bands, 14-18 in tiles): no portable kernel found reaches
// those. Its 16-bit kernel became 1.4 to 2.5 times faster with two tables of
// 1 KB in place of one of 256 KB, which other work on the machine pushed out
// of the cache (320 x 480 bands, old and new binaries taking turns: 64 us
// against 95-164 us).
#include "capture/pixel_rows.h"

#include <algorithm>
#include <atomic>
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

__attribute__((target("ssse3"))) __m128i Mask128(const signed char* m) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
}

__attribute__((target("avx2"))) __m256i Mask256(const signed char* m) {
  return _mm256_broadcastsi128_si256(Mask128(m));
}

// 8 pixels: 16 source bytes to 24 raster bytes, exactly.
__attribute__((target("ssse3"), always_inline)) inline void Step8(const std::uint8_t* src,
                                                                  std::uint8_t* dst) {
  const __m128i f8 = _mm_set1_epi16(0xF8), fc = _mm_set1_epi16(0xFC);
  const __m128i c7 = _mm_set1_epi16(7), c3 = _mm_set1_epi16(3);
  const __m128i v =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), Mask128(swap));
  const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), f8),
                                 _mm_and_si128(_mm_srli_epi16(v, 11), c7));
  const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 3), fc),
                                 _mm_and_si128(_mm_srli_epi16(v, 5), c3));
  const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), f8), _mm_and_si128(v, c7));
  const __m128i bg = _mm_packus_epi16(b, g);
  const __m128i rr = _mm_packus_epi16(r, r);
  const __m128i lo =
      _mm_or_si128(_mm_shuffle_epi8(bg, Mask128(bg_lo)), _mm_shuffle_epi8(rr, Mask128(r_lo)));
  const __m128i hi =
      _mm_or_si128(_mm_shuffle_epi8(bg, Mask128(bg_hi)), _mm_shuffle_epi8(rr, Mask128(r_hi)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), hi);
}

// 16 pixels: the same in both 128-bit lanes, 8 pixels each.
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
__attribute__((target("ssse3"))) void Direct16RowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                      std::size_t count) {
  if (count < 8) return Direct16RowScalar(src, dst, count);
  std::size_t p = 0;
  for (; p + 8 <= count; p += 8) Step8(src + 2 * p, dst + 3 * p);
  if (p < count) Step8(src + 2 * (count - 8), dst + 3 * (count - 8));
}

__attribute__((target("avx2"), always_inline)) inline void Avx2Row(const std::uint8_t* src,
                                                                   std::uint8_t* dst,
                                                                   std::size_t count) {
  if (count < 16) return Direct16RowSsse3(src, dst, count);
  std::size_t p = 0;
  for (; p + 16 <= count; p += 16) Step16(src + 2 * p, dst + 3 * p);
  if (p < count) Step16(src + 2 * (count - 16), dst + 3 * (count - 16));
}

__attribute__((target("avx2"))) void Direct16RowAvx2(const std::uint8_t* src, std::uint8_t* dst,
                                                     std::size_t count) {
  Avx2Row(src, dst, count);
}

__attribute__((target("ssse3"))) void Direct16RowsSsse3(const std::uint8_t* src,
                                                       std::size_t src_stride, std::uint8_t* dst,
                                                       std::size_t dst_stride, std::size_t rows,
                                                       std::size_t count) {
  for (std::size_t k = 0; k < rows; ++k) {
    Direct16RowSsse3(src + k * src_stride, dst + k * dst_stride, count);
  }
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

#ifdef PELLTRIM_X86_64_VECTOR
// 8 bits with byte permutes: 64 pixel values looked up in each colour plane
// (two 128-entry permutes, chosen by the value's top bit), then the three
// planes interleaved into 192 raster bytes. A shorter piece at a row's end
// uses masked loads and stores, which touch no byte outside the mask.
#define PELLTRIM_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct Interleave {
  alignas(64) std::uint8_t bg[3][64];  // blue from the first source, green from the second
  alignas(64) std::uint8_t r[3][64];
  std::uint64_t red_bytes[3];          // positions that hold red
};

constexpr Interleave MakeInterleave() {
  Interleave t{};
  for (int o = 0; o < 3; ++o) {
    t.red_bytes[o] = 0;
    for (int q = 0; q < 64; ++q) {
      const int pos = 64 * o + q, pixel = pos / 3, channel = pos % 3;
      t.bg[o][q] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
      t.r[o][q] = static_cast<std::uint8_t>(pixel);
      if (channel == 2) t.red_bytes[o] |= std::uint64_t{1} << q;
    }
  }
  return t;
}

constexpr Interleave kInterleave = MakeInterleave();

// Byte q of a step at 4 bits comes from source byte q / 2.
struct Spread {
  alignas(64) std::uint8_t idx[64];
};
constexpr Spread MakeSpread() {
  Spread t{};
  for (int q = 0; q < 64; ++q) t.idx[q] = static_cast<std::uint8_t>(q / 2);
  return t;
}
constexpr Spread kSpreadTable = MakeSpread();
constexpr const std::uint8_t* kSpreadNibbles = kSpreadTable.idx;

PELLTRIM_VBMI inline __m512i Lookup(__m512i v, __mmask64 high, const std::uint8_t* plane) {
  const __m512i lo =
      _mm512_permutex2var_epi8(_mm512_load_si512(plane), v, _mm512_load_si512(plane + 64));
  const __m512i hi =
      _mm512_permutex2var_epi8(_mm512_load_si512(plane + 128), v, _mm512_load_si512(plane + 192));
  return _mm512_mask_blend_epi8(high, lo, hi);
}

PELLTRIM_VBMI inline __m512i Join(__m512i b, __m512i g, __m512i r, int o) {
  const __m512i bg = _mm512_permutex2var_epi8(b, _mm512_load_si512(kInterleave.bg[o]), g);
  return _mm512_mask_permutexvar_epi8(bg, kInterleave.red_bytes[o], _mm512_load_si512(kInterleave.r[o]), r);
}

// One step of up to 64 pixels: in_bytes source bytes (at most 64 / pixels
// per byte) and exactly out_bytes raster bytes (at most 192). At 4 bits
// each byte is first spread into its two values, high nibble first.
template <int kBits>
PELLTRIM_VBMI inline void VbmiStep(const std::uint8_t* planes, const std::uint8_t* src,
                                   std::uint8_t* dst, std::size_t in_bytes, std::size_t out_bytes) {
  auto mask = [](std::size_t k) { return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; };
  __m512i v = _mm512_maskz_loadu_epi8(mask(in_bytes), src);
  if constexpr (kBits == 4) {
    const __m512i pairs = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(kSpreadNibbles), v);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(pairs, 4), nibble);
    v = _mm512_mask_blend_epi8(0xAAAAAAAAAAAAAAAAull, high, _mm512_and_si512(pairs, nibble));
  }
  const __mmask64 high = _mm512_movepi8_mask(v);
  const __m512i b = Lookup(v, high, planes);
  const __m512i g = Lookup(v, high, planes + 256);
  const __m512i r = Lookup(v, high, planes + 512);
  _mm512_mask_storeu_epi8(dst, mask(out_bytes), Join(b, g, r, 0));
  if (out_bytes > 64) _mm512_mask_storeu_epi8(dst + 64, mask(out_bytes - 64), Join(b, g, r, 1));
  if (out_bytes > 128) _mm512_mask_storeu_epi8(dst + 128, mask(out_bytes - 128), Join(b, g, r, 2));
}

template <int kBits>
PELLTRIM_VBMI void PaletteRowsVbmi(const std::uint8_t* planes, const std::uint8_t* src,
                                   std::size_t src_stride, std::uint8_t* dst, std::size_t dst_stride,
                                   std::size_t rows, std::size_t full, std::size_t tail_bytes) {
  constexpr std::size_t kInStep = 64 * kBits / 8;
  const std::size_t in_total = full + (tail_bytes != 0 ? 1 : 0);
  const std::size_t out_total = full * 3 * (8 / kBits) + tail_bytes;
  if (out_total == 0) return;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::uint8_t* s = src + k * src_stride;
    std::uint8_t* d = dst + k * dst_stride;
    std::size_t in = 0, out = 0;
    for (; out + 192 < out_total; in += kInStep, out += 192) VbmiStep<kBits>(planes, s + in, d + out, kInStep, 192);
    VbmiStep<kBits>(planes, s + in, d + out, in_total - in, out_total - out);
  }
}

#endif

Tier BestTier() {
  static const Tier best = [] {
#ifdef PELLTRIM_X86_64_VECTOR
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return Tier::Avx512Vbmi;
    if (__builtin_cpu_supports("avx2")) return Tier::Avx2;
    if (__builtin_cpu_supports("ssse3")) return Tier::Ssse3;
#endif
    return Tier::Table;
  }();
  return best;
}

std::atomic<Tier> tier_limit{Tier::Avx512Vbmi};

}  // namespace

const char* TierName(Tier tier) {
  switch (tier) {
    case Tier::Table: return "table";
    case Tier::Ssse3: return "ssse3";
    case Tier::Avx2: return "avx2";
    case Tier::Avx512Vbmi: return "avx512vbmi";
  }
  return "?";
}

std::vector<Tier> Tiers() {
  std::vector<Tier> tiers;
  for (const Tier t : {Tier::Table, Tier::Ssse3, Tier::Avx2, Tier::Avx512Vbmi}) {
    if (t <= BestTier()) tiers.push_back(t);
  }
  return tiers;
}

Tier ActiveTier() { return std::min(BestTier(), tier_limit.load(std::memory_order_relaxed)); }

void LimitTier(Tier highest) { tier_limit.store(highest, std::memory_order_relaxed); }

Bgr WidenDirect16(std::uint16_t v) {
  const unsigned r5 = v >> 11u, g6 = (v >> 5u) & 0x3Fu, b5 = v & 0x1Fu;
  return {static_cast<std::uint8_t>(b5 * 8 + b5 % 8), static_cast<std::uint8_t>(g6 * 4 + g6 % 4),
          static_cast<std::uint8_t>(r5 * 8 + r5 % 8)};
}

Direct16Kernel Direct16KernelOf(Tier tier) {
  // A tier above the processor's would fault on its first instruction.
  tier = std::min(tier, BestTier());
#ifdef PELLTRIM_X86_64_VECTOR
  if (tier >= Tier::Avx2) return {Direct16RowAvx2, Direct16RowsAvx2};
  if (tier == Tier::Ssse3) return {Direct16RowSsse3, Direct16RowsSsse3};
#else
  (void)tier;
#endif
  return {Direct16RowScalar, Direct16RowsScalar};
}

Direct16RowsFn Direct16Rows() { return Direct16KernelOf(ActiveTier()).rows; }

void PaletteRows::Build(const std::array<Bgr, 256>& colors, int bits, Tier tier) {
  bits_ = bits;
  tier_ = std::min(tier, BestTier());
  pixels_per_byte_ = static_cast<std::size_t>(8 / bits);
  chunk_ = pixels_per_byte_ * 3;
  stride_ = std::bit_ceil(chunk_);
  const unsigned mask = (1u << static_cast<unsigned>(bits)) - 1;
  {
    for (std::size_t v = 0; v < 256; ++v) {
      for (std::size_t c = 0; c < 3; ++c) planes_[c * 256 + v] = colors[v][c];
    }
  }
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

void PaletteRows::Row(const std::uint8_t* src, std::uint8_t* dst, std::size_t full,
                      std::size_t tail_bytes) const {
  Rows(src, 0, dst, 0, 1, full, tail_bytes);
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
    case 4:
#ifdef PELLTRIM_X86_64_VECTOR
      // Below half a step (32 pixels) the scalar kernel is the faster one.
      if (tier_ == Tier::Avx512Vbmi && full >= 16) {
        return PaletteRowsVbmi<4>(planes_.data(), src, src_stride, dst, dst_stride, rows, full, tail_bytes);
      }
#endif
      each_row([](auto... a) { PaletteRowAt<6, 8>(a...); });
      break;
    default:
#ifdef PELLTRIM_X86_64_VECTOR
      if (tier_ == Tier::Avx512Vbmi) {
        return PaletteRowsVbmi<8>(planes_.data(), src, src_stride, dst, dst_stride, rows, full, tail_bytes);
      }
#endif
      each_row([](auto... a) { PaletteRowAt<3, 4>(a...); });
      break;
  }
}

}  // namespace capture::pixel_rows
