// A PNG reader of the test tree's own, written from the format's
// definition and sharing nothing with the encoder: it checks the signature,
// every chunk's CRC and the chunk order, inflates the IDAT stream with zlib,
// undoes all five row filters and unpacks every bit depth, giving back the
// picture as blue-green-red rows. Only what a PNG writer of truecolour and
// palette pictures may produce is accepted; anything else is an error.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"

namespace testpng {

// The four-letter type and the payload alone. Length and CRC are checked while reading and then
// dropped.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Look at error before anything else: a failure returns whatever was filled in up to that point,
// so chunks, depth or even part of the image may be set beside it. chunks keeps the file's order,
// IHDR and IEND included.
struct Decoded {
  std::string error;  // empty when the file was read
  std::vector<Chunk> chunks;
  int depth = 0;
  int color_type = 0;
  std::size_t palette_size = 0;
  capture::Rgb24Image image;
};

inline std::uint32_t Be32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before shifting; as a plain int, a first byte of 0x80 or more
  // shifted by 24 would not fit.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline Decoded ReadPng(const std::vector<std::uint8_t>& file) {
  Decoded d;
  static const std::uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  // Errors return through the comma operator: the message is stored first, then d is the value
  // returned.
  if (file.size() < 8 || std::memcmp(file.data(), kSig, 8) != 0) return d.error = "signature", d;
  std::size_t at = 8;
  while (at < file.size()) {
    if (file.size() - at < 12) return d.error = "truncated chunk", d;
    const std::uint32_t n = Be32(&file[at]);
    // Twelve bytes are the length, type and CRC around the data. The check subtracts from what
    // remains instead of adding to n, so a huge length cannot wrap round, and it must come before
    // the CRC reads n bytes.
    if (n > file.size() - at - 12) return d.error = "chunk past the end", d;
    // The CRC covers type and data but not the length, hence 4 + n from the type onwards.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &file[at + 4], 4 + n));
    if (crc != Be32(&file[at + 8 + n])) return d.error = "bad CRC", d;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
    d.chunks.push_back(std::move(c));
    at += 12 + n;
  }
  if (d.chunks.empty() || d.chunks.front().type != "IHDR" || d.chunks.front().data.size() != 13)
    return d.error = "no IHDR first", d;
  if (d.chunks.back().type != "IEND" || !d.chunks.back().data.empty())
    return d.error = "no IEND last", d;

  const std::uint8_t* h = d.chunks.front().data.data();
  const std::uint32_t w = Be32(h), ht = Be32(h + 4);
  d.depth = h[8];
  d.color_type = h[9];
  if (w == 0 || ht == 0 || w > 0x7FFFFFFF || ht > 0x7FFFFFFF) return d.error = "bad size", d;
  if (h[10] != 0 || h[11] != 0 || h[12] != 0) return d.error = "method or interlace", d;
  const bool pal = d.color_type == 3;
  if (d.color_type == 2) {
    if (d.depth != 8) return d.error = "RGB depth", d;
  } else if (pal) {
    if (d.depth != 1 && d.depth != 2 && d.depth != 4 && d.depth != 8)
      return d.error = "palette depth", d;
  } else {
    return d.error = "colour type", d;
  }

  std::vector<std::uint8_t> plte, idat;
  bool idat_seen = false, idat_ended = false;
  // The first and last chunks were checked above, so a second IHDR or an early IEND met here is
  // refused as an unknown critical chunk.
  for (std::size_t i = 1; i + 1 < d.chunks.size(); ++i) {
    const Chunk& c = d.chunks[i];
    if (c.type == "IDAT") {
      if (idat_ended) return d.error = "IDAT chunks not together", d;
      idat_seen = true;
      // The IDAT chunks hold one zlib stream cut at arbitrary points, so they are joined before
      // inflating.
      idat.insert(idat.end(), c.data.begin(), c.data.end());
    } else {
      if (idat_seen) idat_ended = true;
      if (c.type == "PLTE") {
        // An empty PLTE is refused below, so a non-empty plte also means that one was already
        // seen.
        if (idat_seen || !plte.empty()) return d.error = "PLTE misplaced", d;
        if (c.data.empty() || c.data.size() % 3 || c.data.size() > 768)
          return d.error = "PLTE size", d;
        plte = c.data;
      } else if (c.type[0] >= 'A' && c.type[0] <= 'Z') {
        return d.error = "unknown critical chunk " + c.type, d;
      }
    }
  }
  if (!idat_seen) return d.error = "no IDAT", d;
  if (pal && plte.empty()) return d.error = "palette picture without PLTE", d;
  if (!pal && !plte.empty()) return d.error = "PLTE in an RGB picture", d;
  d.palette_size = plte.size() / 3;
  if (pal && d.palette_size > (std::size_t{1} << d.depth)) return d.error = "palette too long", d;

  const int bits = pal ? d.depth : 24;
  // Rows are padded to whole bytes: 5 pixels at 2 bits are 10 bits, so 2 bytes.
  const std::size_t row = (std::size_t{w} * bits + 7) / 8;
  // The distance in bytes to the left neighbour for the filters, which is 1 when a pixel is
  // smaller than a byte.
  const std::size_t bpp = pal ? 1 : 3;
  std::vector<std::uint8_t> raw((row + 1) * ht + 1);  // one spare byte: no trailing data allowed
  uLongf raw_len = raw.size();
  if (uncompress(raw.data(), &raw_len, idat.data(), idat.size()) != Z_OK)
    return d.error = "inflate", d;
  // One byte too many fits the spare byte and is caught here; a longer stream already fails in
  // uncompress.
  if (raw_len != (row + 1) * ht) return d.error = "wrong amount of pixel data", d;

  // The row above the first one counts as zeros.
  std::vector<std::uint8_t> prev(row, 0), cur(row);
  d.image.width = static_cast<std::int32_t>(w);
  d.image.height = static_cast<std::int32_t>(ht);
  d.image.pixels.assign(std::size_t{w} * ht * 3, 0);
  for (std::uint32_t y = 0; y < ht; ++y) {
    const std::uint8_t* in = &raw[y * (row + 1)];
    const int f = in[0];
    for (std::size_t i = 0; i < row; ++i) {
      // a is the byte to the left, b above, c above left. a comes from cur, which is already
      // unfiltered, so bytes must be restored from left to right.
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int pred;
      switch (f) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) >> 1; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Takes the neighbour nearest to a + b - c, ties going to a, then b. With a 10, b 20 and
          // c 15, p is 15 and c is chosen.
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: return d.error = "filter type " + std::to_string(f), d;
      }
      // The sum wraps modulo 256 as the filters require: 250 + 10 gives 4.
      cur[i] = static_cast<std::uint8_t>(in[1 + i] + pred);
    }
    std::uint8_t* out = d.image.Row(static_cast<std::int32_t>(y));
    for (std::uint32_t x = 0; x < w; ++x, out += 3) {
      if (pal) {
        const std::size_t bit = std::size_t{x} * d.depth;
        // At depth 2, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4. Depths
        // divide 8, so no pixel spans two bytes.
        const unsigned v = (cur[bit / 8] >> (8 - d.depth - bit % 8)) & ((1u << d.depth) - 1);
        // A palette may be shorter than its depth allows, so the index is checked before plte is
        // read.
        if (v >= d.palette_size) return d.error = "index past the palette", d;
        out[0] = plte[3 * v + 2];
        out[1] = plte[3 * v + 1];
        out[2] = plte[3 * v];
      } else {
        out[0] = cur[3 * x + 2];
        out[1] = cur[3 * x + 1];
        out[2] = cur[3 * x];
      }
    }
    // The restored row becomes the row above for the next one. The old buffer can be reused
    // uncleared, as each byte is written before it is read.
    std::swap(prev, cur);
  }
  return d;
}

}  // namespace testpng
