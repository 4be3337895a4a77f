#include "capture/decoder.h"

#include <array>
#include <cstring>
#include <utility>

#include "capture/byte_reader.h"
#include "capture/pixel_rows.h"

namespace capture {
namespace {

constexpr std::uint64_t kImageHeaderSize = 16;
constexpr std::uint64_t kTileHeaderSize = 16;
constexpr std::uint64_t kPaletteOffset = 16;

struct ImageHeader {
  std::uint8_t rows_below_screen;
  std::int16_t tile_width;
  std::int16_t tile_height;
  std::int16_t tile_cols;
  std::int16_t tile_rows;
  std::uint8_t bits_per_pixel;
  std::int16_t palette_count;
};

struct TileHeader {
  std::int16_t bytes_per_row;
  std::int16_t row_count;
  std::uint32_t data_size;
};

enum class Mode { None, Palette, Direct16 };

Mode ModeOf(std::uint8_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1: case 2: case 4: case 8: return Mode::Palette;
    case 16: return Mode::Direct16;
    default: return Mode::None;  // the rows stay as they were
  }
}

// The colour of palette value v is the 4-byte entry at payload offset
// 16 + 4v, found by position whatever its index byte says. A value at or
// above the palette count has no entry of its own: it takes the four bytes at
// that position all the same when they lie inside the payload (the colours
// are found by position, as for any other value), and black when they do
// not, so nothing outside the payload is ever read.
void BuildPalette(ByteReader& in, int bits, pixel_rows::PaletteRows& rows) {
  std::array<pixel_rows::Bgr, 256> colors{};
  const int values = 1 << bits;
  for (int v = 0; v < values; ++v) {
    if (const std::uint8_t* e = in.At(kPaletteOffset + 4 * static_cast<std::uint64_t>(v), 4)) {
      colors[static_cast<std::size_t>(v)] = {e[3], e[2], e[1]};  // blue, green, red
    }
  }
  rows.Build(colors, bits);
}

// ------------------------------------------------------------ the picture

CaptureError ReadImageHeader(ByteReader& in, ImageHeader& h) {
  h.rows_below_screen = in.U8(3);
  h.tile_width = in.S16(4);
  h.tile_height = in.S16(6);
  h.tile_cols = in.S16(8);
  h.tile_rows = in.S16(10);
  h.bits_per_pixel = in.U8(12);
  h.palette_count = in.S16(14);
  // A payload too short for its header, its tiles or its pixel rows fails
  // the decode; nothing past its end is ever read.
  if (!in.ok()) return CaptureError::PayloadTruncated;
  // Negative counts and sizes have no meaning; a tile of no width or height
  // where tiles are present cannot place its rows. Both are refused rather
  // than passed on into raster sizes and offsets.
  if (h.tile_width < 0 || h.tile_height < 0 || h.tile_cols < 0 || h.tile_rows < 0 ||
      h.palette_count < 0) {
    return CaptureError::BadField;
  }
  const bool tiles_present = h.tile_cols > 0 && h.tile_rows > 0;
  if (tiles_present && (h.tile_width == 0 || h.tile_height == 0)) return CaptureError::BadField;
  return CaptureError::None;
}

// The raster is refused before anything is allocated when it holds more
// pixels than kMaxRasterPixels (beyond our limit), or when a tile column
// would start past pixel kMaxTileColumnStart (the format forbids it: the
// column's byte offset does not fit its 16-bit field). The latter is
// refused rather than decoded with wider arithmetic, since no writer of the
// format can have meant such a column. With no tiles at all no column
// starts, and the raster, of area 0, allocates nothing whatever its width.
// Sides are not limited on their own: one tile column may be 32767 pixels
// wide, and the widest raster with tiles is 32767 pixels.
CaptureError CheckRasterSize(const ImageHeader& h, std::int64_t width, std::int64_t height) {
  const bool tiles_present = h.tile_cols > 0 && h.tile_rows > 0;
  if (tiles_present && std::int64_t{h.tile_width} * (h.tile_cols - 1) > kMaxTileColumnStart) {
    return CaptureError::TileColumnTooFar;
  }
  if (!WithinRasterLimit(width, height)) return CaptureError::TooLarge;
  return CaptureError::None;
}

// True when a successful decode writes every pixel of the raster: every tile
// has at least tile-height rows of at least tile-width pixels, in a mode that
// writes pixels. Each tile then covers its own block, and the white fill can
// be skipped, since a failed decode discards the raster anyway. A tile that
// cannot be read here answers false; the decode itself reports why.
bool TilesCoverRaster(ByteReader in, const ImageHeader& h, Mode mode, std::uint64_t pixels_per_byte) {
  if (mode == Mode::None) return false;
  std::uint64_t tile_off = kImageHeaderSize + 4 * static_cast<std::uint64_t>(h.palette_count);
  const std::int32_t tiles = std::int32_t{h.tile_rows} * h.tile_cols;
  for (std::int32_t t = 0; t < tiles; ++t) {
    if (!in.Tag(tile_off, "BH", 2)) return false;
    const std::int16_t bytes_per_row = in.S16(tile_off + 2);
    const std::int16_t row_count = in.S16(tile_off + 4);
    const std::uint32_t data_size = in.U32(tile_off + 8);
    if (!in.ok() || row_count < h.tile_height) return false;
    if (mode == Mode::Palette &&
        (bytes_per_row < 0 || static_cast<std::uint64_t>(bytes_per_row) * pixels_per_byte <
                                  static_cast<std::uint64_t>(h.tile_width))) {
      return false;
    }
    tile_off += kTileHeaderSize + data_size;
  }
  return true;
}

CaptureError DecodeTiles(ByteReader& in, const ImageHeader& h, Rgb24Image& raster) {
  const Mode mode = ModeOf(h.bits_per_pixel);
  pixel_rows::PaletteRows palette;
  pixel_rows::Direct16RowsFn direct = nullptr;
  if (mode == Mode::Palette) BuildPalette(in, h.bits_per_pixel, palette);
  if (mode == Mode::Direct16) direct = pixel_rows::Direct16Rows();

  const std::size_t row_bytes = raster.RowBytes();
  const auto raster_width = static_cast<std::uint64_t>(raster.width);
  std::uint64_t tile_off = kImageHeaderSize + 4 * static_cast<std::uint64_t>(h.palette_count);

  for (std::int32_t i = 0; i < h.tile_rows; ++i) {
    for (std::int32_t j = 0; j < h.tile_cols; ++j) {
      if (!in.Has(tile_off, kTileHeaderSize)) return CaptureError::PayloadTruncated;
      if (!in.Tag(tile_off, "BH", 2)) return CaptureError::BadTileTag;
      TileHeader t;
      t.bytes_per_row = in.S16(tile_off + 2);
      t.row_count = in.S16(tile_off + 4);
      t.data_size = in.U32(tile_off + 8);
      if (t.bytes_per_row < 0 || t.row_count < 0) return CaptureError::BadField;

      // Rows run on past the tile height into the tile row below; only a row
      // below the raster's last one fails.
      const std::int64_t first_row = std::int64_t{h.tile_height} * i;
      if (first_row + t.row_count > raster.height) return CaptureError::RowOutsidePicture;

      const auto bpr = static_cast<std::uint64_t>(t.bytes_per_row);
      const std::uint64_t x0 = static_cast<std::uint64_t>(h.tile_width) * static_cast<std::uint64_t>(j);
      // Bytes each row takes from the payload, and what it writes.
      std::uint64_t take = 0;
      std::size_t full = 0, tail_bytes = 0, direct_count = 0;
      if (mode == Mode::Direct16) {
        direct_count = static_cast<std::size_t>(h.tile_width);
        take = 2 * direct_count;
      } else if (mode == Mode::Palette) {
        // The row's pixel count comes from its bytes, not the tile width;
        // pixels past the raster's right edge are dropped.
        take = bpr;
        const std::uint64_t room = raster_width - x0;
        const std::uint64_t ppb = palette.pixels_per_byte();
        const std::uint64_t whole = room / ppb < bpr ? room / ppb : bpr;
        full = static_cast<std::size_t>(whole);
        if (whole < bpr) tail_bytes = static_cast<std::size_t>((room - whole * ppb) * 3);
      }
      const std::uint64_t rows_off = tile_off + kTileHeaderSize;
      if (take != 0 && t.row_count > 0) {
        // Rows are placed by bytes per row whatever the data size says, so
        // they need only lie inside the payload.
        const std::uint64_t span = bpr * static_cast<std::uint64_t>(t.row_count - 1) + take;
        const std::uint8_t* src = in.At(rows_off, span);
        if (!src) return CaptureError::PayloadTruncated;
        std::uint8_t* dst = raster.pixels.data() + row_bytes * static_cast<std::size_t>(first_row) +
                            static_cast<std::size_t>(x0) * 3;
        const auto rows = static_cast<std::size_t>(t.row_count);
        const auto src_stride = static_cast<std::size_t>(bpr);
        if (mode == Mode::Direct16) {
          direct(src, src_stride, dst, row_bytes, rows, direct_count);
        } else {
          palette.Rows(src, src_stride, dst, row_bytes, rows, full, tail_bytes);
        }
      }
      tile_off = rows_off + t.data_size;
    }
  }
  return CaptureError::None;
}

}  // namespace

CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows, Rgb24Image& scratch) {
  ByteReader in(payload);
  if (!in.Tag(0, "BD", 2)) return CaptureError::NoImageTag;
  ImageHeader h;
  if (CaptureError e = ReadImageHeader(in, h); e != CaptureError::None) return e;
  const std::int64_t width = std::int64_t{h.tile_width} * h.tile_cols;
  const std::int64_t height = std::int64_t{h.tile_height} * h.tile_rows;
  if (CaptureError e = CheckRasterSize(h, width, height); e != CaptureError::None) return e;

  const Mode mode = ModeOf(h.bits_per_pixel);
  const auto raster_bytes = static_cast<std::size_t>(width * height * 3);
  // Both keep the vector's capacity: a scratch raster kept by the caller is
  // used again without a new allocation, and filled white again unless every
  // pixel is about to be written. A raster the system cannot give raises
  // std::bad_alloc, for the caller's edge to turn into an outcome.
  if (TilesCoverRaster(in, h, mode, 8 / (mode == Mode::Palette ? h.bits_per_pixel : 8))) {
    scratch.pixels.resize(raster_bytes);
  } else {
    scratch.pixels.assign(raster_bytes, 0xFF);
  }
  scratch.width = static_cast<std::int32_t>(width);
  scratch.height = static_cast<std::int32_t>(height);

  // Set before any tile is read: a later failure leaves it set, and the
  // caller relies on it only after success.
  screen_rows = static_cast<std::int32_t>(height) - h.rows_below_screen;

  if (CaptureError e = DecodeTiles(in, h, scratch); e != CaptureError::None) return e;
  std::swap(dest, scratch);
  return CaptureError::None;
}

std::optional<RasterSize> PictureSizeOf(std::span<const std::uint8_t> payload_head) {
  ByteReader in(payload_head);
  ImageHeader h;
  if (!in.Tag(0, "BD", 2) || ReadImageHeader(in, h) != CaptureError::None) return std::nullopt;
  return RasterSize{static_cast<std::uint64_t>(h.tile_width) * static_cast<std::uint64_t>(h.tile_cols),
                    static_cast<std::uint64_t>(h.tile_height) * static_cast<std::uint64_t>(h.tile_rows)};
}

CaptureError DecodeCapture(std::span<const std::uint8_t> payload, Rgb24Image& dest,
                           std::int32_t& screen_rows) {
  Rgb24Image scratch;
  return DecodeCapture(payload, dest, screen_rows, scratch);
}

}  // namespace capture
