#include "output/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace output {

namespace {

// How rows are filtered and compressed, chosen by measuring the sample
// captures and photograph-like 16-bit captures (fixtures/photo_capture.h)
// against the size and time of a common image tool's PNG of the same
// picture. Pictures of few colours and flat areas (the screens of a
// handheld) compress best at zlib's level 9 with the usual per-row choice
// of filter, and quickly, since long matches end the search early; with a
// palette below 8 bits a byte holds several pixels, whose differences mean
// nothing, so those rows go unfiltered. A photograph brought down to 5-6-5
// is noise to a dictionary coder: the Sub filter coded by Huffman alone
// comes within 3 per cent of level 9's best (Sub, level 9) at a thirtieth
// of its time, and some 17 per cent below the other tool's file; the usual
// per-row choice picks worse filters there, misled by the noise. So a
// truecolour picture is coded Huffman-only first, and only when that
// shrinks it below a fifth of its rows (matches will pay) also at level 9,
// keeping the smaller.
enum class RowFilter { None, Sub, Adaptive };
struct Deflation {
  RowFilter filter;
  int level;
  int strategy;
};
constexpr Deflation kMatched{RowFilter::Adaptive, 9, Z_DEFAULT_STRATEGY};
constexpr Deflation kHuffman{RowFilter::Sub, 9, Z_HUFFMAN_ONLY};
constexpr Deflation kUnfiltered{RowFilter::None, 9, Z_DEFAULT_STRATEGY};
constexpr int kMemLevel = 9;
constexpr std::uint64_t kMatchesPayBelow = 5;  // the Huffman-only result's ratio to the rows

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::uint8_t kColorTypeRgb = 2;
constexpr std::uint8_t kColorTypePalette = 3;
constexpr std::size_t kMaxPalette = 256;
constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;  // above every 24-bit colour

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The CRC of a chunk covers its type and data, which lie together.
std::uint32_t ChunkCrc(const std::uint8_t* type_and_data, std::size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    const uInt step = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = crc32(crc, type_and_data, step);
    type_and_data += step;
    n -= step;
  }
  return static_cast<std::uint32_t>(crc);
}

// Appends a whole chunk to out.
void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
                 std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + kChunkOverhead + n);
  std::uint8_t* p = out.data() + at;
  PutBe32(p, static_cast<std::uint32_t>(n));
  std::memcpy(p + 4, type, 4);
  if (n != 0) std::memcpy(p + 8, data, n);
  PutBe32(p + 8 + n, ChunkCrc(p + 4, 4 + n));
}

std::uint32_t ColorAt(const std::uint8_t* bgr) {
  return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// The picture's colours while there are at most 256 of them, each with its
// palette index: an open-addressed table four times larger than the most
// it holds, so a lookup takes a probe or two.
class ColorTable {
 public:
  ColorTable() { keys_.fill(kEmpty); }

  // The colour's index, adding it when new; -1 when the table would then
  // hold more than 256 colours.
  int IndexOf(std::uint32_t color) {
    std::size_t slot = (color * 2654435761u) >> (32 - kBits);
    while (keys_[slot] != kEmpty) {
      if (keys_[slot] == color) return indices_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    if (colors_.size() == kMaxPalette) return -1;
    keys_[slot] = color;
    indices_[slot] = static_cast<std::uint8_t>(colors_.size());
    colors_.push_back(color);
    return indices_[slot];
  }

  const std::vector<std::uint32_t>& colors() const { return colors_; }

 private:
  static constexpr int kBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  static constexpr std::uint32_t kEmpty = kNoColor;
  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> indices_{};
  std::vector<std::uint32_t> colors_;
};

// Fills table with the picture's colours; false as soon as there are more
// than 256.
bool CollectPalette(const Rgb24Image& image, ColorTable& table) {
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.Row(y);
    std::uint32_t last = kNoColor;
    for (std::int32_t x = 0; x < image.width; ++x, p += 3) {
      const std::uint32_t c = ColorAt(p);
      if (c == last) continue;
      if (table.IndexOf(c) < 0) return false;
      last = c;
    }
  }
  return true;
}

int PaletteDepth(std::size_t colors) {
  if (colors <= 2) return 1;
  if (colors <= 4) return 2;
  if (colors <= 16) return 4;
  return 8;
}

// Packs row y's palette indices at depth bits a pixel, the leftmost pixel
// in the highest bits of the first byte, as PNG stores them.
void PackIndices(const Rgb24Image& image, std::int32_t y, int depth, ColorTable& table,
                 std::uint8_t* out, std::size_t out_bytes) {
  std::memset(out, 0, out_bytes);
  const std::uint8_t* p = image.Row(y);
  const int per_byte = 8 / depth;
  for (std::int32_t x = 0; x < image.width; ++x, p += 3) {
    // Every colour is in the table already: this lookup never adds one.
    const auto index = static_cast<unsigned>(table.IndexOf(ColorAt(p)));
    const int shift = 8 - depth * (x % per_byte + 1);
    out[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
  }
}

// Row y as PNG's RGB: red, green, blue.
void CopyRgb(const Rgb24Image& image, std::int32_t y, std::uint8_t* out) {
  const std::uint8_t* p = image.Row(y);
  for (std::int32_t x = 0; x < image.width; ++x, p += 3, out += 3) {
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
  }
}

std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Writes filter type f of row cur (prev: the row above, all zero for the
// first) into out: the type byte, then n filtered bytes. bpp: bytes a
// complete pixel, at least 1.
void ApplyFilter(Filter f, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                 std::size_t bpp, std::uint8_t* out) {
  *out++ = f;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? cur[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (f) {
      case kNone: predicted = 0; break;
      case kSub: predicted = a; break;
      case kUp: predicted = b; break;
      case kAverage: predicted = (a + b) / 2; break;
      case kPaeth: predicted = Paeth(a, b, c); break;
    }
    out[i] = static_cast<std::uint8_t>(cur[i] - predicted);
  }
}

// The row's cost for the compressor, as the usual heuristic has it: the
// sum of the filtered bytes read as signed values' magnitudes.
std::uint64_t FilteredCost(const std::uint8_t* filtered, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i])));
  return sum;
}

// Deflates into out behind pos, cutting the stream into IDAT chunks of at
// most idat_max bytes, growing out as it needs.
class IdatWriter {
 public:
  IdatWriter(std::vector<std::uint8_t>& out, std::size_t idat_max)
      : out_(out), idat_max_(idat_max), pos_(out.size()) {}
  ~IdatWriter() {
    if (started_) deflateEnd(&z_);
  }
  IdatWriter(const IdatWriter&) = delete;
  IdatWriter& operator=(const IdatWriter&) = delete;

  bool Start(const Deflation& how) {
    std::memset(&z_, 0, sizeof z_);
    if (deflateInit2(&z_, how.level, Z_DEFLATED, 15, kMemLevel, how.strategy) != Z_OK) return false;
    started_ = true;
    return true;
  }

  // Compresses n bytes (n fits uInt); finish ends the stream.
  bool Write(const std::uint8_t* data, std::size_t n, bool finish) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      if (chunk_at_ == kNoChunk) OpenChunk();
      Reserve();
      const std::size_t room_in_chunk = idat_max_ - (pos_ - chunk_at_ - 8);
      const std::size_t room = std::min({out_.size() - pos_, room_in_chunk, std::size_t{1} << 30});
      z_.next_out = out_.data() + pos_;
      z_.avail_out = static_cast<uInt>(room);
      const int r = deflate(&z_, flush);
      pos_ += room - z_.avail_out;
      if (r == Z_STREAM_END) {
        // The end can come in a call after the last byte filled a chunk:
        // the chunk opened for it stays empty and goes.
        if (pos_ == chunk_at_ + 8) {
          pos_ = chunk_at_;
          chunk_at_ = kNoChunk;
        } else {
          CloseChunk();
        }
        return true;
      }
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      if (pos_ - chunk_at_ - 8 == idat_max_) CloseChunk();
      // Without finishing, deflate is done with the input once it has
      // taken all of it and left room in its output.
      if (!finish && z_.avail_in == 0 && z_.avail_out != 0) return true;
    }
  }

  // The end of the last chunk: out is cut there.
  std::size_t End() const { return pos_; }

 private:
  static constexpr std::size_t kNoChunk = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kSlack = 64 * 1024;

  // At least kSlack bytes (and a chunk's CRC) of room behind pos_.
  void Reserve() {
    if (out_.size() - pos_ >= kSlack + kChunkOverhead) return;
    out_.resize(std::max(out_.size() * 2, pos_ + kSlack + kChunkOverhead));
  }

  void OpenChunk() {
    Reserve();
    chunk_at_ = pos_;
    std::memcpy(out_.data() + chunk_at_ + 4, "IDAT", 4);
    pos_ += 8;
  }

  void CloseChunk() {
    const std::size_t n = pos_ - chunk_at_ - 8;
    PutBe32(out_.data() + chunk_at_, static_cast<std::uint32_t>(n));
    PutBe32(out_.data() + pos_, ChunkCrc(out_.data() + chunk_at_ + 4, 4 + n));
    pos_ += 4;
    chunk_at_ = kNoChunk;
  }

  std::vector<std::uint8_t>& out_;
  const std::size_t idat_max_;
  std::size_t pos_;
  std::size_t chunk_at_ = kNoChunk;
  z_stream z_;
  bool started_ = false;
};

// The picture's rows as PNG stores them before filtering: palette indices
// packed at depth bits when table is given, RGB otherwise.
struct PngRows {
  const Rgb24Image& image;
  ColorTable* table;
  int depth;
  std::size_t bytes;
};

// Filters and deflates every row into IDAT chunks appended to out.
bool Compress(const PngRows& rows, const Deflation& how, std::size_t idat_max,
              std::vector<std::uint8_t>& out) {
  const std::size_t n = rows.bytes;
  const std::size_t bpp = rows.table ? 1 : 3;
  // Two raw rows (this one and the one above) and a filtered row for each
  // candidate filter: memory by the row, never by the picture.
  std::vector<std::uint8_t> buffer(2 * n + 5 * (n + 1), 0);
  std::uint8_t* prev = buffer.data();
  std::uint8_t* cur = prev + n;
  std::uint8_t* filtered = cur + n;

  IdatWriter writer(out, idat_max);
  if (!writer.Start(how)) return false;
  const std::int32_t height = rows.image.height;
  for (std::int32_t y = 0; y < height; ++y) {
    if (rows.table) {
      PackIndices(rows.image, y, rows.depth, *rows.table, cur, n);
    } else {
      CopyRgb(rows.image, y, cur);
    }
    const std::uint8_t* chosen = filtered;
    switch (how.filter) {
      case RowFilter::None: ApplyFilter(kNone, cur, prev, n, bpp, filtered); break;
      case RowFilter::Sub: ApplyFilter(kSub, cur, prev, n, bpp, filtered); break;
      case RowFilter::Adaptive: {
        std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
        for (int f = kNone; f <= kPaeth; ++f) {
          std::uint8_t* candidate = filtered + static_cast<std::size_t>(f) * (n + 1);
          ApplyFilter(static_cast<Filter>(f), cur, prev, n, bpp, candidate);
          const std::uint64_t cost = FilteredCost(candidate + 1, n);
          if (cost < best) {
            best = cost;
            chosen = candidate;
          }
        }
        break;
      }
    }
    if (!writer.Write(chosen, n + 1, y == height - 1)) return false;
    std::swap(prev, cur);
  }
  out.resize(writer.End());
  return true;
}

PngError Fail(PngError e, std::vector<std::uint8_t>& out) {
  out.clear();
  return e;
}

}  // namespace

PngError EncodePng(const Rgb24Image& image, std::vector<std::uint8_t>& out, std::size_t idat_max) {
  out.clear();
  if (image.Empty()) return PngError::None;
  // Sides are positive 32-bit numbers, so PNG's 31-bit fields hold them.
  const std::uint64_t width = static_cast<std::uint64_t>(image.width);
  const std::uint64_t height = static_cast<std::uint64_t>(image.height);
  if (width * 3 > std::numeric_limits<std::size_t>::max() / height ||
      image.pixels.size() < width * 3 * height)
    return Fail(PngError::ShortBuffer, out);
  // A filtered row (its type byte and an RGB row) goes to zlib in one call,
  // and five candidates of it are kept at once.
  const std::uint64_t rgb_row = width * 3;
  if (rgb_row + 1 > std::numeric_limits<uInt>::max() ||
      (rgb_row + 1) * 5 > std::numeric_limits<std::size_t>::max() / 2)
    return Fail(PngError::TooLarge, out);
  if (idat_max == 0) idat_max = 1;
  idat_max = std::min(idat_max, kPngMaxIdat);

  ColorTable table;
  const bool palette = CollectPalette(image, table);
  const int depth = palette ? PaletteDepth(table.colors().size()) : 8;
  const std::size_t row_bytes =
      palette ? static_cast<std::size_t>((width * static_cast<unsigned>(depth) + 7) / 8)
              : static_cast<std::size_t>(rgb_row);

  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<std::uint32_t>(width));
  PutBe32(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = static_cast<std::uint8_t>(depth);
  ihdr[9] = palette ? kColorTypePalette : kColorTypeRgb;
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // the five adaptive filters
  ihdr[12] = 0;  // not interlaced
  AppendChunk(out, "IHDR", ihdr, sizeof ihdr);
  if (palette) {
    std::vector<std::uint8_t> plte;
    plte.reserve(3 * table.colors().size());
    for (const std::uint32_t c : table.colors()) {
      plte.push_back(static_cast<std::uint8_t>(c >> 16));
      plte.push_back(static_cast<std::uint8_t>(c >> 8));
      plte.push_back(static_cast<std::uint8_t>(c));
    }
    AppendChunk(out, "PLTE", plte.data(), plte.size());
  }

  const PngRows rows{image, palette ? &table : nullptr, depth, row_bytes};
  const std::size_t idat_at = out.size();
  if (palette) {
    if (!Compress(rows, depth == 8 ? kMatched : kUnfiltered, idat_max, out))
      return Fail(PngError::ZlibFailed, out);
  } else {
    if (!Compress(rows, kHuffman, idat_max, out)) return Fail(PngError::ZlibFailed, out);
    const std::uint64_t huffman = out.size() - idat_at;
    if (huffman * kMatchesPayBelow < (row_bytes + 1) * height) {
      // The second coding goes behind the first and moves down over it
      // when smaller.
      if (!Compress(rows, kMatched, idat_max, out)) return Fail(PngError::ZlibFailed, out);
      const std::size_t matched_at = idat_at + static_cast<std::size_t>(huffman);
      if (out.size() - matched_at < huffman) {
        std::memmove(out.data() + idat_at, out.data() + matched_at, out.size() - matched_at);
        out.resize(out.size() - static_cast<std::size_t>(huffman));
      } else {
        out.resize(matched_at);
      }
    }
  }
  AppendChunk(out, "IEND", nullptr, 0);
  return PngError::None;
}

PngError EncodePng(const Rgb24Image& image, ByteSink& out) {
  std::vector<std::uint8_t> bytes;
  const PngError e = EncodePng(image, bytes);
  if (e == PngError::None && !bytes.empty() && !out.Write(bytes.data(), bytes.size()))
    return PngError::SinkFailed;
  return e;
}

}  // namespace output
