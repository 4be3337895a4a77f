// The rows filtered and deflated by zlib under one coding: to a receiver
// of the compressed bytes, or only counted (the trials of png_choice.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "output/png_rows.h"

namespace output::png {

// zlib's match search: deflateTune's four figures.
struct Tune {
  int good, lazy, nice, chain;
  friend bool operator==(const Tune&, const Tune&) = default;
};
inline constexpr Tune kLevel9{32, 258, 258, 4096};  // zlib's own at level 9

// zlib's strategies, by their values in zlib.h.
enum class Strategy : int { Default = 0, Filtered = 1, Huffman = 2, Rle = 3 };

struct Coding {
  PaletteOrder order = PaletteOrder::Appearance;
  Filter filter = Filter::None;
  Strategy strategy = Strategy::Default;
  int level = 9;
  int mem_level = 9;
  int window_bits = 15;
  Tune tune = kLevel9;
};

// Which rows a coding covers: all, or bands of `band` rows starting every
// `every` rows (a sample of the picture for a quick trial).
struct RowSample {
  std::int32_t band = 0;
  std::int32_t every = 0;  // 0: every row
  bool Covers(std::int32_t y) const { return every == 0 || y % every < band; }
};

// Receives the compressed stream piece by piece; false stops the deflation.
using Deflated = std::function<bool(const std::uint8_t*, std::size_t)>;

// Deflates the sampled rows of rows (its palette order set to coding's)
// under coding; false when zlib failed or out refused a piece.
bool DeflateRows(RowSource& rows, const Coding& coding, const RowSample& sample, const Deflated& out);

// The size of that stream, or nothing when zlib failed.
std::optional<std::uint64_t> DeflatedSize(RowSource& rows, const Coding& coding,
                                          const RowSample& sample = {});

}  // namespace output::png
