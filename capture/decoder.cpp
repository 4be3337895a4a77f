#include "capture/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "capture/byte_reader.h"
#include "capture/payload_source.h"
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
void BuildPalette(PayloadReader& in, int bits, pixel_rows::PaletteRows& rows) {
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

template <class Reader>
CaptureError ReadImageHeader(Reader& in, ImageHeader& h) {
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

// One tile's rows as the payload lays them out and the raster takes them.
struct TileRows {
  std::uint64_t bpr, rows;  // bytes per row, and rows
  std::uint64_t take;       // bytes each row takes from the payload
  std::size_t full, tail_bytes, direct_count;
};

// Writes a tile's rows from rows_off into dst, row_bytes apart, with the
// 16-bit kernel (direct) or the palette's: as many rows at a time as one
// piece of the payload holds. Rows are placed by bytes per row whatever the
// tile's data size says, so they need only lie inside the payload.
CaptureError WriteRows(PayloadReader& in, std::uint64_t rows_off, const TileRows& t,
                       pixel_rows::Direct16RowsFn direct, const pixel_rows::PaletteRows& palette,
                       std::uint8_t* dst, std::size_t row_bytes) {
  if (!in.Has(rows_off, t.bpr * (t.rows - 1) + t.take)) return CaptureError::PayloadTruncated;
  const std::uint64_t batch =
      t.bpr == 0 ? t.rows : std::min(t.rows, (PayloadSource::kMaxRead - t.take) / t.bpr + 1);
  const auto src_stride = static_cast<std::size_t>(t.bpr);
  for (std::uint64_t k = 0; k < t.rows; k += batch) {
    const auto m = static_cast<std::size_t>(std::min(batch, t.rows - k));
    const std::uint8_t* src = in.At(rows_off + k * t.bpr, t.bpr * (m - 1) + t.take);
    if (!src) return CaptureError::PayloadTruncated;
    std::uint8_t* to = dst + static_cast<std::size_t>(k) * row_bytes;
    if (direct) {
      direct(src, src_stride, to, row_bytes, m, t.direct_count);
    } else {
      palette.Rows(src, src_stride, to, row_bytes, m, t.full, t.tail_bytes);
    }
  }
  return CaptureError::None;
}

CaptureError DecodeTiles(PayloadReader& in, const ImageHeader& h, Rgb24Image& raster) {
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
        const TileRows tile{bpr, static_cast<std::uint64_t>(t.row_count), take, full, tail_bytes,
                            direct_count};
        std::uint8_t* dst = raster.pixels.data() + row_bytes * static_cast<std::size_t>(first_row) +
                            static_cast<std::size_t>(x0) * 3;
        if (CaptureError e = WriteRows(in, rows_off, tile, direct, palette, dst, row_bytes);
            e != CaptureError::None)
          return e;
      }
      tile_off = rows_off + t.data_size;
    }
  }
  return CaptureError::None;
}

// The steps of DecodeCapture, into its own raster.
CaptureError DecodeInto(PayloadReader& in, Rgb24Image& raster, std::int32_t& screen_rows) {
  if (!in.Tag(0, "BD", 2)) return CaptureError::NoImageTag;
  ImageHeader h;
  if (CaptureError e = ReadImageHeader(in, h); e != CaptureError::None) return e;
  const std::int64_t width = std::int64_t{h.tile_width} * h.tile_cols;
  const std::int64_t height = std::int64_t{h.tile_height} * h.tile_rows;
  if (CaptureError e = CheckRasterSize(h, width, height); e != CaptureError::None) return e;

  // White where no tile writes. A raster the system cannot give raises
  // std::bad_alloc, for the caller's edge to turn into an outcome.
  raster.pixels.assign(static_cast<std::size_t>(width * height * 3), 0xFF);
  raster.width = static_cast<std::int32_t>(width);
  raster.height = static_cast<std::int32_t>(height);

  // Set before any tile is read: a later failure leaves it set, and the
  // caller relies on it only after success.
  screen_rows = static_cast<std::int32_t>(height) - h.rows_below_screen;
  return DecodeTiles(in, h, raster);
}

}  // namespace

CaptureError DecodeCapture(PayloadSource& payload, Rgb24Image& dest, std::int32_t& screen_rows) {
  PayloadReader in(payload);
  Rgb24Image raster;
  const CaptureError e = DecodeInto(in, raster, screen_rows);
  // A piece that could not be read says why the decode stopped.
  if (in.read_failed() && payload.failure() != CaptureError::None) return payload.failure();
  if (e != CaptureError::None) return e;
  std::swap(dest, raster);
  return CaptureError::None;
}

std::optional<RasterSize> PictureSizeOf(std::span<const std::uint8_t> payload_head) {
  ByteReader in(payload_head);
  ImageHeader h;
  if (!in.Tag(0, "BD", 2) || ReadImageHeader(in, h) != CaptureError::None) return std::nullopt;
  return RasterSize{static_cast<std::uint64_t>(h.tile_width) * static_cast<std::uint64_t>(h.tile_cols),
                    static_cast<std::uint64_t>(h.tile_height) * static_cast<std::uint64_t>(h.tile_rows)};
}

}  // namespace capture
