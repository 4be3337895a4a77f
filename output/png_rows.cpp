/*
 * Turns a BGR picture into filtered PNG scanlines, one row per call. A ColorTable that Collect has
 * filled completely lets RowSource store palette indices; without a table it stores RGB. RowSource
 * resolves colours to indices once, and SetOrder changes only the rank_ mapping that Plte and Raw
 * share, so both must be called under the same order. RowFilter then takes an unfiltered row and
 * the unfiltered one above it, and returns the result in its own buffer.
 */
#include "output/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace output::png {

namespace {

// Red lands in the high bits, so comparing two results as numbers orders them by red, then green,
// then blue. The result stays at or below 0xFFFFFF and cannot equal kEmpty.
std::uint32_t ColorAt(const std::uint8_t* bgr) {
  return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// 3 colours give 2 bits, 5 give 4, and 17 already need 8.
int PaletteDepth(std::size_t colors) {
  if (colors <= 2) return 1;
  if (colors <= 4) return 2;
  if (colors <= 16) return 4;
  return 8;
}

// With a=10, b=20, c=12, p is 18 and the distances are 8, 2 and 6, so b is returned. Ties go to a,
// then b; PNG decoders break them the same way, so the order of the tests must stay.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Filter f of cur over prev into out (n bytes, no type byte); one loop per
// filter, so the compiler keeps each simple.
void Filtered(Filter f, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
              std::size_t bpp, std::uint8_t* out) {
  // The first pixel has no left neighbour, which counts as zero; the minimum keeps an empty row
  // from being overrun.
  const std::size_t head = std::min(bpp, n);
  switch (f) {
    case Filter::None:
      std::memcpy(out, cur, n);
      break;
    case Filter::Sub:
      std::memcpy(out, cur, head);
      // Differences wrap modulo 256: 5 over 10 is stored as 251.
      for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
      break;
    case Filter::Up:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
      break;
    case Filter::Average:
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i] / 2);
      // The sum is formed in int, so 200 and 100 average to 150 instead of wrapping first.
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(cur[i] - (cur[i - bpp] + prev[i]) / 2);
      break;
    case Filter::Paeth:
      // With left and upper left both zero the predictor always yields the byte above.
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
      break;
    case Filter::MinSum:
      break;
  }
}

// Byte 255 counts as 1 and 128 as 128; widening to int before abs keeps -128 representable.
std::uint64_t SignedSum(const std::uint8_t* p, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<unsigned>(std::abs(static_cast<int>(static_cast<std::int8_t>(p[i]))));
  return sum;
}

// Indices of `depth` bits shifted into bytes from the left, the leftmost
// pixel in the highest bits; a whole byte's pixels at a time, so the
// compiler unrolls the inner loop.
template <unsigned depth>
void Pack(const std::uint8_t* index, std::size_t n, const std::array<std::uint8_t, 256>& rank,
          std::uint8_t* out) {
  constexpr std::size_t per_byte = 8 / depth;
  std::size_t x = 0;
  for (; x + per_byte <= n; x += per_byte) {
    unsigned acc = 0;
    for (std::size_t k = 0; k < per_byte; ++k) acc = acc << depth | rank[index[x + k]];
    *out++ = static_cast<std::uint8_t>(acc);
  }
  // A last partial byte is padded with zero bits on the right: at depth 2, a single leftover index
  // 3 becomes 0xC0.
  if (x == n) return;
  unsigned acc = 0, bits = 0;
  for (; x < n; ++x, bits += depth) acc = acc << depth | rank[index[x]];
  *out = static_cast<std::uint8_t>(acc << (8 - bits));
}

}  // namespace

bool ColorTable::Collect(const capture::Rgb24Image& image) {
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.Row(y);
    std::uint32_t last = kEmpty;
    for (std::int32_t x = 0; x < image.width; ++x, p += 3) {
      const std::uint32_t c = ColorAt(p);
      if (c == last) continue;
      // After a false return the table holds just the first 256 colours, so it can't serve
      // RowSource for this picture.
      if (IndexOf(c) < 0) return false;
      last = c;
    }
  }
  return true;
}

int ColorTable::IndexOf(std::uint32_t color) {
  std::size_t slot = SlotOf(color);
  // At most 256 of the 1024 slots are ever taken, so the probe always meets an empty one.
  while (keys_[slot] != kEmpty) {
    if (keys_[slot] == color) return indices_[slot];
    slot = (slot + 1) & (kSlots - 1);
  }
  // Tested after the probe, so a full table still finds the colours it holds.
  if (colors_.size() == 256) return -1;
  keys_[slot] = color;
  indices_[slot] = static_cast<std::uint8_t>(colors_.size());
  colors_.push_back(color);
  return indices_[slot];
}

// The probe stops at nothing but a match, so the colour must have been added before.
std::uint8_t ColorTable::Known(std::uint32_t color) const {
  std::size_t slot = SlotOf(color);
  while (keys_[slot] != color) slot = (slot + 1) & (kSlots - 1);
  return indices_[slot];
}

// Both image and table are kept by reference, not copied, and must outlive this object.
RowSource::RowSource(const capture::Rgb24Image& image, const ColorTable* table)
    : image_(image), table_(table) {
  const auto width = static_cast<std::size_t>(image.width);
  if (table) {
    depth_ = PaletteDepth(table->colors().size());
    // Rounded up to whole bytes: 9 pixels at depth 1 take 2.
    row_bytes_ = (width * static_cast<unsigned>(depth_) + 7) / 8;
    indices_.resize(width * static_cast<std::size_t>(image.height));
    std::uint8_t* index = indices_.data();
    for (std::int32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* p = image.Row(y);
      std::uint32_t last = 0xFFFFFFFFu;  // a run of one colour is looked up once
      std::uint8_t known = 0;
      for (std::int32_t x = 0; x < image.width; ++x, p += 3) {
        const std::uint32_t c = ColorAt(p);
        if (c != last) {
          known = table->Known(c);
          last = c;
        }
        *index++ = known;
      }
    }
  } else {
    row_bytes_ = width * 3;
  }
  SetOrder(PaletteOrder::Appearance);
}

// rank_ is the inverse of the sorted list: colours appearing as FF0000, 000000, 00FF00 sort to 1,
// 2, 0, giving ranks 2, 0, 1. Starting from identity makes repeated calls independent of each
// other.
void RowSource::SetOrder(PaletteOrder order) {
  std::iota(rank_.begin(), rank_.end(), std::uint8_t{0});
  if (!table_ || order == PaletteOrder::Appearance) return;
  const std::vector<std::uint32_t>& colors = table_->colors();
  std::vector<std::uint8_t> by_value(colors.size());
  std::iota(by_value.begin(), by_value.end(), std::uint8_t{0});
  std::sort(by_value.begin(), by_value.end(), [&](std::uint8_t a, std::uint8_t b) { return colors[a] < colors[b]; });
  for (std::size_t i = 0; i < by_value.size(); ++i) rank_[by_value[i]] = static_cast<std::uint8_t>(i);
}

// Needs a palette picture, as table_ is dereferenced unchecked.
std::vector<std::uint8_t> RowSource::Plte() const {
  const std::vector<std::uint32_t>& colors = table_->colors();
  std::vector<std::uint8_t> plte(3 * colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) {
    std::uint8_t* e = &plte[3 * std::size_t{rank_[i]}];
    e[0] = static_cast<std::uint8_t>(colors[i] >> 16);
    e[1] = static_cast<std::uint8_t>(colors[i] >> 8);
    e[2] = static_cast<std::uint8_t>(colors[i]);
  }
  return plte;
}

void RowSource::Raw(std::int32_t y, std::uint8_t* out) const {
  const std::uint8_t* p = image_.Row(y);
  const std::int32_t width = image_.width;
  if (!table_) {
    for (std::int32_t x = 0; x < width; ++x, p += 3, out += 3) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
    return;
  }
  const std::uint8_t* index = indices_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  const auto n = static_cast<std::size_t>(width);
  switch (depth_) {
    case 1: return Pack<1>(index, n, rank_, out);
    case 2: return Pack<2>(index, n, rank_, out);
    case 4: return Pack<4>(index, n, rank_, out);
    default:
      for (std::size_t x = 0; x < n; ++x) out[x] = rank_[index[x]];
  }
}

RowFilter::RowFilter(std::size_t row_bytes, std::size_t pixel_bytes)
    : n_(row_bytes), bpp_(pixel_bytes), out_(5 * (row_bytes + 1)) {}

const std::uint8_t* RowFilter::Apply(Filter f, const std::uint8_t* cur, const std::uint8_t* prev) {
  if (f != Filter::MinSum) {
    // The enum's values 0 to 4 double as PNG's filter type bytes, so their order is fixed.
    out_[0] = static_cast<std::uint8_t>(f);
    Filtered(f, cur, prev, n_, bpp_, &out_[1]);
    return out_.data();
  }
  const std::uint8_t* best = nullptr;
  std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
  for (int k = 0; k < 5; ++k) {
    std::uint8_t* row = &out_[static_cast<std::size_t>(k) * (n_ + 1)];
    row[0] = static_cast<std::uint8_t>(k);
    Filtered(static_cast<Filter>(k), cur, prev, n_, bpp_, row + 1);
    const std::uint64_t sum = SignedSum(row + 1, n_);
    // Strictly less, so a tie keeps the lower-numbered filter; the first candidate always beats
    // the starting maximum, so best is never null.
    if (sum < best_sum) {
      best_sum = sum;
      best = row;
    }
  }
  return best;
}

}  // namespace output::png
