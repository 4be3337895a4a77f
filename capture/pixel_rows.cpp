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

// 8 pixels a step.
__attribute__((target("ssse3"))) void Direct16RowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                      std::size_t count) {
  const __m128i sw = Mask128(swap), bgl = Mask128(bg_lo), rl = Mask128(r_lo);
  const __m128i bgh = Mask128(bg_hi), rh = Mask128(r_hi);
  const __m128i f8 = _mm_set1_epi16(0xF8), fc = _mm_set1_epi16(0xFC);
  const __m128i c7 = _mm_set1_epi16(7), c3 = _mm_set1_epi16(3);
  std::size_t p = 0;
  for (; p + 8 <= count; p += 8) {
    const __m128i v =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * p)), sw);
    const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), f8),
                                   _mm_and_si128(_mm_srli_epi16(v, 11), c7));
    const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 3), fc),
                                   _mm_and_si128(_mm_srli_epi16(v, 5), c3));
    const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), f8), _mm_and_si128(v, c7));
    const __m128i bg = _mm_packus_epi16(b, g);
    const __m128i rr = _mm_packus_epi16(r, r);
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(bg, bgl), _mm_shuffle_epi8(rr, rl));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(bg, bgh), _mm_shuffle_epi8(rr, rh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * p), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * p + 16), hi);
  }
  if (p < count) Direct16RowScalar(src + 2 * p, dst + 3 * p, count - p);
}

// 16 pixels a step: the same in both 128-bit lanes, 8 pixels each.
__attribute__((target("avx2"))) void Direct16RowAvx2(const std::uint8_t* src, std::uint8_t* dst,
                                                     std::size_t count) {
  const __m256i sw = Mask256(swap), bgl = Mask256(bg_lo), rl = Mask256(r_lo);
  const __m256i bgh = Mask256(bg_hi), rh = Mask256(r_hi);
  const __m256i f8 = _mm256_set1_epi16(0xF8), fc = _mm256_set1_epi16(0xFC);
  const __m256i c7 = _mm256_set1_epi16(7), c3 = _mm256_set1_epi16(3);
  std::size_t p = 0;
  for (; p + 16 <= count; p += 16) {
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * p)), sw);
    const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 8), f8),
                                      _mm256_and_si256(_mm256_srli_epi16(v, 11), c7));
    const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 3), fc),
                                      _mm256_and_si256(_mm256_srli_epi16(v, 5), c3));
    const __m256i b =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), f8), _mm256_and_si256(v, c7));
    const __m256i bg = _mm256_packus_epi16(b, g);
    const __m256i rr = _mm256_packus_epi16(r, r);
    const __m256i lo = _mm256_or_si256(_mm256_shuffle_epi8(bg, bgl), _mm256_shuffle_epi8(rr, rl));
    const __m256i hi = _mm256_or_si256(_mm256_shuffle_epi8(bg, bgh), _mm256_shuffle_epi8(rr, rh));
    std::uint8_t* d = dst + 3 * p;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(lo, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(hi, 1));
  }
  if (p < count) Direct16RowSsse3(src + 2 * p, dst + 3 * p, count - p);
}
#endif

Direct16RowFn PickDirect16Row() {
#ifdef PELLTRIM_X86_64_VECTOR
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Direct16RowAvx2;
  if (__builtin_cpu_supports("ssse3")) return Direct16RowSsse3;
#endif
  return Direct16RowScalar;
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
  std::vector<Direct16Kernel> kernels{{"table", Direct16RowScalar}};
#ifdef PELLTRIM_X86_64_VECTOR
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) kernels.push_back({"ssse3", Direct16RowSsse3});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", Direct16RowAvx2});
#endif
  return kernels;
}

Direct16RowFn Direct16Row() {
  static const Direct16RowFn fn = PickDirect16Row();
  return fn;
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
    case 4: each_row([](auto... a) { PaletteRowAt<6, 8>(a...); }); break;
    default: each_row([](auto... a) { PaletteRowAt<3, 4>(a...); }); break;
  }
}

}  // namespace capture::pixel_rows
