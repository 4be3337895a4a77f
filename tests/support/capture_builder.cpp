/*
 * Builds capture files in memory for tests: it draws a picture, cuts it into tiles, writes them as
 * a big-endian payload and can spread that payload over the records of a PDB file. TestCardPayload
 * chains MakeTestCard, EncodePayload and BuildPayload, and WrapPdb chains SplitPayload and
 * BuildPdb. Drawing and encoding both take their colours from TestCardPalette, so a change there
 * reaches both. BuildPayload and BuildPdb do not check their input, and optional fields can
 * override counts, sizes and offsets, which lets a caller make headers that disagree with the
 * data.
 */
#include "tests/support/capture_builder.h"

#include <algorithm>
#include <cassert>
#include <fstream>
#include <map>

namespace testsupport {
namespace {

void AppendU8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }

// High byte first: 0x1234 is stored as 12 34. Negative 16-bit fields arrive here cast to unsigned
// and keep their bit pattern, so -1 becomes FF FF.
void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  AppendU16(out, static_cast<std::uint16_t>(v >> 16));
  AppendU16(out, static_cast<std::uint16_t>(v));
}

// Copies exactly n characters, NULs included, so s must hold at least that many.
void AppendChars(std::vector<std::uint8_t>& out, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(s[i]));
}

// Fixed-width text field, cut or padded with NULs.
void AppendField(std::vector<std::uint8_t>& out, const std::string& s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
}

// Packs a colour as 0xRRGGBB, giving each colour a distinct map key.
std::uint32_t Key(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// 5-6-5 widening with the field's own low bits, the decoder's rule.
std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>(v * 8 + v % 8); }
// 63 becomes 252 + 3 = 255 and 33 becomes 132 + 1 = 133. The added part is below 4, so shifting
// right by 2 gives the field back; EncodePayload relies on this, and on the same property of
// Widen5 with a shift of 3, to store 16-bit cards without loss.
std::uint8_t Widen6(unsigned v) { return static_cast<std::uint8_t>(v * 4 + v % 4); }

// Where the card's "F" glyph lies: 0 outside, 1 on a stroke.
bool OnGlyph(std::int32_t x, std::int32_t y, std::int32_t s) {
  // Below 8 the divisions by 8 would give a zero margin, so the glyph shrinks to the single corner
  // pixel.
  if (s < 8) return x == 0 && y == 0;
  // For s = 16: a = 2, b = 4, c = 14, m = 8, t = 1. The stem covers x 2 to 3 and y 2 to 13, the
  // top bar x 2 to 13 and y 2 to 3, the middle bar x 2 to 9 and y 7 to 8. An F has no symmetry, so
  // a mirrored or rotated picture differs from the card.
  const std::int32_t a = s / 8, b = s / 4, c = s * 7 / 8, m = s / 2, t = std::max(1, s / 16);
  const bool stem = x >= a && x < b && y >= a && y < c;
  const bool top = y >= a && y < b && x >= a && x < c;
  const bool mid = y >= m - t && y < m + t && x >= a && x < s * 5 / 8;
  return stem || top || mid;
}

// A square in the top right corner, at least one pixel wide. A 32 by 32 card has s = 16, so it
// covers x from 28 and y below 4.
bool OnMarker(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t s) {
  const std::int32_t side = std::max(1, s / 4);
  return x >= w - side && y < side;
}

}  // namespace

std::int16_t BytesPerRow(int tile_width, int bits_per_pixel) {
  if (bits_per_pixel == 16) return static_cast<std::int16_t>(tile_width * 2);
  // Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  return static_cast<std::int16_t>((tile_width * bits_per_pixel + 7) / 8);
}

// The fixed header is 16 bytes, each palette entry 4 and each tile header 16 before its data. A
// payload with no palette and one tile of 512 data bytes is thus 544 bytes long.
std::vector<std::uint8_t> BuildPayload(const PayloadSpec& desc) {
  std::vector<std::uint8_t> out;
  AppendChars(out, desc.tag.data(), 2);
  AppendU8(out, 0);
  AppendU8(out, desc.rows_below_screen);
  AppendU16(out, static_cast<std::uint16_t>(desc.tile_width));
  AppendU16(out, static_cast<std::uint16_t>(desc.tile_height));
  AppendU16(out, static_cast<std::uint16_t>(desc.tile_cols));
  AppendU16(out, static_cast<std::uint16_t>(desc.tile_rows));
  AppendU8(out, desc.bits_per_pixel);
  AppendU8(out, 0);
  // An override changes only the count in the header; the palette entries below are still written
  // in full.
  const auto count = desc.palette_count.value_or(static_cast<std::int16_t>(desc.palette.size()));
  AppendU16(out, static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < desc.palette.size(); ++i) {
    // Each entry carries its own index byte, which is its position unless the caller supplied
    // another. A shorter list of index bytes covers only the first entries.
    const auto index = i < desc.palette_index_bytes.size() ? desc.palette_index_bytes[i]
                                                           : static_cast<std::uint8_t>(i);
    AppendU8(out, index);
    AppendU8(out, desc.palette[i].r);
    AppendU8(out, desc.palette[i].g);
    AppendU8(out, desc.palette[i].b);
  }
  for (const TileSpec& tile : desc.tiles) {
    AppendChars(out, tile.tag.data(), 2);
    AppendU16(out, static_cast<std::uint16_t>(tile.bytes_per_row));
    AppendU16(out, static_cast<std::uint16_t>(tile.row_count));
    AppendU16(out, 0);
    // As with the palette count, an overridden size leaves the data itself unchanged.
    AppendU32(out, tile.data_size.value_or(static_cast<std::uint32_t>(tile.data.size())));
    AppendU32(out, 0);
    out.insert(out.end(), tile.data.begin(), tile.data.end());
  }
  return out;
}

// Index 0 is white at every palette depth, and index 1 is the glyph colour in MakeTestCard. Other
// depths, 16 included, return an empty palette.
std::vector<PaletteColor> TestCardPalette(int bits_per_pixel) {
  std::vector<PaletteColor> p;
  switch (bits_per_pixel) {
    case 1:
      p = {{255, 255, 255}, {0, 0, 0}};
      break;
    case 2:
      p = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
      break;
    case 4:
      p = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0},   {0, 255, 0},    {255, 255, 0},
           {0, 255, 255},   {255, 0, 255}, {128, 0, 0}, {0, 0, 128}, {0, 128, 0},  {128, 128, 0},
           {0, 128, 128},   {128, 0, 128}, {192, 192, 192}, {128, 128, 128}};
      break;
    case 8: {
      p = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
      static constexpr std::uint8_t kLevels[6] = {0, 51, 102, 153, 204, 255};
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) p.push_back({kLevels[r], kLevels[g], kLevels[b]});
      // The 4 fixed colours and 216 cube colours make 220 entries, leaving 36 greys from 8 to 8 +
      // 35 * 7 = 253, which still fits a byte. The cube repeats the four fixed colours, so colours
      // here are not unique.
      for (int i = 0; p.size() < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(8 + i * 7);
        p.push_back({v, v, v});
      }
      break;
    }
    default:
      break;
  }
  return p;
}

capture::Rgb24Image MakeTestCard(std::int32_t width, std::int32_t height, int bits_per_pixel) {
  capture::Rgb24Image img;
  img.width = width;
  img.height = height;
  img.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0xFF);
  // The glyph's box is half the shorter side, which keeps it clear of the marker unless the
  // picture is one pixel wide.
  const std::int32_t s = std::min(width, height) / 2;
  const std::vector<PaletteColor> palette = TestCardPalette(bits_per_pixel);
  const auto n = static_cast<std::int32_t>(palette.size());
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = img.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t r, g, b;
      if (bits_per_pixel == 16) {
        // Red rises from left to right and green from top to bottom, each over its full range; at
        // width 64, x = 10 gives 310 / 63 = 4. A single column or row would divide by zero, so it
        // takes 0.
        unsigned r5 = width > 1 ? static_cast<unsigned>(x * 31 / (width - 1)) : 0;
        unsigned g6 = height > 1 ? static_cast<unsigned>(y * 63 / (height - 1)) : 0;
        unsigned b5 = static_cast<unsigned>((x + 2 * y) / 3) % 32;
        if (OnGlyph(x, y, s)) r5 = 31, g6 = 0, b5 = 0;
        // Tested after the glyph, so the marker wins where both cover a pixel. The palette branch
        // below tests the glyph first.
        if (OnMarker(x, y, width, s)) r5 = 0, g6 = 0, b5 = 31;
        r = Widen5(r5), g = Widen6(g6), b = Widen5(b5);
      } else if (n > 0) {
        std::int32_t index;
        if (OnGlyph(x, y, s)) {
          index = 1;
        } else if (OnMarker(x, y, width, s)) {
          // The 1-bit palette has no index 2, so the marker shares the glyph's colour there.
          index = n > 2 ? 2 : 1;
        } else if (y < height / 2) {
          // The upper half is vertical bands through the palette in order: at width 16 with 4
          // colours each band is 4 pixels wide. Since x is below width, the index stays below n.
          index = static_cast<std::int32_t>(std::int64_t{x} * n / std::max(1, width));
        } else {
          // The lower half is 4 by 4 pixel blocks whose index rises by one per block to the right
          // or down and wraps at n.
          index = (x / 4 + y / 4) % n;
        }
        r = palette[static_cast<std::size_t>(index)].r;
        g = palette[static_cast<std::size_t>(index)].g;
        b = palette[static_cast<std::size_t>(index)].b;
      } else {
        // Reached when the depth has no palette; the card is then plain white.
        r = g = b = 0xFF;
      }
      // Pixels are stored blue, green, red, the order in which EncodePayload reads them back.
      row[x * 3 + 0] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
    }
  }
  return img;
}

std::vector<std::uint8_t> EncodePayload(const capture::Rgb24Image& image, int bits_per_pixel,
                                        int tile_width, int tile_height,
                                        std::uint8_t rows_below_screen) {
  assert(tile_width > 0 && tile_height > 0);
  // Partial tiles are not supported, so the picture must divide evenly into tiles. These checks
  // vanish when NDEBUG is defined, and the caller must then keep the rule.
  assert(image.width % tile_width == 0 && image.height % tile_height == 0);
  PayloadSpec desc;
  desc.rows_below_screen = rows_below_screen;
  desc.tile_width = static_cast<std::int16_t>(tile_width);
  desc.tile_height = static_cast<std::int16_t>(tile_height);
  desc.tile_cols = static_cast<std::int16_t>(image.width / tile_width);
  desc.tile_rows = static_cast<std::int16_t>(image.height / tile_height);
  desc.bits_per_pixel = static_cast<std::uint8_t>(bits_per_pixel);
  // At 16 bits the pixels hold the colours themselves, so the palette stays empty and its count is
  // 0.
  if (bits_per_pixel != 16) desc.palette = TestCardPalette(bits_per_pixel);

  std::map<std::uint32_t, std::uint8_t> exact;
  // Runs from the last entry to the first, so the lowest index of a repeated colour is the one
  // kept: in the 8-bit palette white is found at 0 and not at 219.
  for (std::size_t i = desc.palette.size(); i-- > 0;) {
    exact[Key(desc.palette[i].r, desc.palette[i].g, desc.palette[i].b)] =
        static_cast<std::uint8_t>(i);
  }
  // Colours outside the palette go to the entry with the smallest squared distance, and the strict
  // comparison keeps the lower index on a tie. With the 1-bit palette, (200, 200, 200) is 9075
  // from white and 120000 from black, so it becomes 0.
  auto index_of = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) -> std::uint8_t {
    if (auto it = exact.find(Key(r, g, b)); it != exact.end()) return it->second;
    std::size_t best = 0;
    long best_d = -1;
    for (std::size_t i = 0; i < desc.palette.size(); ++i) {
      const long dr = long{desc.palette[i].r} - r, dg = long{desc.palette[i].g} - g,
                 db = long{desc.palette[i].b} - b;
      const long d = dr * dr + dg * dg + db * db;
      if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return static_cast<std::uint8_t>(best);
  };

  const std::int16_t bpr = BytesPerRow(tile_width, bits_per_pixel);
  // Tiles are stored left to right, then top to bottom.
  for (int ti = 0; ti < desc.tile_rows; ++ti) {
    for (int tj = 0; tj < desc.tile_cols; ++tj) {
      TileSpec tile;
      tile.bytes_per_row = bpr;
      tile.row_count = static_cast<std::int16_t>(tile_height);
      // Must start as zeros, because pixels below 8 bits are ORed into shared bytes.
      tile.data.assign(static_cast<std::size_t>(bpr) * static_cast<std::size_t>(tile_height), 0);
      for (int k = 0; k < tile_height; ++k) {
        // Row k of this tile within the whole picture: tile row 1 with height 16 and k = 3 reads
        // picture row 19.
        const std::uint8_t* src = image.Row(ti * tile_height + k);
        std::uint8_t* dst = tile.data.data() + static_cast<std::size_t>(k) * bpr;
        for (int p = 0; p < tile_width; ++p) {
          const std::uint8_t* px = src + (tj * tile_width + p) * 3;
          const std::uint8_t b = px[0], g = px[1], r = px[2];
          if (bits_per_pixel == 16) {
            // Keeps the top 5, 6 and 5 bits, stored high byte first. Pure red gives 0xF800, so the
            // bytes F8 00.
            const unsigned v = ((r >> 3u) << 11u) | ((g >> 2u) << 5u) | (b >> 3u);
            dst[p * 2] = static_cast<std::uint8_t>(v >> 8);
            dst[p * 2 + 1] = static_cast<std::uint8_t>(v);
          } else {
            const unsigned per_byte = 8u / static_cast<unsigned>(bits_per_pixel);
            // The leftmost pixel takes the highest bits. At 2 bits there are 4 pixels per byte
            // with shifts 6, 4, 2 and 0, so pixel 5 lands in byte 1 with shift 4.
            const unsigned shift =
                8u - static_cast<unsigned>(bits_per_pixel) * (static_cast<unsigned>(p) % per_byte + 1);
            dst[static_cast<unsigned>(p) / per_byte] |=
                static_cast<std::uint8_t>(index_of(r, g, b) << shift);
          }
        }
      }
      desc.tiles.push_back(std::move(tile));
    }
  }
  return BuildPayload(desc);
}

// rows_below_screen only sets its header byte; the picture is the same whatever its value.
std::vector<std::uint8_t> TestCardPayload(std::int32_t width, std::int32_t height,
                                          int bits_per_pixel, int tile_width, int tile_height,
                                          std::uint8_t rows_below_screen) {
  return EncodePayload(MakeTestCard(width, height, bits_per_pixel), bits_per_pixel, tile_width,
                       tile_height, rows_below_screen);
}

std::vector<std::uint8_t> BuildPdb(const std::vector<PdbRecord>& records,
                                   const PdbOptions& options) {
  // The order governs the record list only; the records themselves are always written in their
  // given sequence. It may leave a record out, repeat one or name one that does not exist.
  std::vector<std::size_t> order = options.order;
  if (order.empty()) {
    for (std::size_t i = 0; i < records.size(); ++i) order.push_back(i);
  }

  // Where each record lands: after the header, the list, the gap and padding.
  std::vector<std::uint32_t> record_offset(records.size());
  // The header is 78 bytes, each list entry 8 and the gap 2. Two records with 100 and 50 content
  // bytes and no padding start at 78 + 16 + 2 = 96 and 96 + 108 = 204. A change to the layout
  // written below must be repeated in this sum, or the offsets go wrong.
  std::uint64_t at = 78 + 8 * order.size() + 2 + options.padding_before_records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    record_offset[i] = static_cast<std::uint32_t>(at);
    // The 8 is the tag and length in front of each record's content. The real content size counts
    // here even when the written length is overridden.
    at += 8 + records[i].content.size();
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(at) + options.padding_after_records);
  AppendField(out, options.name, 32);
  AppendU16(out, 0);                // attributes
  AppendU16(out, 0);                // version
  AppendU32(out, 0xB5A3C000u);      // creation date
  AppendU32(out, 0xB5A3C000u);      // modification date
  AppendU32(out, 0);                // last backup date
  AppendU32(out, 0);                // modification number
  AppendU32(out, 0);                // application-info offset
  AppendU32(out, 0);                // sort-info offset
  AppendField(out, options.type, 4);
  AppendField(out, options.creator, 4);
  AppendU32(out, 0);                // unique-ID seed
  AppendU32(out, 0);                // next record list ID
  // Counts list entries, not records, unless it is overridden.
  AppendU16(out, options.record_count.value_or(static_cast<std::uint16_t>(order.size())));

  for (std::size_t i = 0; i < order.size(); ++i) {
    // An entry that names no existing record gets offset 0. An override, if there is one for this
    // position, replaces whichever value was chosen.
    std::uint32_t offset = order[i] < records.size() ? record_offset[order[i]] : 0;
    if (i < options.offset_override.size() && options.offset_override[i]) {
      offset = *options.offset_override[i];
    }
    AppendU32(out, offset);
    AppendU8(out, 0x40);  // attributes
    AppendU8(out, 0);     // unique ID
    // The low two bytes of the three-byte unique ID, numbered from 1 in list order.
    AppendU16(out, static_cast<std::uint16_t>(i + 1));
  }
  AppendU16(out, 0);  // gap
  out.insert(out.end(), options.padding_before_records, 0);
  for (const PdbRecord& r : records) {
    AppendChars(out, r.tag.data(), 4);
    AppendU32(out, r.length.value_or(static_cast<std::uint32_t>(r.content.size())));
    out.insert(out.end(), r.content.begin(), r.content.end());
  }
  out.insert(out.end(), options.padding_after_records, 0);
  return out;
}

std::vector<std::vector<std::uint8_t>> SplitPayload(std::span<const std::uint8_t> payload,
                                                    std::size_t n) {
  std::vector<std::vector<std::uint8_t>> parts;
  // No parts were asked for; returning here also avoids a division by zero.
  if (n == 0) return parts;
  const std::size_t base = payload.size() / n;
  const std::size_t extra = payload.size() % n;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The spare bytes go to the last parts: 10 bytes in 3 parts give 3, 3 and 4. With more parts
    // than bytes the first ones are empty, so 2 bytes in 3 parts give 0, 1 and 1. Joined in order,
    // the parts always equal the payload.
    const std::size_t len = base + (i >= n - extra ? 1 : 0);
    parts.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(at),
                       payload.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
  }
  return parts;
}

// Uses the default tags and options. With n = 0 the result is a PDB with an empty record list and
// the payload is left out.
std::vector<std::uint8_t> WrapPdb(std::span<const std::uint8_t> payload, std::size_t n) {
  std::vector<PdbRecord> records;
  for (auto& part : SplitPayload(payload, n)) {
    PdbRecord r;
    r.content = std::move(part);
    records.push_back(std::move(r));
  }
  return BuildPdb(records);
}

bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so it has to come before the check or a late write error would be
  // missed.
  f.close();
  return !f.fail();
}

// Overwrites bytes in place and never grows the vector; at() throws std::out_of_range when the
// offset lies beyond the end.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v) {
  bytes.at(offset) = static_cast<std::uint8_t>(v >> 8);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(v);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
  // High half first, matching AppendU32, so it can patch any field that function wrote.
  PutU16(bytes, offset, static_cast<std::uint16_t>(v >> 16));
  PutU16(bytes, offset + 2, static_cast<std::uint16_t>(v));
}

}  // namespace testsupport
