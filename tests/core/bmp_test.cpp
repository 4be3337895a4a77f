// BMP encoding, the framed copy and the crop. Writing the files is the
// save engine's (save_engine_test.cpp, save_failures_test.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/limits.h"
#include "fixtures/capture_builder.h"
#include "fixtures/known_picture.h"
#include "output/bmp.h"

namespace {

using capture::Rgb24Image;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPureRed = 0x000000FF;  // 0x00BBGGRR

// A picture whose every pixel differs from its neighbours and from its
// mirror images, so flips and swaps show: pixel (x, y) is blue x, green y,
// red x + y + 1.
Rgb24Image Gradient(std::int32_t w, std::int32_t h) {
  Rgb24Image img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y + 1);
    }
  return img;
}

const std::uint8_t* PixelAt(const Rgb24Image& img, std::int32_t x, std::int32_t y) {
  return img.Row(y) + 3 * x;
}

Bytes Bgr(const std::uint8_t* p) { return {p[0], p[1], p[2]}; }

std::uint32_t Le32(const Bytes& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (std::uint32_t{b[off + 3]} << 24);
}
std::uint32_t Le16(const Bytes& b, std::size_t off) { return b[off] | (b[off + 1] << 8); }

// The header as a table: offset, size, value.
struct Field {
  std::size_t offset;
  int size;
  std::uint32_t value;
};

void ExpectHeader(const Bytes& file, std::int32_t w, std::int32_t h, std::uint32_t image_size) {
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[0], 0x42);
  EXPECT_EQ(file[1], 0x4D);
  const Field fields[] = {
      {2, 4, 54 + image_size},  // file size
      {6, 2, 0},
      {8, 2, 0},
      {10, 4, 54},  // offset of the pixel data
      {14, 4, 40},  // info header size
      {18, 4, static_cast<std::uint32_t>(w)},
      {22, 4, static_cast<std::uint32_t>(h)},  // positive: bottom-up
      {26, 2, 1},                              // planes
      {28, 2, 24},                             // bits per pixel
      {30, 4, 0},                              // uncompressed
      {34, 4, image_size},
      {38, 4, 0},
      {42, 4, 0},
      {46, 4, 0},
      {50, 4, 0},
  };
  for (const Field& f : fields) {
    const std::uint32_t got = f.size == 2 ? Le16(file, f.offset) : Le32(file, f.offset);
    EXPECT_EQ(got, f.value) << "field at offset " << f.offset;
  }
}

TEST(BmpSizes, RowAndFileSizes) {
  struct Case {
    std::int32_t w, h;
    std::uint64_t row, file;
  } cases[] = {
      {320, 480, 960, 460854}, {322, 482, 968, 466630}, {1, 1, 4, 58},     {2, 1, 8, 62},
      {3, 2, 12, 78},          {4, 1, 12, 66},          {0, 480, 0, 0},    {320, 0, 960, 0},
      {-1, 5, 0, 0},           {5, -1, 16, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output::BmpRowSize(c.w), c.row) << c.w;
    EXPECT_EQ(output::BmpFileSize(c.w, c.h), c.file) << c.w << "x" << c.h;
  }
}

TEST(EncodeBmp, HeaderTable) {
  // 322 pixels make 966 bytes a row: 2 zero bytes of padding in every row.
  struct Case {
    std::int32_t w, h;
    std::uint32_t image_size;
    std::size_t padding;
  } cases[] = {{320, 480, 460800, 0}, {322, 482, 466576, 2}};
  for (const Case& c : cases) {
    Bytes file;
    output::EncodeBmp(Gradient(c.w, c.h), file);
    ASSERT_EQ(file.size(), 54u + c.image_size) << c.w;
    ExpectHeader(file, c.w, c.h, c.image_size);
    const std::size_t row_size = c.image_size / static_cast<std::size_t>(c.h);
    for (std::int32_t row = 0; row < c.h; ++row) {
      const std::size_t end = 54 + row_size * static_cast<std::size_t>(row + 1);
      for (std::size_t i = end - c.padding; i < end; ++i) ASSERT_EQ(file[i], 0) << c.w << " " << row;
    }
  }
}

TEST(EncodeBmp, HandWrittenFileByteForByte) {
  // Into a fresh buffer, and into one that held a larger picture: stale
  // bytes must not leak into the padding.
  for (Bytes file : {Bytes{}, Bytes(600000, 0xAB)}) {
    output::EncodeBmp(fixtures::KnownPicture(), file);
    EXPECT_EQ(file, fixtures::KnownPictureBmp());
  }
}

// Every stored row is a picture row, the bottom row first: for pictures of
// the sizes users have, the shared test card, and a picture cropped to its
// screen rows.
TEST(EncodeBmp, StoredRowsAreThePictureRowsBottomUp) {
  struct Case {
    const char* name;
    Rgb24Image picture;
    std::int32_t crop_rows;  // INT32_MAX: no crop
    std::int32_t height;     // of the file's picture
  };
  const Case cases[] = {
      {"gradient 320x480", Gradient(320, 480), INT32_MAX, 480},
      {"test card 320x480", fixtures::MakeTestCard(320, 480, 16), INT32_MAX, 480},
      {"gradient 320x480 cropped to 320 rows", Gradient(320, 480), 320, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb24Image img = c.picture;
    capture::CropToRows(img, c.crop_rows);
    Bytes file;
    output::EncodeBmp(img, file);
    ASSERT_EQ(file.size(), 54u + 960 * static_cast<std::size_t>(c.height));
    ExpectHeader(file, 320, c.height, 960 * static_cast<std::uint32_t>(c.height));
    for (std::int32_t stored = 0; stored < c.height; ++stored) {
      const std::uint8_t* row = file.data() + 54 + 960 * static_cast<std::size_t>(stored);
      const std::uint8_t* want = c.picture.Row(c.height - 1 - stored);
      ASSERT_EQ(Bytes(row, row + 960), Bytes(want, want + 960)) << "stored row " << stored;
    }
  }
}

TEST(EncodeBmp, NoPixelsNoBytes) {
  for (auto [w, h] : {std::pair{0, 0}, {320, 0}, {0, 480}}) {
    Rgb24Image img;
    img.width = w;
    img.height = h;
    Bytes file(10, 1);
    output::EncodeBmp(img, file);
    EXPECT_TRUE(file.empty()) << w << "x" << h;
  }
}

TEST(EncodeBmp, ShortBufferIsNotRead) {
  Rgb24Image img = Gradient(4, 4);
  img.height = 5;  // claims a row its buffer does not hold
  Bytes file;
  output::EncodeBmp(img, file);
  EXPECT_TRUE(file.empty());
}

// ---------------------------------------------------------------- frame

void ExpectRing(const Rgb24Image& img, const Bytes& bgr) {
  for (std::int32_t x = 0; x < img.width; ++x) {
    EXPECT_EQ(Bgr(PixelAt(img, x, 0)), bgr) << x;
    EXPECT_EQ(Bgr(PixelAt(img, x, img.height - 1)), bgr) << x;
  }
  for (std::int32_t y = 0; y < img.height; ++y) {
    EXPECT_EQ(Bgr(PixelAt(img, 0, y)), bgr) << y;
    EXPECT_EQ(Bgr(PixelAt(img, img.width - 1, y)), bgr) << y;
  }
}

// The framed copy, which must be made.
Rgb24Image Framed(const Rgb24Image& img, std::uint32_t color, bool inside) {
  Rgb24Image framed;
  EXPECT_TRUE(output::MakeFramedCopy(img, color, inside, framed))
      << img.width << "x" << img.height << " inside " << inside;
  return framed;
}

// A picture of width by height pixels whose buffer holds none of them,
// as the decoder gives for zero tile rows or columns.
Rgb24Image NoPixels(std::int32_t width, std::int32_t height) {
  Rgb24Image img;
  img.width = width;
  img.height = height;
  return img;
}

// A picture of the given pixels, each one blue-green-red triple.
Rgb24Image Picture(std::int32_t w, std::int32_t h, const std::vector<Bytes>& pixels) {
  Rgb24Image img;
  img.width = w;
  img.height = h;
  for (const Bytes& p : pixels) img.pixels.insert(img.pixels.end(), p.begin(), p.end());
  return img;
}

TEST(MakeFramedCopy, HandBuiltPictures) {
  const Bytes a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, d{10, 11, 12}, e{13, 14, 15}, f{16, 17, 18},
      g{19, 20, 21}, h{22, 23, 24}, i{25, 26, 27};
  const Bytes F{0x33, 0x66, 0x99};  // 0x00336699 stored blue, green, red
  const Rgb24Image square = Picture(3, 3, {a, b, c, d, e, f, g, h, i});
  const Rgb24Image wide = Picture(3, 2, {a, b, c, d, e, f});
  struct Case {
    const char* name;
    const Rgb24Image& picture;
    bool inside;
    Rgb24Image expected;
  } cases[] = {
      {"3x3 outside", square, false,
       Picture(5, 5, {F, F, F, F, F,  //
                      F, a, b, c, F,  //
                      F, d, e, f, F,  //
                      F, g, h, i, F,  //
                      F, F, F, F, F})},
      {"3x3 inside", square, true, Picture(3, 3, {F, F, F, F, e, F, F, F, F})},
      {"3x2 outside", wide, false,
       Picture(5, 4, {F, F, F, F, F,  //
                      F, a, b, c, F,  //
                      F, d, e, f, F,  //
                      F, F, F, F, F})},
  };
  for (const Case& k : cases) EXPECT_EQ(Framed(k.picture, 0x00336699, k.inside), k.expected) << k.name;
}

// At the sizes users have, every row of the picture lands in its place.
TEST(MakeFramedCopy, LargePictureRowsInPlace) {
  const Rgb24Image img = Gradient(320, 480);
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    const Rgb24Image framed = Framed(img, 0x00336699, inside);
    const std::int32_t off = inside ? 0 : 1;
    ASSERT_EQ(framed.width, 320 + 2 * off);
    ASSERT_EQ(framed.height, 480 + 2 * off);
    ASSERT_EQ(framed.pixels.size(), static_cast<std::size_t>(framed.width) * framed.height * 3);
    ExpectRing(framed, {0x33, 0x66, 0x99});
    // Inside, the picture's own outermost ring is covered.
    for (std::int32_t y = 1 - off; y < 479 + off; ++y) {
      const std::int32_t skip = 1 - off;
      ASSERT_EQ(Bytes(framed.Row(y + off) + 3 * (off + skip), framed.Row(y + off) + 3 * (off + 320 - skip)),
                Bytes(img.Row(y) + 3 * skip, img.Row(y) + 3 * (320 - skip)))
          << y;
    }
  }
}

TEST(MakeFramedCopy, InsideOnOneOrTwoPixelsIsAllFrame) {
  for (auto [w, h] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 9}, {9, 1}, {2, 9}, {9, 2}}) {
    const Rgb24Image framed = Framed(Gradient(w, h), 0x00102030, true);
    ASSERT_EQ(framed.width, w);
    ASSERT_EQ(framed.height, h);
    for (std::size_t i = 0; i < framed.pixels.size(); i += 3)
      EXPECT_EQ(Bgr(&framed.pixels[i]), (Bytes{0x10, 0x20, 0x30})) << w << "x" << h << " @" << i;
  }
}

TEST(MakeFramedCopy, PureRedIsStoredBlueGreenRed) {
  for (bool inside : {false, true}) {
    Bytes file;
    output::EncodeBmp(Framed(Gradient(6, 4), kPureRed, inside), file);
    ASSERT_GE(file.size(), 57u);
    // The first stored pixel is the bottom-left corner: frame colour.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 57), (Bytes{0x00, 0x00, 0xFF})) << inside;
  }
}

TEST(MakeFramedCopy, OnlyTheLowThreeBytesOfTheColourCount) {
  const Rgb24Image img = Gradient(5, 5);
  EXPECT_EQ(Framed(img, 0xFF0000FF, false), Framed(img, kPureRed, false));
}

TEST(MakeFramedCopy, PictureWithNoRows) {
  Rgb24Image img = Gradient(320, 480);
  capture::CropToRows(img, 0);
  // Outside: a w + 2 by 2 picture that is all frame colour.
  const Rgb24Image outside = Framed(img, kPureRed, false);
  ASSERT_EQ(outside.width, 322);
  ASSERT_EQ(outside.height, 2);
  for (std::size_t i = 0; i < outside.pixels.size(); i += 3)
    ASSERT_EQ(Bgr(&outside.pixels[i]), (Bytes{0x00, 0x00, 0xFF})) << i;
  // Inside: still no pixels, so an empty file.
  const Rgb24Image inside = Framed(img, kPureRed, true);
  EXPECT_TRUE(inside.Empty());
  Bytes file;
  output::EncodeBmp(inside, file);
  EXPECT_TRUE(file.empty());
}

TEST(MakeFramedCopy, ReusedCopySetsEveryPixel) {
  // The copy's buffer comes from a larger picture full of another colour:
  // nothing of it may remain.
  Rgb24Image reused;
  reused.width = 40;
  reused.height = 40;
  reused.pixels.assign(40 * 40 * 3, 0x77);
  const Rgb24Image img = Gradient(9, 6);
  for (bool inside : {false, true}) {
    ASSERT_TRUE(output::MakeFramedCopy(img, 0x00010203, inside, reused));
    EXPECT_EQ(reused, Framed(img, 0x00010203, inside)) << inside;
  }
}

// The copy is a raster like any other: at most kMaxRasterPixels, whatever
// its sides. A picture with no rows (or no columns) may be very wide (or
// high); its copy with the frame outside is 2 rows of w + 2 pixels. Past the
// limit the copy fails without allocating, and no side overflows 32 bits.
TEST(MakeFramedCopy, CopyHoldsAtMostTheRasterLimit) {
  const std::int64_t limit = capture::kMaxRasterPixels;
  const auto half = static_cast<std::int32_t>(limit / 2);
  struct Case {
    const char* name;
    Rgb24Image image;
    bool inside;
    bool made;
    std::int32_t width, height;  // of the copy, when made
  };
  Rgb24Image short_buffer = Gradient(4, 4);
  short_buffer.height = 5;
  const Case cases[] = {
      {"no rows, frame outside", NoPixels(43689, 0), false, true, 43691, 2},
      {"no columns, frame outside", NoPixels(0, 43689), false, true, 2, 43691},
      {"no rows, copy one pixel pair past the limit", NoPixels(half - 1, 0), false, false, 0, 0},
      {"no columns, copy one pixel pair past the limit", NoPixels(0, half - 1), false, false, 0, 0},
      {"no rows, widest 16-bit product", NoPixels(32767 * 32767, 0), false, false, 0, 0},
      {"no rows, widest raster", NoPixels(INT32_MAX, 0), false, false, 0, 0},
      {"no rows, frame inside", NoPixels(INT32_MAX, 0), true, true, INT32_MAX, 0},
      {"no columns, widest raster", NoPixels(0, INT32_MAX), false, false, 0, 0},
      {"buffer short of its rows", short_buffer, false, false, 0, 0},
      {"buffer short of its rows, inside", short_buffer, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    Rgb24Image out = Gradient(3, 3);
    const bool made = output::MakeFramedCopy(c.image, kPureRed, c.inside, out);
    ASSERT_EQ(made, c.made) << c.name;
    EXPECT_EQ(out.width, c.width) << c.name;
    EXPECT_EQ(out.height, c.height) << c.name;
    EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3) << c.name;
  }
  if (limit < std::int64_t{8192} * 8192) GTEST_SKIP() << "raster limit lowered to " << limit;
  // Exactly at the limit, the copy is made.
  const Rgb24Image at_limit = Framed(NoPixels(half - 2, 0), kPureRed, false);
  EXPECT_EQ(at_limit.width, 33554432);
  EXPECT_EQ(at_limit.height, 2);
  ASSERT_EQ(at_limit.pixels.size(), std::size_t{201326592});
  EXPECT_EQ(Bgr(PixelAt(at_limit, 33554431, 1)), (Bytes{0x00, 0x00, 0xFF}));
}

// A copy 2 rows high and 43,691 pixels wide: the header's sizes come out
// exact, worked out by hand: 43,691 x 3 = 131,073 bytes, padded to 131,076
// a row; 262,152 bytes of pixels; 262,206 in all.
TEST(MakeFramedCopy, WideCopyOfAPictureWithNoRowsWritesExactSizes) {
  const Rgb24Image framed = Framed(NoPixels(43689, 0), kPureRed, false);
  Bytes file;
  output::EncodeBmp(framed, file);
  ASSERT_EQ(file.size(), 262206u);
  ExpectHeader(file, 43691, 2, 262152);
  // Each row: every pixel red, then 3 zero bytes.
  for (std::size_t row = 0; row < 2; ++row) {
    const std::size_t start = 54 + row * 131076;
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                    file.begin() + static_cast<std::ptrdiff_t>(start) + 6),
              (Bytes{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(start + 131070),
                    file.begin() + static_cast<std::ptrdiff_t>(start + 131076)),
              (Bytes{0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}));
  }
}

// ---------------------------------------------------------------- crop

TEST(CropToRows, Cases) {
  struct Case {
    std::int32_t rows;
    std::int32_t expected_height;
  } cases[] = {
      {480, 480}, {481, 480}, {INT32_MAX, 480}, {320, 320}, {1, 1},
      {0, 0},     {-1, 0},    {-200, 0},        {INT32_MIN, 0},
  };
  const Rgb24Image original = Gradient(320, 480);
  for (const Case& c : cases) {
    Rgb24Image img = original;
    capture::CropToRows(img, c.rows);
    ASSERT_EQ(img.height, c.expected_height) << c.rows;
    EXPECT_EQ(img.width, 320) << c.rows;
    ASSERT_EQ(img.pixels.size(), 960u * c.expected_height) << c.rows;
    // The top rows stay as they were.
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), original.pixels.begin()))
        << c.rows;
  }
}

TEST(CropToRows, NegativeRowsGiveAnEmptyFile) {
  Rgb24Image img = Gradient(320, 480);
  capture::CropToRows(img, -5);
  Bytes file(3, 3);
  output::EncodeBmp(img, file);
  EXPECT_TRUE(file.empty());
}

}  // namespace
