// Builds capture payloads and capture files in code, so that no test, sample
// or fuzz seed depends on a committed binary. Standard library only (plus the
// raster type), so the sample generator, benchmarks and fuzz seeds use it too.
//
// Every field can be set to a wrong value on purpose: a builder for malformed
// input is as useful here as one for good input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"

namespace testsupport {

// ---------------------------------------------------------------- payloads

struct PaletteColor {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

struct TileSpec {
  std::array<char, 2> tag{'B', 'H'};
  std::int16_t bytes_per_row = 0;
  std::int16_t row_count = 0;
  // The pixel rows as stored: row k at offset k * bytes_per_row.
  std::vector<std::uint8_t> data;
  // Data size written into the header; the length of data when unset.
  std::optional<std::uint32_t> data_size;
};

struct PayloadSpec {
  std::array<char, 2> tag{'B', 'D'};
  std::uint8_t rows_below_screen = 0;
  std::int16_t tile_width = 0;
  std::int16_t tile_height = 0;
  std::int16_t tile_cols = 0;
  std::int16_t tile_rows = 0;
  std::uint8_t bits_per_pixel = 0;
  std::vector<PaletteColor> palette;
  // Palette count written into the header; palette.size() when unset.
  std::optional<std::int16_t> palette_count;
  // Index byte of entry i; i when unset (the decoder ignores it anyway).
  std::vector<std::uint8_t> palette_index_bytes;
  std::vector<TileSpec> tiles;  // row-major, as stored
};

// The payload bytes: header, palette, then every tile's header and data.
std::vector<std::uint8_t> BuildPayload(const PayloadSpec& desc);

// Bytes of one stored pixel row for a tile width at a depth (16: 2 per pixel;
// palette depths: rounded up to whole bytes).
std::int16_t BytesPerRow(int tile_width, int bits_per_pixel);

// ---------------------------------------------------------------- test card

// The palette a test card uses at a palette depth (1, 2, 4, 8): 2^bpp colours,
// red and blue always distinct from each other so swaps show.
std::vector<PaletteColor> TestCardPalette(int bits_per_pixel);

// An asymmetric picture (colour bars, a gradient, a red corner top-left and a
// blue corner top-right) whose every colour is exact at the given depth
// (1, 2, 4, 8 or 16), so encoding and decoding it gives it back byte for byte.
capture::Rgb24Image MakeTestCard(std::int32_t width, std::int32_t height, int bits_per_pixel);

// Encodes image into a payload at bits_per_pixel (1, 2, 4, 8 or 16) cut into
// tiles of tile_width x tile_height. The image's width and height must be
// multiples of the tile sides. Palette depths use TestCardPalette (a colour
// not in it takes the nearest entry); 16 bits packs 5-6-5 by truncation.
std::vector<std::uint8_t> EncodePayload(const capture::Rgb24Image& image, int bits_per_pixel,
                                        int tile_width, int tile_height,
                                        std::uint8_t rows_below_screen = 0);

// Shorthand: a test card of width x height at a depth in the given tiles.
std::vector<std::uint8_t> TestCardPayload(std::int32_t width, std::int32_t height,
                                          int bits_per_pixel, int tile_width, int tile_height,
                                          std::uint8_t rows_below_screen = 0);

// ---------------------------------------------------------------- PDB files

struct PdbRecord {
  std::vector<std::uint8_t> content;
  std::array<char, 4> tag{'D', 'B', 'L', 'K'};
  // Content length written into the block; content.size() when unset.
  std::optional<std::uint32_t> length;
};

struct PdbOptions {
  std::string name = "Screenshot";  // database name, up to 31 bytes
  std::string type = "Data";
  std::string creator = "tqNW";
  // Record count written into the header; records.size() when unset.
  std::optional<std::uint16_t> record_count;
  // Record list order: entry i names record order[i]. Identity when empty.
  std::vector<std::size_t> order;
  // Offsets written into the record list instead of the real ones, by entry.
  std::vector<std::optional<std::uint32_t>> offset_override;
  // Bytes (zeros) between the 2-byte gap and the first record.
  std::size_t padding_before_records = 0;
  // Bytes (zeros) after the last record.
  std::size_t padding_after_records = 0;
};

// A whole PDB capture: 78-byte header, record list, 2-byte gap, the records.
std::vector<std::uint8_t> BuildPdb(const std::vector<PdbRecord>& records,
                                   const PdbOptions& options = {});

// Cuts a payload into n pieces of nearly equal length (the later ones take
// the remainder); n = 0 gives none.
std::vector<std::vector<std::uint8_t>> SplitPayload(std::span<const std::uint8_t> payload,
                                                    std::size_t n);

// A PDB capture carrying payload in n records.
std::vector<std::uint8_t> WrapPdb(std::span<const std::uint8_t> payload, std::size_t n = 1);

// A BSV capture is the payload alone; this is the identity, named for intent.
inline std::vector<std::uint8_t> WrapBsv(std::span<const std::uint8_t> payload) {
  return {payload.begin(), payload.end()};
}

// ---------------------------------------------------------------- files

// Writes bytes as the whole content of path; false when it failed.
bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// Big-endian stores, for tests that patch built bytes in place.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v);

}  // namespace testsupport
