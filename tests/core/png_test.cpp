// PNG encoding, read back by the test tree's own reader (png_reader.h).
// Writing the files is the save engine's (save_engine_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/known_picture.h"
#include "fixtures/photo_capture.h"
#include "output/bmp.h"
#include "output/png.h"
#include "tests/core/picture_edits.h"
#include "tests/core/png_reader.h"

namespace {

using capture::Rgb24Image;
using Bytes = std::vector<std::uint8_t>;

// A picture of exactly `colors` colours (at least 1), each pixel's colour
// chosen by a scramble of its position so that neighbours differ and every
// colour appears; colour k is (k * 37, 255 - k, k * 11) in red, green, blue,
// distinct for every k below 65536.
Rgb24Image WithColors(std::int32_t w, std::int32_t h, std::uint32_t colors) {
  Rgb24Image img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t i = static_cast<std::uint32_t>(y) * w + x;
      const std::uint32_t k = (i < colors ? i : (i * 2654435761u) >> 7) % colors;
      std::uint8_t* p = img.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(k * 11 + (k >> 8));
      p[1] = static_cast<std::uint8_t>(255 - k);
      p[2] = static_cast<std::uint8_t>(k * 37 + (k >> 8) * 3);
    }
  return img;
}

using testpng::Cropped;
using testpng::Framed;

std::vector<std::string> ChunkTypes(const testpng::Decoded& d) {
  std::vector<std::string> types;
  for (const testpng::Chunk& c : d.chunks)
    if (types.empty() || types.back() != c.type || c.type != "IDAT") types.push_back(c.type);
  return types;
}

struct Case {
  const char* name;
  Rgb24Image picture;
  int color_type;  // 3 palette, 2 RGB
  int depth;
};

// Every kind of picture the program saves: every capture depth, palettes at
// each bit depth's edges, one pixel, odd widths that leave part of a byte
// unused, framed and cropped pictures, and a photograph.
std::vector<Case> PictureTable() {
  return {
      {"card 1-bit", fixtures::MakeTestCard(160, 160, 1), 3, 1},
      {"card 2-bit", fixtures::MakeTestCard(160, 160, 2), 3, 2},
      {"card 4-bit", fixtures::MakeTestCard(160, 160, 4), 3, 4},
      {"card 8-bit", fixtures::MakeTestCard(320, 480, 8), 3, 8},
      {"card 16-bit", fixtures::MakeTestCard(320, 480, 16), 2, 8},
      {"1 colour", WithColors(9, 4, 1), 3, 1},
      {"2 colours", WithColors(17, 5, 2), 3, 1},
      {"3 colours", WithColors(17, 5, 3), 3, 2},
      {"4 colours", WithColors(7, 3, 4), 3, 2},
      {"5 colours", WithColors(7, 3, 5), 3, 4},
      {"16 colours", WithColors(33, 7, 16), 3, 4},
      {"17 colours", WithColors(33, 7, 17), 3, 8},
      {"256 colours", WithColors(64, 9, 256), 3, 8},
      {"257 colours", WithColors(64, 9, 257), 2, 8},
      {"4000 colours", WithColors(101, 61, 4000), 2, 8},
      {"1 by 1", WithColors(1, 1, 1), 3, 1},
      {"1 by 1 card", fixtures::MakeTestCard(1, 1, 16), 3, 1},
      {"odd width 1-bit", WithColors(13, 3, 2), 3, 1},
      {"odd width 2-bit", WithColors(5, 3, 4), 3, 2},
      {"odd width 4-bit", WithColors(3, 7, 9), 3, 4},
      {"odd width 8-bit", WithColors(31, 11, 200), 3, 8},
      {"odd width RGB", WithColors(311, 3, 900), 2, 8},
      {"one column", WithColors(1, 50, 40), 3, 8},
      {"one row", WithColors(333, 1, 300), 2, 8},
      {"framed outside 4-bit", Framed(fixtures::MakeTestCard(160, 160, 4), false), 3, 4},
      {"framed inside 1-bit", Framed(fixtures::MakeTestCard(160, 160, 1), true), 3, 2},
      {"framed outside 16-bit", Framed(fixtures::MakeTestCard(161, 159, 16), false), 2, 8},
      {"cropped 8-bit", Cropped(fixtures::MakeTestCard(320, 480, 8), 320), 3, 8},
      {"cropped 16-bit", Cropped(fixtures::MakeTestCard(320, 480, 16), 320), 2, 8},
      {"cropped to few colours", Cropped(fixtures::MakeTestCard(320, 480, 16), 1), 3, 8},
      {"photograph", fixtures::MakePhotoPicture(320, 480, 1), 2, 8},
  };
}

TEST(EncodePng, EveryPictureReadsBackToItsPixels) {
  Bytes png(100000, 0xAB);  // reused, as the engine reuses its buffer
  for (const Case& c : PictureTable()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(output::EncodePng(c.picture, png), output::PngError::None);
    const testpng::Decoded d = testpng::ReadPng(png);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.color_type, c.color_type);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.image, c.picture);
    // Nothing but the picture: no time, text or other chunk.
    const std::vector<std::string> expected =
        c.color_type == 3 ? std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}
                          : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
    EXPECT_EQ(ChunkTypes(d), expected);
  }
}

TEST(EncodePng, PaletteHoldsTheColoursInTheOrderTheyFirstAppear) {
  Bytes png;
  ASSERT_EQ(output::EncodePng(fixtures::KnownPicture(), png), output::PngError::None);
  const testpng::Decoded d = testpng::ReadPng(png);
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.chunks.size(), 4u);
  EXPECT_EQ(d.chunks[1].type, "PLTE");
  // Red, green, blue; white, black, grey: red first in each entry.
  const Bytes plte = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80};
  EXPECT_EQ(d.chunks[1].data, plte);
  EXPECT_EQ(d.depth, 4);
  // The header by hand: 3 by 2, 4 bits, palette, deflate, standard
  // filters, not interlaced.
  const Bytes ihdr = {0, 0, 0, 3, 0, 0, 0, 2, 4, 3, 0, 0, 0};
  EXPECT_EQ(d.chunks[0].data, ihdr);
  const Bytes head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 16), head);
}

// A picture whose compressed stream is larger than one IDAT chunk reaches
// the sink in whole chunks of at most kPngIdatChunk bytes, each piece one
// chunk, and reads back as the picture; the pieces joined are the bytes
// the vector form gives.
TEST(EncodePng, StreamsWholeChunksToTheSink) {
  const Rgb24Image photo = fixtures::MakePhotoPicture(640, 960, 5);
  std::vector<Bytes> pieces;
  ASSERT_EQ(output::EncodePng(photo,
                              [&](std::span<const std::uint8_t> p) {
                                pieces.emplace_back(p.begin(), p.end());
                                return true;
                              }),
            output::PngError::None);
  Bytes joined, whole;
  std::size_t idat = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Bytes& p = pieces[i];
    joined.insert(joined.end(), p.begin(), p.end());
    if (i == 0 || i + 1 == pieces.size()) continue;  // the head, IEND
    ASSERT_GE(p.size(), 12u);
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 8), "IDAT");
    EXPECT_EQ(testpng::Be32(p.data()), p.size() - 12);
    EXPECT_LE(p.size() - 12, output::kPngIdatChunk);
    if (i + 2 < pieces.size()) {
      EXPECT_EQ(p.size() - 12, output::kPngIdatChunk);
    }
    ++idat;
  }
  EXPECT_GE(idat, 2u);
  ASSERT_EQ(output::EncodePng(photo, whole), output::PngError::None);
  EXPECT_EQ(joined, whole);
  const testpng::Decoded d = testpng::ReadPng(whole);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.image, photo);

  // A sink that refuses stops the encoding, whichever piece it refuses.
  for (const std::size_t refused : {std::size_t{0}, std::size_t{1}, pieces.size() - 1}) {
    std::size_t n = 0;
    EXPECT_EQ(output::EncodePng(photo, [&](std::span<const std::uint8_t>) { return n++ != refused; }),
              output::PngError::SinkFailed)
        << refused;
    EXPECT_EQ(n, refused + 1);
  }
}

TEST(EncodePng, NoPixelsNoBytes) {
  for (const auto& [w, h] : {std::pair{0, 480}, std::pair{320, 0}, std::pair{-1, 5}, std::pair{0, 0}}) {
    Rgb24Image img;
    img.width = w;
    img.height = h;
    Bytes png(100, 1);
    EXPECT_EQ(output::EncodePng(img, png), output::PngError::None);
    EXPECT_TRUE(png.empty()) << w << "x" << h;
  }
  // A crop to no rows saves an empty file, as it does for BMP.
  Bytes png(100, 1);
  EXPECT_EQ(output::EncodePng(Cropped(fixtures::MakeTestCard(32, 32, 8), -1), png),
            output::PngError::None);
  EXPECT_TRUE(png.empty());
}

TEST(EncodePng, ShortBufferIsNotRead) {
  Rgb24Image img = fixtures::MakeTestCard(32, 32, 16);
  img.pixels.resize(img.pixels.size() - 1);
  Bytes png(100, 1);
  EXPECT_EQ(output::EncodePng(img, png), output::PngError::ShortBuffer);
  EXPECT_TRUE(png.empty());
  // Sides whose product overflows a size on any platform.
  img.width = 0x7FFFFFFF;
  img.height = 0x7FFFFFFF;
  EXPECT_EQ(output::EncodePng(img, png), output::PngError::ShortBuffer);
  EXPECT_TRUE(png.empty());
}

std::uint32_t Fnv1a(const Bytes& bytes) {
  std::uint32_t h = 2166136261u;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// The same picture gives the same bytes in every build (native, 32-bit
// Linux, Windows): each tree runs this against the same figures, taken
// from the first build and pinned here. A change of these figures is a
// change of every PNG the program writes.
TEST(EncodePng, SameBytesOnEveryPlatform) {
  struct Pinned {
    const char* name;
    Rgb24Image picture;
    std::size_t size;
    std::uint32_t hash;
  };
  const Pinned pinned[] = {
      {"card 1-bit", fixtures::MakeTestCard(160, 160, 1), 146, 0x207AFA0Fu},
      {"card 4-bit framed", Framed(fixtures::MakeTestCard(160, 160, 4), false), 376, 0x3A6CAE30u},
      {"card 8-bit", fixtures::MakeTestCard(320, 480, 8), 1761, 0x2B753A94u},
      {"card 16-bit", fixtures::MakeTestCard(320, 480, 16), 3440, 0x41BBC147u},
      {"photograph", fixtures::MakePhotoPicture(320, 480, 2), 135766, 0xBC7E1F76u},
      {"257 colours", WithColors(64, 9, 257), 247, 0xFE27617Fu},
  };
  Bytes png;
  for (const Pinned& p : pinned) {
    ASSERT_EQ(output::EncodePng(p.picture, png), output::PngError::None);
    EXPECT_EQ(png.size(), p.size) << p.name;
    EXPECT_EQ(Fnv1a(png), p.hash) << p.name;
  }
}

}  // namespace
