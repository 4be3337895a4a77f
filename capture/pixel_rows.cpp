#include "capture/pixel_rows.h"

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

// ------------------------------------------------------------ direct colour

// Every 16-bit value's colour, 4 bytes apart (blue, green, red, spare), so a
// pixel moves with one 4-byte copy. It does not depend on the payload: built
// once, on first use, in static storage.
struct Direct16Table {
  alignas(64) std::array<std::uint8_t, 65536 * 4> bytes{};
  Direct16Table() {
    for (std::uint32_t v = 0; v < 65536; ++v) {
      const Bgr c = WidenDirect16(static_cast<std::uint16_t>(v));
      std::memcpy(&bytes[v * 4], c.data(), 3);
    }
  }
};

const std::uint8_t* Direct16Bytes() {
  static const Direct16Table table;
  return table.bytes.data();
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

void Direct16RowsScalar(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                        std::size_t dst_stride, std::size_t rows, std::size_t count) {
  for (std::size_t k = 0; k < rows; ++k) {
    Direct16RowScalar(src + k * src_stride, dst + k * dst_stride, count);
  }
}

Direct16Kernel PickDirect16() {
  const std::vector<Direct16Kernel> kernels = Direct16Kernels();
  return kernels.back();  // listed slowest first
}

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

bool HasVbmi() {
  static const bool vbmi = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }();
  return vbmi;
}
#endif

}  // namespace

Bgr WidenDirect16(std::uint16_t v) {
  const unsigned r5 = v >> 11u, g6 = (v >> 5u) & 0x3Fu, b5 = v & 0x1Fu;
  return {static_cast<std::uint8_t>(b5 * 8 + b5 % 8), static_cast<std::uint8_t>(g6 * 4 + g6 % 4),
          static_cast<std::uint8_t>(r5 * 8 + r5 % 8)};
}

void Direct16RowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  const std::uint8_t* table = Direct16Bytes();
  // Every pixel but the last moves 4 bytes; its spare byte is overwritten by
  // the next pixel. The last moves exactly 3.
  std::size_t p = 0;
  for (; p + 1 < count; ++p) {
    std::memcpy(dst + 3 * p, table + ((std::size_t{src[2 * p]} << 8) | src[2 * p + 1]) * 4, 4);
  }
  std::memcpy(dst + 3 * p, table + ((std::size_t{src[2 * p]} << 8) | src[2 * p + 1]) * 4, 3);
}

std::vector<Direct16Kernel> Direct16Kernels() {
  std::vector<Direct16Kernel> kernels{{"table", Direct16RowScalar, Direct16RowsScalar}};
#ifdef PELLTRIM_X86_64_VECTOR
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) {
    kernels.push_back({"ssse3", Direct16RowSsse3, Direct16RowsSsse3});
  }
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", Direct16RowAvx2, Direct16RowsAvx2});
#endif
  return kernels;
}

Direct16RowFn Direct16Row() {
  static const Direct16RowFn fn = PickDirect16().fn;
  return fn;
}

Direct16RowsFn Direct16Rows() {
  static const Direct16RowsFn fn = PickDirect16().rows;
  return fn;
}

void PaletteRows::Build(const std::array<Bgr, 256>& colors, int bits) {
  bits_ = bits;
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
      if (vector_ && full >= 16 && HasVbmi()) {
        return PaletteRowsVbmi<4>(planes_.data(), src, src_stride, dst, dst_stride, rows, full, tail_bytes);
      }
#endif
      each_row([](auto... a) { PaletteRowAt<6, 8>(a...); });
      break;
    default:
#ifdef PELLTRIM_X86_64_VECTOR
      if (vector_ && HasVbmi()) {
        return PaletteRowsVbmi<8>(planes_.data(), src, src_stride, dst, dst_stride, rows, full, tail_bytes);
      }
#endif
      each_row([](auto... a) { PaletteRowAt<3, 4>(a...); });
      break;
  }
}

}  // namespace capture::pixel_rows
