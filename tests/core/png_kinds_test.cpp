// The PNG writer on every kind of picture the handheld's captures hold:
// each read back by the test tree's own reader (png_reader.h) to exactly
// its pixels, and no larger than the size it was once measured at, when it
// met its targets against the common converters and optimisers (bench_png
// prints those): a change of coding that costs bytes on any kind fails here.
// Also the "Creation Time" text and its date form.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/photo_capture.h"
#include "fixtures/screen_picture.h"
#include "output/bmp.h"
#include "output/png.h"
#include "tests/core/picture_edits.h"
#include "tests/core/png_reader.h"

namespace {

using capture::Rgb24Image;
using Bytes = std::vector<std::uint8_t>;
using fixtures::ScreenBackground;

using testpng::Cropped;
using testpng::Framed;

struct Kind {
  const char* name;
  Rgb24Image picture;
  std::size_t most_bytes;  // the default effort's size when it was fixed
};

std::vector<Kind> Kinds() {
  return {
      {"sample 1-bit", fixtures::MakeTestCard(160, 160, 1), 146},
      {"sample 2-bit", fixtures::MakeTestCard(160, 160, 2), 187},
      {"sample 4-bit", fixtures::MakeTestCard(160, 160, 4), 304},
      {"sample 8-bit", fixtures::MakeTestCard(320, 480, 8), 1761},
      {"sample 16-bit", fixtures::MakeTestCard(320, 480, 16), 3440},
      {"screen 16-bit", fixtures::MakeScreenPicture(320, 320, 1), 12133},
      {"gradient 16-bit", fixtures::MakeScreenPicture(320, 480, 3, ScreenBackground::Gradient), 20202},
      {"checkered 16-bit", fixtures::MakeScreenPicture(320, 480, 4, ScreenBackground::Checkered), 18783},
      {"photograph 16-bit", fixtures::MakePhotoPicture(320, 480, 1), 135150},
      {"palette 16", fixtures::MakePalettePicture(320, 320, 16, 1), 8664},
      {"palette 64", fixtures::MakePalettePicture(320, 320, 64, 2), 10844},
      {"palette 256", fixtures::MakePalettePicture(320, 320, 256, 3), 12571},
      {"framed screen", Framed(fixtures::MakeScreenPicture(320, 320, 1), false, 0x3456AB), 12171},
      {"framed palette 64", Framed(fixtures::MakePalettePicture(320, 320, 64, 2), true, 0x3456AB), 10756},
      {"cropped gradient", Cropped(fixtures::MakeScreenPicture(320, 480, 3, ScreenBackground::Gradient), 320), 13608},
  };
}

TEST(PngKinds, EveryKindReadsBackAndKeepsItsSize) {
  Bytes png, again;
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(output::EncodePng(k.picture, png), output::PngError::None);
    const testpng::Decoded d = testpng::ReadPng(png);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.image, k.picture);
    if (k.most_bytes != 0) {
      EXPECT_LE(png.size(), k.most_bytes);
    }
    ASSERT_EQ(output::EncodePng(k.picture, again), output::PngError::None);
    EXPECT_EQ(again, png);
  }
}

// The greatest effort on every kind, cut to 64 rows to keep the test
// quick: the same pixels, never larger than the default, the same bytes
// every time.
TEST(PngKinds, MaxEffortIsNeverLarger) {
  output::PngOptions max;
  max.effort = output::PngEffort::Max;
  Bytes quick, thorough, again;
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const Rgb24Image picture = Cropped(k.picture, 64);
    ASSERT_EQ(output::EncodePng(picture, quick), output::PngError::None);
    ASSERT_EQ(output::EncodePng(picture, thorough, max), output::PngError::None);
    const testpng::Decoded d = testpng::ReadPng(thorough);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.image, picture);
    EXPECT_LE(thorough.size(), quick.size());
    ASSERT_EQ(output::EncodePng(picture, again, max), output::PngError::None);
    EXPECT_EQ(again, thorough);
  }
}

TEST(PngCreationTime, Rfc1123InUtc) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 +0000"},
      {-1, "Wed, 31 Dec 1969 23:59:59 +0000"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 +0000"},     // a leap day of a century
      {1798975998, "Sun, 03 Jan 2027 11:33:18 +0000"},
      {-2082844800, "Fri, 01 Jan 1904 00:00:00 +0000"},   // the handheld's epoch
      {4107542399, "Sun, 28 Feb 2100 23:59:59 +0000"},  // 2100 is no leap year
      {10413792000, "Mon, 01 Jan 2300 00:00:00 +0000"},  // past a nanosecond count's reach
  };
  for (const auto& c : cases) EXPECT_EQ(output::PngCreationTime(c.seconds), c.text);
}

// The text goes before the image data, as keyword, NUL, text; without it
// there is no text chunk; a text PNG cannot hold is refused.
TEST(PngCreationTime, TextChunkBeforeTheImageData) {
  const Rgb24Image card = fixtures::MakeTestCard(48, 32, 4);
  output::PngOptions options;
  options.creation_time = "Sun, 03 Jan 2027 11:33:18 +0000";
  Bytes with, without;
  ASSERT_EQ(output::EncodePng(card, with, options), output::PngError::None);
  ASSERT_EQ(output::EncodePng(card, without), output::PngError::None);
  const testpng::Decoded d = testpng::ReadPng(with);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.image, card);
  std::vector<std::string> types;
  for (const testpng::Chunk& c : d.chunks) types.push_back(c.type);
  ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "tEXt", "IDAT", "IEND"}));
  const std::string text(d.chunks[2].data.begin(), d.chunks[2].data.end());
  EXPECT_EQ(text, std::string("Creation Time\0Sun, 03 Jan 2027 11:33:18 +0000", 45));
  // Only the chunk differs: 12 bytes of frame, 13 + 1 + 31 of text.
  EXPECT_EQ(with.size(), without.size() + 12 + 45);

  options.creation_time = std::string("a\0b", 3);
  EXPECT_EQ(output::EncodePng(card, with, options), output::PngError::BadText);
  EXPECT_TRUE(with.empty());
}

}  // namespace
