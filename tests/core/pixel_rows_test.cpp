// The decoder's row kernels (those this processor runs: the i386 and
// 32-bit trees run the table kernels, an x86-64 processor with AVX2 the
// vector one for 16-bit colour) against a plain per-pixel reference, and
// the bytes around each row; then whole decodes against the picture that
// was encoded.
#include "capture/pixel_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "capture/decoder.h"
#include "fixtures/capture_builder.h"
#include "fixtures/payload_access.h"

namespace {

using capture::pixel_rows::Bgr;
using capture::pixel_rows::PaletteRows;
using capture::pixel_rows::WidenDirect16;

// Fills destination buffers before a kernel runs, so a byte that still holds it afterwards counts
// as not written. Pixel bytes may equal it by chance, so the tests look for it only outside the
// rows and compare the pixels themselves with the reference.
constexpr std::uint8_t kGuard = 0xA7;

// One row through the kernel of a tile's rows.
void Direct16Row(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  capture::pixel_rows::Direct16Rows()(src, 0, dst, 0, 1, count);
}

// Each field is shifted up and the gap filled with its own lowest bits, not its highest. In 0x0841
// the top and bottom five-bit fields are 1, giving 1 << 3 | 1 = 0x09, and the six-bit middle field
// is 2, giving 2 << 2 | 2 = 0x0A. Repeating the high bits would give 0x08 for the outer fields.
// The other tests use this function as their reference, so these constants anchor them too.
TEST(PixelRowsTest, WidenDirect16UsesTheFieldsOwnLowBits) {
  EXPECT_EQ(WidenDirect16(0x7BEF), (Bgr{0x7F, 0x7F, 0x7F}));
  EXPECT_EQ(WidenDirect16(0x0841), (Bgr{0x09, 0x0A, 0x09}));
  EXPECT_EQ(WidenDirect16(0xFFFF), (Bgr{0xFF, 0xFF, 0xFF}));
}

TEST(PixelRowsTest, EveryDirect16KernelMatchesTheFormulaForEveryValue) {
  std::vector<std::uint8_t> src(65536 * 2);
  for (std::uint32_t v = 0; v < 65536; ++v) {
    src[v * 2] = static_cast<std::uint8_t>(v >> 8);
    src[v * 2 + 1] = static_cast<std::uint8_t>(v);
  }
  {
    std::vector<std::uint8_t> dst(65536 * 3 + 8, kGuard);
    Direct16Row(src.data(), dst.data(), 65536);
    for (std::uint32_t v = 0; v < 65536; ++v) {
      const Bgr want = WidenDirect16(static_cast<std::uint16_t>(v));
      ASSERT_EQ((Bgr{dst[v * 3], dst[v * 3 + 1], dst[v * 3 + 2]}), want) << v;
    }
    for (std::size_t i = 65536 * 3; i < dst.size(); ++i) ASSERT_EQ(dst[i], kGuard);
  }
}

TEST(PixelRowsTest, Direct16KernelsWriteExactlyTheirRow) {
  std::vector<std::uint8_t> src(2 * 80);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 37 + 5);
  {
    for (std::size_t count = 1; count <= 80; ++count) {
      std::vector<std::uint8_t> dst(8 + 3 * count + 40, kGuard);
      Direct16Row(src.data(), dst.data() + 8, count);
      for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(dst[i], kGuard);
      for (std::size_t p = 0; p < count; ++p) {
        const auto v = static_cast<std::uint16_t>((src[2 * p] << 8) | src[2 * p + 1]);
        const std::uint8_t* px = dst.data() + 8 + 3 * p;
        ASSERT_EQ((Bgr{px[0], px[1], px[2]}), WidenDirect16(v)) << count;
      }
      for (std::size_t i = 8 + 3 * count; i < dst.size(); ++i) {
        ASSERT_EQ(dst[i], kGuard) << "count " << count;
      }
    }
  }
}

TEST(PixelRowsTest, PaletteRowsMatchAPlainLoopAndStayInBounds) {
  std::array<Bgr, 256> colors{};
  for (int v = 0; v < 256; ++v) {
    colors[static_cast<std::size_t>(v)] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                           static_cast<std::uint8_t>(v * 7)};
  }
  std::vector<std::uint8_t> src(40);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 73 + 11);
  {
    for (const int bits : {1, 2, 4, 8}) {
      PaletteRows rows;
      // Built at another depth first: nothing of that may show.
      rows.Build(colors, bits == 1 ? 8 : 1);
      rows.Build(colors, bits);
      const std::size_t ppb = static_cast<std::size_t>(8 / bits);
      ASSERT_EQ(rows.pixels_per_byte(), ppb);
      for (std::size_t full = 0; full <= 20; ++full) {
        for (std::size_t tail_px = 0; tail_px < ppb; ++tail_px) {
          const std::size_t pixels = full * ppb + tail_px;
          std::vector<std::uint8_t> dst(8 + pixels * 3 + 40, kGuard);
          rows.Rows(src.data(), 0, dst.data() + 8, 0, 1, full, tail_px * 3);
          for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(dst[i], kGuard);
          for (std::size_t p = 0; p < pixels; ++p) {
            const unsigned byte = src[p / ppb];
            const unsigned shift = 8u - static_cast<unsigned>(bits) * static_cast<unsigned>(p % ppb + 1);
            const unsigned v = (byte >> shift) & ((1u << bits) - 1);
            const std::uint8_t* px = dst.data() + 8 + 3 * p;
            ASSERT_EQ((Bgr{px[0], px[1], px[2]}), colors[v]) << bits
                << " bits, full " << full << ", tail " << tail_px << ", pixel " << p;
          }
          for (std::size_t i = 8 + pixels * 3; i < dst.size(); ++i) {
            ASSERT_EQ(dst[i], kGuard) << bits << " bits, full " << full
                                      << ", tail " << tail_px;
          }
        }
      }
    }
  }
}

// Several rows in one call, as the decoder hands over a tile: each row from
// its own source stride into its own raster row, the bytes between rows
// untouched.
TEST(PixelRowsTest, Direct16RowKernelsFillEachRowAndNothingBetween) {
  constexpr std::size_t kRows = 3;
  std::vector<std::uint8_t> src(2 * 90 * kRows);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 53 + 17);
  {
    const auto rows_kernel = capture::pixel_rows::Direct16Rows();
    for (std::size_t count = 1; count <= 70; ++count) {
      // Rows read overlapping source bytes when the stride is short.
      for (const std::size_t src_stride : {2 * count, 2 * count + 3, count}) {
        const std::size_t dst_stride = 3 * count + 5;
        std::vector<std::uint8_t> dst(8 + dst_stride * kRows + 40, kGuard);
        rows_kernel(src.data(), src_stride, dst.data() + 8, dst_stride, kRows, count);
        for (std::size_t k = 0; k < kRows; ++k) {
          const std::uint8_t* s = src.data() + k * src_stride;
          const std::uint8_t* row = dst.data() + 8 + k * dst_stride;
          for (std::size_t p = 0; p < count; ++p) {
            const auto v = static_cast<std::uint16_t>((s[2 * p] << 8) | s[2 * p + 1]);
            ASSERT_EQ((Bgr{row[3 * p], row[3 * p + 1], row[3 * p + 2]}), WidenDirect16(v))
                << "count " << count << " row " << k;
          }
          for (std::size_t i = 3 * count; i < dst_stride; ++i) {
            ASSERT_EQ(row[i], kGuard) << "count " << count << " row " << k;
          }
        }
        for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(dst[i], kGuard);
      }
    }
  }
}

// The palette rows of a tile in one call at each depth, rows of every length
// up to and past two vector steps, against a plain loop.
TEST(PixelRowsTest, PaletteRowsOfATileStayInTheirRows) {
  std::array<Bgr, 256> colors{};
  for (int v = 0; v < 256; ++v) {
    colors[static_cast<std::size_t>(v)] = {static_cast<std::uint8_t>(v * 3 + 1),
                                           static_cast<std::uint8_t>(v ^ 0x5A),
                                           static_cast<std::uint8_t>(255 - v)};
  }
  constexpr std::size_t kRows = 3;
  std::vector<std::uint8_t> src(160 * kRows);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 151 + 7);
  for (const int bits : {1, 2, 4, 8}) {
    {
      PaletteRows rows;
      rows.Build(colors, bits);
      const std::size_t ppb = rows.pixels_per_byte();
      for (std::size_t full = 0; full <= 140; ++full) {
        for (std::size_t tail_px = 0; tail_px < ppb; ++tail_px) {
          const std::size_t pixels = full * ppb + tail_px;
          const std::size_t src_stride = full + 1 + full % 3;
          const std::size_t dst_stride = pixels * 3 + 4;
          std::vector<std::uint8_t> dst(8 + dst_stride * kRows + 40, kGuard);
          rows.Rows(src.data(), src_stride, dst.data() + 8, dst_stride, kRows, full, tail_px * 3);
          for (std::size_t k = 0; k < kRows; ++k) {
            const std::uint8_t* row = dst.data() + 8 + k * dst_stride;
            for (std::size_t p = 0; p < pixels; ++p) {
              const unsigned byte = src[k * src_stride + p / ppb];
              const unsigned shift = 8u - static_cast<unsigned>(bits) * static_cast<unsigned>(p % ppb + 1);
              const unsigned v = (byte >> shift) & ((1u << bits) - 1);
              ASSERT_EQ((Bgr{row[3 * p], row[3 * p + 1], row[3 * p + 2]}), colors[v])
                  << bits << " bits, full " << full << ", row " << k
                  << ", pixel " << p;
            }
            for (std::size_t i = pixels * 3; i < dst_stride; ++i) {
              ASSERT_EQ(row[i], kGuard) << bits << " bits, full " << full;
            }
          }
          for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(dst[i], kGuard);
        }
      }
    }
  }
}

// Whole decodes: test cards (whose every colour survives its
// depth) in the tiles users' captures come in and in odd ones (rows shorter
// than a vector step, rows that end partway through one, bytes cut at the
// raster's edge), each given back exactly.
TEST(PixelRowsTest, TestCardsDecodeExactly) {
  struct Shape {
    int width, height, tile_w, tile_h;
  };
  const Shape shapes[] = {{320, 480, 320, 16}, {320, 320, 16, 16}, {320, 320, 40, 8},
                          {320, 320, 20, 20},  {320, 320, 64, 32}, {300, 12, 100, 6},
                          {21, 14, 7, 7}};
  {
    for (const Shape& s : shapes) {
      for (const int bpp : {1, 2, 4, 8, 16}) {
        const capture::Rgb24Image want = fixtures::MakeTestCard(s.width, s.height, bpp);
        const auto payload = fixtures::EncodePayload(want, bpp, s.tile_w, s.tile_h);
        capture::Rgb24Image picture;
        std::int32_t rows = 0;
        ASSERT_EQ(fixtures::DecodeBytes(payload, picture, rows), capture::CaptureError::None);
        ASSERT_EQ(picture.width, want.width);
        ASSERT_EQ(picture.height, want.height);
        EXPECT_TRUE(picture.pixels == want.pixels)
            << bpp << " bpp, " << s.width << "x" << s.height << " in tiles "
            << s.tile_w << "x" << s.tile_h;
      }
    }
  }
}

}  // namespace
