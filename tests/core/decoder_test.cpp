// DecodeCapture: the five modes, tile placement, ScreenRows, the destination
// on failure, and the answers for malformed payloads.
#include "capture/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/payload_access.h"

namespace {

using capture::CaptureError;
using fixtures::DecodeBytes;
using capture::Rgb24Image;
using fixtures::BuildPayload;
using fixtures::PaletteColor;
using fixtures::PayloadDesc;
using fixtures::TileDesc;

using Bgr = std::array<std::uint8_t, 3>;

constexpr PaletteColor kWhite{255, 255, 255};
constexpr PaletteColor kBlack{0, 0, 0};
constexpr PaletteColor kRed{255, 0, 0};
constexpr PaletteColor kGreen{0, 255, 0};
constexpr PaletteColor kBlue{0, 0, 255};

// Blue first, to be compared with what PixelAt returns. Mixing up the two sets still looks right
// for white, black and green, which read the same both ways; only red and blue show the mistake.
constexpr Bgr kWhiteBgr{0xFF, 0xFF, 0xFF};
constexpr Bgr kBlackBgr{0, 0, 0};
constexpr Bgr kRedBgr{0, 0, 0xFF};
constexpr Bgr kGreenBgr{0, 0xFF, 0};
constexpr Bgr kBlueBgr{0xFF, 0, 0};

// Reads three bytes at x * 3 from the start of row y, with no range check. Callers must check the
// size or the error first, or a wrong raster would be read out of bounds.
Bgr PixelAt(const Rgb24Image& img, int x, int y) {
  const std::uint8_t* p = img.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// True for a picture without pixels as well, which the area-0 cases of the raster limit test
// depend on.
bool AllWhite(const Rgb24Image& img) {
  for (std::uint8_t b : img.pixels) {
    if (b != 0xFF) return false;
  }
  return true;
}

bool RowWhite(const Rgb24Image& img, int y) {
  for (int x = 0; x < img.width; ++x) {
    if (PixelAt(img, x, y) != kWhiteBgr) return false;
  }
  return true;
}

// Leaves the tag and data_size as TileDesc sets them. Tests that need a bad tag or a data size
// that disagrees with the data change those members afterwards.
TileDesc Tile(std::int16_t bytes_per_row, std::int16_t rows, std::vector<std::uint8_t> data) {
  TileDesc t;
  t.bytes_per_row = bytes_per_row;
  t.row_count = rows;
  t.data = std::move(data);
  return t;
}

// A picture that is not white anywhere, to tell "left alone" from "replaced".
Rgb24Image Previous() {
  Rgb24Image img;
  img.width = 2;
  img.height = 1;
  img.pixels = {1, 2, 3, 4, 5, 6};
  return img;
}

// Everything one decode can change, so a test can check the error and both outputs together.
struct Decoded {
  CaptureError error;
  Rgb24Image image;
  std::int32_t screen_rows;
};

// Both outputs start with values no test expects from a successful decode: the 2 x 1 picture from
// Previous and -12345 rows. A failure test can therefore tell an output that was never written
// from one that was.
Decoded Decode(const std::vector<std::uint8_t>& payload) {
  Decoded d{CaptureError::None, Previous(), -12345};
  d.error = DecodeBytes(payload, d.image, d.screen_rows);
  return d;
}

// ------------------------------------------------------------ the examples

TEST(DecoderTest, Direct16WorkedValues) {
  struct Case {
    std::uint16_t v;
    Bgr bgr;
  };
  // Five bits widen as v * 8 + v % 8 and six as v * 4 + v % 4, so the low bits of the field fill
  // the gap. 0x0841 has fields 1, 2, 1 and gives 9, 10, 9. Repeating the high bits instead would
  // turn the 16 in 0x8410 into 0x84, not 0x80.
  const std::vector<Case> cases = {
      {0x0000, {0x00, 0x00, 0x00}}, {0xFFFF, {0xFF, 0xFF, 0xFF}}, {0xF800, {0x00, 0x00, 0xFF}},
      {0x07E0, {0x00, 0xFF, 0x00}}, {0x001F, {0xFF, 0x00, 0x00}}, {0x8410, {0x80, 0x80, 0x80}},
      {0x7BEF, {0x7F, 0x7F, 0x7F}}, {0x4208, {0x40, 0x40, 0x40}}, {0x0841, {0x09, 0x0A, 0x09}},
  };
  PayloadDesc desc;
  // One pixel per case in a single row, so column i of the picture is cases[i].
  desc.tile_width = static_cast<std::int16_t>(cases.size());
  desc.tile_height = 1;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 16;
  std::vector<std::uint8_t> row;
  for (const Case& c : cases) {
    // Pixel values are stored high byte first; swapping these two pushes would test different
    // colours.
    row.push_back(static_cast<std::uint8_t>(c.v >> 8));
    row.push_back(static_cast<std::uint8_t>(c.v));
  }
  desc.tiles = {Tile(static_cast<std::int16_t>(row.size()), 1, row)};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(PixelAt(d.image, static_cast<int>(i), 0), cases[i].bgr) << std::hex << cases[i].v;
  }
}

TEST(DecoderTest, Direct16FourPixelsStoredBlueFirst) {
  PayloadDesc desc;
  desc.tile_width = 4;
  desc.tile_height = 1;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 16;
  desc.tiles = {Tile(8, 1, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(d.image.width, 4);
  EXPECT_EQ(d.image.height, 1);
  // Comparing the whole vector also fixes its length: 4 pixels take exactly 12 bytes, with no
  // padding at the end of the row.
  EXPECT_EQ(d.image.pixels, (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                                       0x00, 0x00, 0x80, 0x80, 0x80}));
}

TEST(DecoderTest, OneBitTwoByTwoTiles) {
  PayloadDesc desc;
  desc.rows_below_screen = 1;
  desc.tile_width = 8;
  desc.tile_height = 2;
  desc.tile_cols = 2;
  desc.tile_rows = 2;
  desc.bits_per_pixel = 1;
  // Value 0 is white and value 1 black, so a set bit in the tile data shows as 'B' in the expected
  // row.
  desc.palette = {kWhite, kBlack};
  // Tiles are listed left to right, then top to bottom. 0x81 is 10000001 and gives "B......B";
  // 0xF0 is 11110000 and gives "BBBB....". Together they form picture row 0.
  desc.tiles = {Tile(1, 2, {0x81, 0x00}), Tile(1, 2, {0xF0, 0x00}), Tile(1, 2, {0x00, 0x00}),
                Tile(1, 2, {0x00, 0x00})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(d.image.width, 16);
  EXPECT_EQ(d.image.height, 4);
  // Two tile rows of height 2 make 4 picture rows, less the 1 below the screen.
  EXPECT_EQ(d.screen_rows, 3);
  const std::string expected_row0 = "B......BBBBB....";
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(PixelAt(d.image, x, 0), expected_row0[static_cast<std::size_t>(x)] == 'B' ? kBlackBgr
                                                                                        : kWhiteBgr)
        << "column " << x;
  }
}

TEST(DecoderTest, TwoBitSurplusPixelsRunIntoNextTileAndPastTheEdge) {
  PayloadDesc desc;
  desc.tile_width = 3;
  desc.tile_height = 1;
  desc.tile_cols = 2;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 2;
  desc.palette = {kBlack, kRed, kGreen, kBlue};
  // Each byte holds four pixels for a tile three wide. 0x1B is 0, 1, 2, 3: its fourth pixel, blue,
  // falls on column 3, in the next tile. 0xE4 is 3, 2, 1, 0: it starts at column 3 with blue
  // again, and its last pixel would be column 6, past the edge, so it is dropped.
  desc.tiles = {Tile(1, 1, {0x1B}), Tile(1, 1, {0xE4})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  ASSERT_EQ(d.image.width, 6);
  const std::vector<Bgr> expected = {kBlackBgr, kRedBgr, kGreenBgr, kBlueBgr, kGreenBgr, kRedBgr};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(d.image, x, 0), expected[static_cast<std::size_t>(x)]);
}

TEST(DecoderTest, SurplusPixelsPastTheRightEdgeStayInTheirRow) {
  // 1 bit, a 4-pixel tile whose rows yield 8: the last 4 of row 0 must not
  // land at the start of row 1.
  PayloadDesc desc;
  desc.tile_width = 4;
  desc.tile_height = 2;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 1;
  desc.palette = {kWhite, kBlack};
  // Only one row is given for a tile two high, so nothing may write to row 1. Any black there
  // would have to come from the surplus of row 0.
  desc.tiles = {Tile(1, 1, {0xFF})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(d.image, x, 0), kBlackBgr);
  EXPECT_TRUE(RowWhite(d.image, 1));
}

TEST(DecoderTest, EightBitColoursFoundByPositionNotIndexByte) {
  PayloadDesc desc;
  desc.tile_width = 3;
  desc.tile_height = 1;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 8;
  desc.palette = {kRed, kGreen, kBlue};
  desc.palette_index_bytes = {2, 0, 1};  // says nothing about where an entry is used
  // Value 2 takes the third entry, blue, whatever index byte that entry carries. A lookup by index
  // byte would give red, green, blue instead of blue, red, green.
  desc.tiles = {Tile(3, 1, {2, 0, 1})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(PixelAt(d.image, 0, 0), kBlueBgr);
  EXPECT_EQ(PixelAt(d.image, 1, 0), kRedBgr);
  EXPECT_EQ(PixelAt(d.image, 2, 0), kGreenBgr);
}

TEST(DecoderTest, FourBitNibblesHighFirst) {
  PayloadDesc desc;
  desc.tile_width = 4;
  desc.tile_height = 1;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 4;
  desc.palette = {kBlack, kRed, kGreen, kBlue};
  // 0x12 gives value 1 and then 2, 0x30 gives 3 and then 0. Low nibble first would swap the
  // colours within each pair.
  desc.tiles = {Tile(2, 1, {0x12, 0x30})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(PixelAt(d.image, 0, 0), kRedBgr);
  EXPECT_EQ(PixelAt(d.image, 1, 0), kGreenBgr);
  EXPECT_EQ(PixelAt(d.image, 2, 0), kBlueBgr);
  EXPECT_EQ(PixelAt(d.image, 3, 0), kBlackBgr);
}

// A palette value past the palette count takes the 4 bytes at 16 + 4v when
// they lie inside the payload, and black when they do not.
TEST(DecoderTest, PaletteValueBeyondCount) {
  PayloadDesc desc;
  desc.tile_width = 8;
  desc.tile_height = 1;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 1;
  desc.palette = {kGreen};
  desc.tiles = {Tile(1, 1, {0x80})};
  {
    // Value 1 has no entry; offset 20 holds the tile header "BH", 00 01.
    const Decoded d = Decode(BuildPayload(desc));
    ASSERT_EQ(d.error, CaptureError::None);
    // The one palette entry fills bytes 16 to 19, so value 1 reads 'B', 'H', 0x00, 0x01 from byte
    // 20. The first byte of an entry is not a colour; the rest are red 'H', green 0x00 and blue
    // 0x01, stored here blue first.
    EXPECT_EQ(PixelAt(d.image, 0, 0), (Bgr{0x01, 0x00, 'H'}));
    EXPECT_EQ(PixelAt(d.image, 1, 0), kGreenBgr);
  }
  {
    // 8 bits, value 255: offset 1036 lies far past this payload's end.
    desc.bits_per_pixel = 8;
    desc.tile_width = 2;
    // 16 + 4 * 255 is 1036, while this payload has 16 + 4 + 16 + 2 = 38 bytes. The second pixel
    // has value 0 and still finds the green entry.
    desc.tiles = {Tile(2, 1, {0xFF, 0x00})};
    const Decoded d = Decode(BuildPayload(desc));
    ASSERT_EQ(d.error, CaptureError::None);
    EXPECT_EQ(PixelAt(d.image, 0, 0), kBlackBgr);
    EXPECT_EQ(PixelAt(d.image, 1, 0), kGreenBgr);
  }
}

TEST(DecoderTest, DepthWithoutModeDecodesWhiteButStillChecksTiles) {
  // Values on both sides of the depths that have a mode (1, 2, 4, 8, 16), plus the ends of the
  // byte's range.
  for (std::uint8_t bpp : {0, 3, 5, 6, 7, 9, 15, 17, 24, 32, 255}) {
    PayloadDesc desc;
    desc.rows_below_screen = 2;
    desc.tile_width = 5;
    desc.tile_height = 3;
    desc.tile_cols = 2;
    desc.tile_rows = 2;
    desc.bits_per_pixel = bpp;
    desc.palette = {kBlack};
    // The data is all zero and palette entry 0 is black, so any pixel drawn from it would spoil
    // the white picture.
    for (int t = 0; t < 4; ++t) desc.tiles.push_back(Tile(15, 3, std::vector<std::uint8_t>(45, 0)));
    const Decoded good = Decode(BuildPayload(desc));
    ASSERT_EQ(good.error, CaptureError::None) << int{bpp};
    EXPECT_EQ(good.image.width, 10);
    EXPECT_EQ(good.image.height, 6);
    EXPECT_EQ(good.screen_rows, 4);
    EXPECT_TRUE(AllWhite(good.image));

    PayloadDesc bad_tag = desc;
    // The altered tile is the last of four, so the decoder must step through the headers of the
    // first three to reach it, even though it draws nothing.
    bad_tag.tiles[3].tag = {'B', 'X'};
    EXPECT_EQ(Decode(BuildPayload(bad_tag)).error, CaptureError::BadTileTag) << int{bpp};

    PayloadDesc row_outside = desc;
    // The last tile starts at picture row 3, so four rows would cover 3 to 6 in a picture whose
    // last row is 5. The row range is checked although this depth draws no pixels.
    row_outside.tiles[3].row_count = 4;
    EXPECT_EQ(Decode(BuildPayload(row_outside)).error, CaptureError::RowOutsidePicture) << int{bpp};
  }
}

TEST(DecoderTest, ShortTileLeavesRowsBelowWhite) {
  PayloadDesc desc;
  desc.tile_width = 2;
  desc.tile_height = 4;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 16;
  // Two rows for a tile four high. Zero is black at 16 bits, so rows that were drawn differ
  // clearly from rows left white.
  desc.tiles = {Tile(4, 2, std::vector<std::uint8_t>(8, 0))};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(PixelAt(d.image, 1, 1), kBlackBgr);
  EXPECT_TRUE(RowWhite(d.image, 2));
  EXPECT_TRUE(RowWhite(d.image, 3));
}

TEST(DecoderTest, SurplusRowsRunIntoTheTileRowBelowButNotPastTheLast) {
  // Two tile rows of height 2, one column of width 1, 16 bits. The first
  // tile has 3 rows: its third lands on raster row 2, which the second
  // tile's single row then overwrites.
  PayloadDesc desc;
  desc.tile_width = 1;
  desc.tile_height = 2;
  desc.tile_cols = 1;
  desc.tile_rows = 2;
  desc.bits_per_pixel = 16;
  // Red, red, blue for the first tile and green for the second. If the tiles were drawn in another
  // order, row 2 would end up blue.
  desc.tiles = {Tile(2, 3, {0xF8, 0x00, 0xF8, 0x00, 0x00, 0x1F}), Tile(2, 1, {0x07, 0xE0})};
  Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(PixelAt(d.image, 0, 0), kRedBgr);
  EXPECT_EQ(PixelAt(d.image, 0, 1), kRedBgr);
  EXPECT_EQ(PixelAt(d.image, 0, 2), kGreenBgr);
  EXPECT_EQ(PixelAt(d.image, 0, 3), kWhiteBgr);

  desc.tiles[0].row_count = 2;
  // The second tile starts at row 2, so its three rows would be 2, 3 and 4 in a picture 4 high.
  // The first tile goes back to two rows, leaving this overrun as the one thing wrong.
  desc.tiles[1] = Tile(2, 3, {0x07, 0xE0, 0x07, 0xE0, 0x07, 0xE0});
  // Decode builds a fresh result each time, so nothing of the successful picture above remains and
  // the comparison with Previous is meaningful.
  d = Decode(BuildPayload(desc));
  EXPECT_EQ(d.error, CaptureError::RowOutsidePicture);
  EXPECT_EQ(d.image, Previous());
  EXPECT_EQ(d.screen_rows, 4);  // set before the tiles
}

TEST(DecoderTest, EmptyRowsAndDataSizeSkipToTheNextTile) {
  PayloadDesc desc;
  desc.tile_width = 8;
  desc.tile_height = 1;
  desc.tile_cols = 3;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 1;
  desc.palette = {kWhite, kBlack};
  // Row count 0 with data; bytes per row 0 with a row; 5 bytes of data of
  // which only the first is a row.
  desc.tiles = {Tile(1, 0, {0xFF, 0xFF}), Tile(0, 1, {0xFF}), Tile(1, 1, {0xAA, 1, 2, 3, 4})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  // The first two tiles hold 0xFF bytes, which would be black if drawn. They stay white because
  // one has no rows and the other has a row of no bytes. The data size, not the row size, must
  // still lead to the next header.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(PixelAt(d.image, x, 0), kWhiteBgr) << x;
  for (int x = 16; x < 24; ++x) {
    // 0xAA is 10101010, so the tile's even columns are black; it starts at column 16, so even
    // picture columns match. The four bytes after it belong to no row.
    EXPECT_EQ(PixelAt(d.image, x, 0), x % 2 == 0 ? kBlackBgr : kWhiteBgr) << x;
  }
}

TEST(DecoderTest, TwentyFourBitsDecodesAllWhite) {
  const std::vector<std::uint8_t> payload = [] {
    PayloadDesc desc;
    desc.tile_width = 4;
    desc.tile_height = 2;
    desc.tile_cols = 3;
    desc.tile_rows = 2;
    desc.bits_per_pixel = 24;
    // Zero bytes with a full 12 bytes per row for 4 pixels. Were 24 bits drawn directly, the
    // picture would be black.
    for (int t = 0; t < 6; ++t) desc.tiles.push_back(Tile(12, 2, std::vector<std::uint8_t>(24, 0)));
    return BuildPayload(desc);
  }();
  const Decoded d = Decode(payload);
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(d.image.width, 12);
  EXPECT_EQ(d.image.height, 4);
  EXPECT_EQ(d.image.pixels.size(), 12u * 4 * 3);
  EXPECT_TRUE(AllWhite(d.image));
}

TEST(DecoderTest, ScreenRows) {
  struct Case {
    std::uint8_t below;
    std::int32_t screen_rows;
  };
  // The picture is 6 rows high and the result is 6 minus the rows below, not clamped at zero: 255
  // below gives -249.
  for (const Case c : {Case{0, 6}, Case{1, 5}, Case{6, 0}, Case{7, -1}, Case{255, -249}}) {
    PayloadDesc desc;
    desc.rows_below_screen = c.below;
    desc.tile_width = 1;
    desc.tile_height = 3;
    desc.tile_cols = 1;
    desc.tile_rows = 2;
    desc.bits_per_pixel = 0;
    // Tiles without rows or data, so only the header decides the result.
    desc.tiles = {Tile(0, 0, {}), Tile(0, 0, {})};
    const Decoded d = Decode(BuildPayload(desc));
    ASSERT_EQ(d.error, CaptureError::None);
    EXPECT_EQ(d.screen_rows, c.screen_rows) << int{c.below};
  }
}

TEST(DecoderTest, TestCardsRoundTripAtEveryDepthAndLayout) {
  struct Layout {
    int tile_width, tile_height;
  };
  for (int bpp : {1, 2, 4, 8, 16}) {
    // For a 320 x 480 picture these layouts give one column of 30 tiles, 20 columns by 30 rows,
    // and 8 columns in a single tile row.
    for (const Layout l : {Layout{320, 16}, Layout{16, 16}, Layout{40, 480}}) {
      // The card is made for the same depth it is encoded at. The comparison below is exact, so
      // every colour in it must survive being stored at that depth.
      const Rgb24Image card = fixtures::MakeTestCard(320, 480, bpp);
      const auto payload = fixtures::EncodePayload(card, bpp, l.tile_width, l.tile_height, 160);
      const Decoded d = Decode(payload);
      ASSERT_EQ(d.error, CaptureError::None) << bpp;
      // 480 picture rows less the 160 passed to EncodePayload.
      EXPECT_EQ(d.screen_rows, 320);
      EXPECT_TRUE(d.image == card) << bpp << " bpp, tiles " << l.tile_width << "x" << l.tile_height;
    }
  }
}

TEST(DecoderTest, EveryDecodeStartsWhiteWhateverTheDestinationHeld) {
  // The full card and both later payloads make a 32 x 8 picture. With equal sizes a reused pixel
  // buffer would not change length, so old pixels would show up if it were not filled with white
  // again.
  const auto full = fixtures::TestCardPayload(32, 8, 16, 8, 8);
  PayloadDesc sparse;
  sparse.tile_width = 32;
  sparse.tile_height = 8;
  sparse.tile_cols = 1;
  sparse.tile_rows = 1;
  sparse.bits_per_pixel = 16;
  sparse.tiles = {Tile(64, 1, std::vector<std::uint8_t>(64, 0))};  // one black row

  Rgb24Image dest;
  std::int32_t rows = 0;
  // The destination holds a picture none of whose pixels is white.
  ASSERT_EQ(DecodeBytes(full, dest, rows), CaptureError::None);
  ASSERT_EQ(DecodeBytes(BuildPayload(sparse), dest, rows), CaptureError::None);
  EXPECT_TRUE(RowWhite(dest, 0) == false);
  for (int y = 1; y < 8; ++y) EXPECT_TRUE(RowWhite(dest, y)) << y;

  // Rows with fewer pixels than the tile is wide leave the rest white too.
  ASSERT_EQ(DecodeBytes(full, dest, rows), CaptureError::None);
  EXPECT_TRUE(dest == fixtures::MakeTestCard(32, 8, 16));
  PayloadDesc narrow;
  narrow.tile_width = 16;
  narrow.tile_height = 8;
  narrow.tile_cols = 2;
  narrow.tile_rows = 1;
  narrow.bits_per_pixel = 1;
  narrow.palette = {kWhite, kBlack};
  // The left tile has 2 bytes per row, 16 pixels, and fills its width. The right one has 1 byte, 8
  // pixels of 16, so columns 0 to 23 are black and 24 to 31 must be white rather than left from
  // the card.
  narrow.tiles = {Tile(2, 8, std::vector<std::uint8_t>(16, 0xFF)),
                  Tile(1, 8, std::vector<std::uint8_t>(8, 0xFF))};
  ASSERT_EQ(DecodeBytes(BuildPayload(narrow), dest, rows), CaptureError::None);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      ASSERT_EQ(PixelAt(dest, x, y), x < 24 ? kBlackBgr : kWhiteBgr) << x << "," << y;
    }
  }
}

// ------------------------------------------------------------ failures

TEST(DecoderTest, NoImageTagLeavesEverythingAlone) {
  // Nothing at all, one byte, a tile tag where the image tag belongs, and zeros long enough for a
  // header. A missing tag is reported as NoImageTag even when the payload is too short to hold
  // one.
  for (const std::vector<std::uint8_t>& payload :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'B'},
        std::vector<std::uint8_t>{'B', 'H', 0, 0}, std::vector<std::uint8_t>(64, 0)}) {
    const Decoded d = Decode(payload);
    EXPECT_EQ(d.error, CaptureError::NoImageTag);
    EXPECT_EQ(d.image, Previous());
    // The tag is checked before any header value is used, so unlike a failure in a tile this one
    // leaves the row count alone.
    EXPECT_EQ(d.screen_rows, -12345);
  }
}

TEST(DecoderTest, SecondTileTagAlteredKeepsThePreviousPicture) {
  auto payload = fixtures::TestCardPayload(16, 16, 8, 16, 8);
  // First tile: 16 + 4*256 palette bytes; it is 16 + 16*8 bytes long.
  const std::size_t second = 16 + 4 * 256 + 16 + 16 * 8;
  // These checks prove that the computed offset, 1184, really is a tile header. If the fixture's
  // layout changes, the test stops here instead of altering some other byte.
  ASSERT_EQ(payload[second], 'B');
  ASSERT_EQ(payload[second + 1], 'H');
  payload[second + 1] = 'X';
  const Decoded d = Decode(payload);
  EXPECT_EQ(d.error, CaptureError::BadTileTag);
  EXPECT_EQ(d.image, Previous());
  EXPECT_EQ(d.screen_rows, 16);  // already set when the tile was reached
}

// A huge claimed raster fails before anything is allocated.
TEST(DecoderTest, HugeHeaderFailsWithoutAllocating) {
  PayloadDesc desc;
  desc.tile_width = 32767;
  desc.tile_height = 32767;
  desc.tile_cols = 1;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 16;
  desc.tiles = {Tile(2, 1, std::vector<std::uint8_t>(16, 0))};
  const auto payload = BuildPayload(desc);
  // 16 header bytes, a 16-byte tile header and 16 bytes of data, against a claimed raster of 32767
  // x 32767 pixels at 3 bytes each, over 3 GB.
  ASSERT_EQ(payload.size(), 48u);
  Rgb24Image dest = Previous();
  std::int32_t rows = -1;
  EXPECT_EQ(DecodeBytes(payload, dest, rows), CaptureError::TooLarge);
  EXPECT_EQ(dest, Previous());
  // The size limit is applied before the row count is written, so both outputs keep their values.
  EXPECT_EQ(rows, -1);
}

// The limits, from both sides. A raster may hold up to 8192 x 8192 pixels
// in any shape; a tile column may start at pixel 10922 but not past it.
// Tiles of a depth without a mode and with no rows keep these payloads
// small; the raster is still allocated (white) when accepted.
TEST(DecoderTest, RasterLimitCountsPixelsAndColumnStartsNotSides) {
  auto make = [](std::int16_t tile_w, std::int16_t tile_h, std::int16_t cols, std::int16_t rows) {
    PayloadDesc desc;
    desc.tile_width = tile_w;
    desc.tile_height = tile_h;
    desc.tile_cols = cols;
    desc.tile_rows = rows;
    desc.bits_per_pixel = 0;
    // One bare 16-byte header per tile, so even 10924 tiles stay under 200 KB. With zero rows or
    // columns the list is empty, which the area-0 cases need.
    desc.tiles.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), Tile(0, 0, {}));
    return BuildPayload(desc);
  };
  struct Case {
    const char* name;
    std::int16_t tile_w, tile_h, cols, rows;
    CaptureError expected;
    std::int32_t width, height;  // when decoded
  };
  // The last column starts at tile width * (columns - 1): 5461 * 2 is 10922 and passes, 5462 * 2
  // is 10924 and fails. The width of that last tile does not count. The accepted rasters here have
  // at most 65534 pixels; the refused sizes exceed 67108864, as 8192 * 8193 = 67117056 does.
  const Case cases[] = {
      {"a side of 8193 across", 8193, 1, 1, 1, CaptureError::None, 8193, 1},
      {"a side of 8193 down", 1, 8193, 1, 1, CaptureError::None, 1, 8193},
      {"one tile 32767 wide", 32767, 2, 1, 1, CaptureError::None, 32767, 2},
      {"three columns from 0, 5461, 10922", 5461, 1, 3, 1, CaptureError::None, 16383, 1},
      {"three columns, the last from 10924", 5462, 1, 3, 1, CaptureError::TileColumnTooFar, 0, 0},
      {"two columns, the second from 10922", 10922, 3, 2, 1, CaptureError::None, 21844, 3},
      {"two columns, the second from 10923", 10923, 3, 2, 1, CaptureError::TileColumnTooFar, 0, 0},
      {"10923 columns of one pixel, the last from 10922", 1, 2, 10923, 1, CaptureError::None,
       10923, 2},
      {"10924 columns of one pixel, the last from 10923", 1, 2, 10924, 1,
       CaptureError::TileColumnTooFar, 0, 0},
      {"column starts past 10922 in a later tile row too", 10923, 1, 2, 2,
       CaptureError::TileColumnTooFar, 0, 0},
      // No tile is read without tile rows or columns: no column starts, and
      // the raster of area 0 allocates nothing, however wide or high.
      {"no tile rows, columns past 10922", 10923, 1, 2, 0, CaptureError::None, 21846, 0},
      {"no tile rows, the widest product", 32767, 5, 32767, 0, CaptureError::None, 1073676289, 0},
      {"no tile columns, the highest product", 5, 32767, 0, 32767, CaptureError::None, 0,
       1073676289},
      // Beyond our limit:
      {"8192 by 8193", 8192, 8193, 1, 1, CaptureError::TooLarge, 0, 0},
      {"32767 by 2049", 32767, 2049, 1, 1, CaptureError::TooLarge, 0, 0},
      {"16383 by 4097 in three columns", 5461, 4097, 3, 1, CaptureError::TooLarge, 0, 0},
      {"32767 by 32767", 32767, 32767, 1, 1, CaptureError::TooLarge, 0, 0},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(make(c.tile_w, c.tile_h, c.cols, c.rows));
    EXPECT_EQ(d.error, c.expected) << c.name;
    if (d.error == CaptureError::None) {
      EXPECT_EQ(d.image.width, c.width) << c.name;
      EXPECT_EQ(d.image.height, c.height) << c.name;
      // Starting from a size_t keeps the product out of 32-bit arithmetic. The largest side,
      // 1073676289, would overflow an int32 once multiplied by 3.
      EXPECT_EQ(d.image.pixels.size(), std::size_t{3} * static_cast<std::size_t>(c.width) *
                                            static_cast<std::size_t>(c.height))
          << c.name;
      EXPECT_TRUE(AllWhite(d.image)) << c.name;
    } else {
      EXPECT_EQ(d.image, Previous()) << c.name;
    }
  }
  // Both sides of the pixel count: 8192 x 8192, and as many pixels in a
  // long strip, are made; one row more is not.
  if (capture::kMaxRasterPixels < std::int64_t{8192} * 8192) {
    // Skipping returns from the test, so this must stay after the table, whose cases do not need
    // the full limit. Only the two large rasters below do.
    GTEST_SKIP() << "raster limit lowered to " << capture::kMaxRasterPixels << " pixels";
  }
  // 8192 x 8192 in one tile, and two tiles side by side making 16384 x 4096: both are 67108864
  // pixels. The second column starts at 8192, below 10922, so only the pixel count can decide
  // here.
  for (const auto& [tile_w, tile_h, cols] :
       {std::array<std::int16_t, 3>{8192, 8192, 1}, std::array<std::int16_t, 3>{8192, 4096, 2}}) {
    const Decoded at = Decode(make(tile_w, tile_h, cols, 1));
    ASSERT_EQ(at.error, CaptureError::None) << tile_w;
    EXPECT_EQ(at.image.pixels.size(), std::size_t{8192} * 8192 * 3) << tile_w;
    // One more row in the tile height puts the raster just over the limit. The cast is needed
    // because tile_h + 1 is an int.
    EXPECT_EQ(Decode(make(tile_w, static_cast<std::int16_t>(tile_h + 1), cols, 1)).error,
              CaptureError::TooLarge)
        << tile_w;
  }
}

// What the format decodes still decodes; what it leaves open is refused
// cleanly. One line per case, the payload a small 16-bit picture of two
// tiles (width 2, height 2, two tile rows) changed by one field.
TEST(DecoderTest, MalformedAndOddPayloads) {
  struct Case {
    const char* name;
    // Changes a fresh copy of the base picture, so a case may alter several fields without
    // affecting the next one.
    std::function<void(PayloadDesc&)> change;
    CaptureError expected;
  };
  // A raster 2 wide and 4 high. The header ends at byte 16, the tiles start at 16 and 40 with 8
  // data bytes each, and the payload ends at 64. The offsets in the cases below follow from this.
  auto base = [] {
    PayloadDesc desc;
    desc.tile_width = 2;
    desc.tile_height = 2;
    desc.tile_cols = 1;
    desc.tile_rows = 2;
    desc.bits_per_pixel = 16;
    desc.tiles = {Tile(4, 2, std::vector<std::uint8_t>(8, 0x11)),
                  Tile(4, 2, std::vector<std::uint8_t>(8, 0x22))};
    return desc;
  };
  const std::vector<Case> cases = {
      {"as built", [](PayloadDesc&) {}, CaptureError::None},
      // Decoded as the format has it:
      {"surplus rows into the tile row below", [](PayloadDesc& s) {
         // The third row lands on picture row 2, inside the raster, and the data grows to 12 bytes
         // to cover it.
         s.tiles[0].row_count = 3;
         s.tiles[0].data.resize(12, 0x33);
       }, CaptureError::None},
      {"data size larger than the rows", [](PayloadDesc& s) { s.tiles[0].data.resize(20, 0); },
       CaptureError::None},
      {"data size 0, rows read over the next tile's header", [](PayloadDesc& s) {
         // The second tile now starts at byte 32, straight after the first header. The first
         // tile's two rows read bytes 32 to 39, part of that second header, and since they lie
         // inside the payload they count as pixels.
         s.tiles[0].data.clear();
       }, CaptureError::None},
      {"data size smaller, so the next tile starts inside the rows", [](PayloadDesc& s) {
         // The next header is looked for at 16 + 16 + 2 = 34, inside the first tile's rows, where
         // the bytes are 0x11 and no tag.
         s.tiles[0].data_size = 2;
       }, CaptureError::BadTileTag},
      {"zero tile columns", [](PayloadDesc& s) { s.tile_cols = 0; }, CaptureError::None},
      {"zero tile rows", [](PayloadDesc& s) { s.tile_rows = 0; }, CaptureError::None},
      {"zero tile width and no columns", [](PayloadDesc& s) {
         // With no columns no tile is read, so the zero width does no harm. The same width with
         // tiles present is a BadField further down.
         s.tile_width = 0;
         s.tile_cols = 0;
       }, CaptureError::None},
      {"palette count past the end, no tiles", [](PayloadDesc& s) {
         // The palette would end at 16 + 4000, far past the payload, but with no tiles to find
         // behind it that is accepted. With tiles the same count is PayloadTruncated.
         s.palette_count = 1000;
         s.tile_rows = 0;
       }, CaptureError::None},
      {"bytes per row smaller than two per pixel", [](PayloadDesc& s) {
         // At 16 bits a row is always the tile's full width of pixels; bytes per row only sets
         // where the next row starts. Here the second row begins one byte after the first and
         // overlaps it.
         s.tiles[0].bytes_per_row = 1;
       }, CaptureError::None},
      // Refused:
      {"last tile row overruns the raster", [](PayloadDesc& s) {
         // The second tile starts at row 2, so a third row would be row 4 of a picture 4 high. The
         // data is enlarged as well, so the answer cannot come from missing bytes.
         s.tiles[1].row_count = 3;
         s.tiles[1].data.resize(12, 0);
       }, CaptureError::RowOutsidePicture},
      {"negative tile width", [](PayloadDesc& s) { s.tile_width = -2; }, CaptureError::BadField},
      {"negative tile height", [](PayloadDesc& s) { s.tile_height = -2; }, CaptureError::BadField},
      {"negative tile columns", [](PayloadDesc& s) { s.tile_cols = -1; }, CaptureError::BadField},
      {"negative tile rows", [](PayloadDesc& s) { s.tile_rows = -1; }, CaptureError::BadField},
      {"negative palette count", [](PayloadDesc& s) { s.palette_count = -4; },
       CaptureError::BadField},
      {"negative bytes per row", [](PayloadDesc& s) { s.tiles[1].bytes_per_row = -4; },
       CaptureError::BadField},
      {"negative row count", [](PayloadDesc& s) { s.tiles[1].row_count = -1; },
       CaptureError::BadField},
      {"zero tile width with tiles", [](PayloadDesc& s) { s.tile_width = 0; },
       CaptureError::BadField},
      {"zero tile height with tiles", [](PayloadDesc& s) { s.tile_height = 0; },
       CaptureError::BadField},
      {"a tile column starting past pixel 10922", [](PayloadDesc& s) {
         // The second column would start at 10923. This layout also asks for four tiles where two
         // exist, yet the column start is the answer given, so it is checked before the missing
         // tiles matter.
         s.tile_width = 10923;
         s.tile_cols = 2;
       }, CaptureError::TileColumnTooFar},
      {"palette count past the end", [](PayloadDesc& s) { s.palette_count = 1000; },
       CaptureError::PayloadTruncated},
      {"last tile's rows past the end", [](PayloadDesc& s) {
         // The last row needs bytes 60 to 63, and the payload now ends after byte 62.
         s.tiles[1].data.resize(7);
       }, CaptureError::PayloadTruncated},
      {"rows placed past the end by bytes per row", [](PayloadDesc& s) {
         // The second row would start 1000 bytes after the first, far past the end.
         s.tiles[1].bytes_per_row = 1000;
       }, CaptureError::PayloadTruncated},
      {"data size sends the next tile past the end", [](PayloadDesc& s) {
         // Adding the 16-byte header to this size gives exactly 2^32. In 32-bit arithmetic the
         // next tile would be found at byte 16 again, and the first tile would be decoded twice
         // without an error. The offset has to be computed in a wider type.
         s.tiles[0].data_size = 0xFFFFFFF0u;
       }, CaptureError::PayloadTruncated},
      {"tile rows promise more tiles than there are", [](PayloadDesc& s) {
         // A third tile is expected at byte 64, which is just where the payload ends.
         s.tile_rows = 3;
         s.tile_height = 1;
         s.tiles[0].row_count = 1;
         s.tiles[1].row_count = 1;
       }, CaptureError::PayloadTruncated},
      // Beyond our limit, though the format allows it:
      {"more pixels than any raster holds", [](PayloadDesc& s) {
         // Two tile rows of 1025 make 32767 x 2050 = 67172350 pixels, a little over the limit of
         // 67108864.
         s.tile_width = 32767;
         s.tile_height = 1025;
       }, CaptureError::TooLarge},
  };
  for (const Case& c : cases) {
    PayloadDesc desc = base();
    c.change(desc);
    const Decoded d = Decode(BuildPayload(desc));
    EXPECT_EQ(d.error, c.expected) << c.name;
    if (d.error != CaptureError::None) {
      EXPECT_EQ(d.image, Previous()) << c.name;
    }
  }
  // A header cut short anywhere.
  const auto whole = BuildPayload(base());
  // Two bytes hold the image tag, so from there on the answer is PayloadTruncated rather than
  // NoImageTag. Sixteen bytes would be the complete header.
  for (std::size_t n = 2; n < 16; ++n) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const Decoded d = Decode(cut);
    EXPECT_EQ(d.error, CaptureError::PayloadTruncated) << n;
    EXPECT_EQ(d.screen_rows, -12345) << n;
  }
}

TEST(DecoderTest, SurplusRowsKeepTheirPixelsWhereNotOverwritten) {
  // The first tile's third row lands in the second tile row; the second
  // tile has no rows, so the surplus row stays.
  PayloadDesc desc;
  desc.tile_width = 1;
  desc.tile_height = 2;
  desc.tile_cols = 1;
  desc.tile_rows = 2;
  desc.bits_per_pixel = 16;
  // Blue is the third row and falls on picture row 2. Nothing reaches row 3, so it stays white.
  desc.tiles = {Tile(2, 3, {0xF8, 0x00, 0xF8, 0x00, 0x00, 0x1F}), Tile(2, 0, {})};
  const Decoded d = Decode(BuildPayload(desc));
  ASSERT_EQ(d.error, CaptureError::None);
  EXPECT_EQ(PixelAt(d.image, 0, 2), kBlueBgr);
  EXPECT_EQ(PixelAt(d.image, 0, 3), kWhiteBgr);
}


// Random well-formed payloads at every depth, in odd tile shapes (widths that
// are no multiple of a byte's pixels, rows with surplus pixels, short rows,
// bytes per row below the tile width, rows running into the tile row below,
// surplus data), decoded by DecodeCapture and by a plain per-pixel reading
// of the format written here; the rasters must agree byte for byte.
struct ReferencePicture {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// Does no checking of tags, ranges or lengths, and indexes the payload directly. It may only be
// given well-formed payloads, such as those the random test builds. Tiles are drawn in payload
// order, so a later tile overwrites the surplus of an earlier one.
ReferencePicture DecodeByHand(const std::vector<std::uint8_t>& pl) {
  // Joins two bytes, high byte first, and keeps the sign.
  auto s16 = [&](std::size_t o) { return static_cast<std::int16_t>((pl[o] << 8) | pl[o + 1]); };
  const int tile_w = s16(4), tile_h = s16(6), cols = s16(8), rows = s16(10), bpp = pl[12];
  const int palette_count = s16(14);
  ReferencePicture pic;
  pic.width = tile_w * cols;
  pic.height = tile_h * rows;
  pic.pixels.assign(static_cast<std::size_t>(pic.width) * pic.height * 3, 0xFF);
  // No range check here: x is held in range by the loops that call it, and y by the row counts the
  // random test picks.
  auto put = [&](int x, int y, Bgr c) {
    std::uint8_t* px = &pic.pixels[(static_cast<std::size_t>(y) * pic.width + x) * 3];
    px[0] = c[0];
    px[1] = c[1];
    px[2] = c[2];
  };
  // A value without an entry of its own takes the bytes at its position
  // when they lie inside the payload, else black.
  auto colour = [&](unsigned v) {
    // The formula is the same for values inside and beyond the palette, so the palette count is
    // not consulted. Value 1 reads bytes 20 to 23, whatever is stored there.
    const std::size_t at = 16 + 4 * std::size_t{v};
    if (at + 4 > pl.size()) return Bgr{0, 0, 0};
    return Bgr{pl[at + 3], pl[at + 2], pl[at + 1]};
  };
  std::size_t off = 16 + 4 * static_cast<std::size_t>(palette_count);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const int bpr = s16(off + 2), row_count = s16(off + 4);
      // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int
      // could run into the sign bit.
      const std::uint32_t data_size = (std::uint32_t{pl[off + 8]} << 24) | (pl[off + 9] << 16) |
                                      (pl[off + 10] << 8) | pl[off + 11];
      for (int k = 0; k < row_count; ++k) {
        const int y = tile_h * i + k;
        const std::size_t row = off + 16 + static_cast<std::size_t>(k) * bpr;
        if (bpp == 16) {
          // The pixel count is the tile width, whatever bytes per row says; bpr only moves the
          // start of each row. A small bpr therefore makes rows overlap instead of shortening
          // them.
          for (int p = 0; p < tile_w; ++p) {
            const unsigned v = (pl[row + 2 * p] << 8) | pl[row + 2 * p + 1];
            const unsigned r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
            put(tile_w * j + p, y,
                Bgr{static_cast<std::uint8_t>(b5 * 8 + b5 % 8), static_cast<std::uint8_t>(g6 * 4 + g6 % 4),
                    static_cast<std::uint8_t>(r5 * 8 + r5 % 8)});
          }
        } else if (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) {
          const int per_byte = 8 / bpp;
          // Here the pixel count comes from bytes per row, not the tile width. Fewer bytes leave
          // white at the end of the row, more run on into the tile to the right.
          for (int p = 0; p < bpr * per_byte; ++p) {
            const int x = tile_w * j + p;
            if (x >= pic.width) break;  // surplus past the right edge is dropped
            const unsigned byte = pl[row + static_cast<std::size_t>(p / per_byte)];
            // The leftmost pixel sits in the highest bits. At 2 bits the second pixel of 0x1B is
            // shifted right by 8 - 2 * 2 = 4 and masked with 3, which gives 1.
            const unsigned v = (byte >> (8 - bpp * (p % per_byte + 1))) & ((1u << bpp) - 1);
            put(x, y, colour(v));
          }
        }
      }
      // The step to the next tile uses the stated data size, not rows times bytes per row, so
      // surplus data is skipped.
      off += 16 + data_size;
    }
  }
  return pic;
}

TEST(DecoderTest, RandomPayloadsMatchAPlainPerPixelDecode) {
  // The fixed seed repeats the same payloads on every run with one standard library. The
  // distribution's results are not fixed by the standard, so a round number may mean another
  // payload elsewhere.
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int decoded = 0;
  for (int round = 0; round < 1500; ++round) {
    // Taking the depths in turn gives 250 rounds each. 24 has no mode and must come out white in
    // both decoders.
    const int bpp = std::array{1, 2, 4, 8, 16, 24}[static_cast<std::size_t>(round % 6)];
    PayloadDesc desc;
    desc.bits_per_pixel = static_cast<std::uint8_t>(bpp);
    // Mostly narrow tiles, where row ends and tails dominate; some wide.
    desc.tile_width = static_cast<std::int16_t>(pick(0, 3) == 0 ? pick(17, 90) : pick(1, 24));
    desc.tile_height = static_cast<std::int16_t>(pick(1, 5));
    desc.tile_cols = static_cast<std::int16_t>(pick(1, 4));
    desc.tile_rows = static_cast<std::int16_t>(pick(1, 3));
    desc.rows_below_screen = static_cast<std::uint8_t>(pick(0, 3));
    if (bpp <= 8) {
      // Sometimes fewer entries than values, so that some values take bytes
      // from further on in the payload.
      const int values = 1 << bpp;
      desc.palette.resize(static_cast<std::size_t>(pick(0, 2) == 0 ? pick(0, values) : values));
      for (PaletteColor& c : desc.palette) {
        c = {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
             static_cast<std::uint8_t>(pick(0, 255))};
      }
    }
    // The bytes one row needs at this depth. For 24 bits, where no pixels are drawn, the size for
    // 8 bits serves as a plausible row length.
    const int natural = fixtures::BytesPerRow(desc.tile_width, bpp <= 16 ? bpp : 8);
    for (int i = 0; i < desc.tile_rows; ++i) {
      for (int j = 0; j < desc.tile_cols; ++j) {
        TileDesc t;
        int bpr = natural;
        // About half the tiles keep the natural row length. A length of 0 is possible too, and
        // then rows are counted but hold no bytes of their own.
        switch (pick(0, 5)) {
          case 0: bpr = pick(0, natural); break;              // short rows
          case 1: bpr = natural + pick(1, 5); break;          // surplus pixels
          case 2: bpr = pick(0, natural + 8); break;
          default: break;
        }
        int row_count = desc.tile_height;
        if (pick(0, 4) == 0) row_count = pick(0, desc.tile_height);
        // Surplus rows run into the tile row below, except from the last.
        if (i + 1 < desc.tile_rows && pick(0, 5) == 0) {
          // The cap is the number of picture rows left from the top of this tile. With height 2
          // and two tile rows, the first tile may have 4 rows at most; a fifth would be
          // RowOutsidePicture and the payload no longer well formed.
          row_count = std::min(desc.tile_height + pick(1, 3), desc.tile_height * (desc.tile_rows - i));
        }
        t.bytes_per_row = static_cast<std::int16_t>(bpr);
        t.row_count = static_cast<std::int16_t>(row_count);
        // The bytes actually read for a row: two per pixel of tile width at 16 bits, otherwise
        // bytes per row.
        std::size_t take = bpp == 16 ? 2 * static_cast<std::size_t>(desc.tile_width)
                                     : static_cast<std::size_t>(bpr);
        // The last row begins after row_count - 1 steps and then needs its full read. At 16 bits
        // with width 10, 4 bytes per row and 3 rows that is 8 + 20 = 28 bytes, not 12. Zero rows
        // are handled apart, because row_count - 1 would wrap in unsigned arithmetic.
        std::size_t need = row_count == 0 ? 0
                                          : static_cast<std::size_t>(bpr) * (row_count - 1) + take;
        // When bytes per row exceeds what is read, the last row's unused tail is included as well.
        need = std::max(need, static_cast<std::size_t>(bpr) * row_count);
        // About a third of the tiles get 1 to 7 bytes that belong to no row, so later headers can
        // also start at odd offsets.
        t.data.resize(need + static_cast<std::size_t>(pick(0, 2) == 0 ? pick(1, 7) : 0));
        for (std::uint8_t& b : t.data) b = static_cast<std::uint8_t>(pick(0, 255));
        desc.tiles.push_back(std::move(t));
      }
    }
    const auto payload = BuildPayload(desc);
    const ReferencePicture want = DecodeByHand(payload);
    const Decoded d = Decode(payload);
    // Generated payloads must all be accepted, so an error here means that either the generator
    // broke a rule of the format or the decoder refuses something valid.
    ASSERT_EQ(d.error, CaptureError::None) << "round " << round;
    ++decoded;
    ASSERT_EQ(d.image.width, want.width) << "round " << round;
    ASSERT_EQ(d.image.height, want.height) << "round " << round;
    EXPECT_EQ(d.screen_rows, want.height - desc.rows_below_screen) << "round " << round;
    // Compared as a bool, so a mismatch prints the round and tile shape needed to find the payload
    // instead of two long byte vectors.
    ASSERT_TRUE(d.image.pixels == want.pixels)
        << "round " << round << ": " << bpp << " bpp, tile " << desc.tile_width << "x" << desc.tile_height
        << ", " << desc.tile_cols << " x " << desc.tile_rows << " tiles";
  }
  EXPECT_EQ(decoded, 1500);
}

}  // namespace
