#include "output/png_choice.h"

#include <cstdint>
#include <vector>

namespace output::png {

namespace {

// The default effort. What suits a picture differs by kind, measured on
// the handheld's captures against the common converters and optimisers:
// screens of flat panels and text compress best unfiltered, photographs
// unfiltered too but with little to gain from a long match search, the
// test cards with the per-row filter choice, and a palette in value order
// codes a dithered ramp some 10 % smaller where the order of appearance
// suits a test card. So each candidate (the filters of Filters, in each
// palette order) is coded once at zlib's level 1, whose ranking matched
// level 9's on every kind: over the whole picture for palette rows and
// small pictures (bands of rows lose the context a dithered ramp needs),
// over an eighth of the rows in bands of 8 for larger RGB ones, where that
// ranked as well. The smallest is then written with the shortest match
// search that stayed within 3 % of the optimisers' level-9 trials on its
// kind (over many seeds of each), told apart by how far the trial shrank
// the rows; zlib's default memory throughout, as the optimisers use:
// - 32 times or more (test cards: long matches end each search early):
//   palette rows 1,024 links, lazy up to 64; RGB rows level 9's own;
// - palette rows: 192 links (their trial is already half the time);
// - 4 times or more (screens, gradients, checkered backgrounds): 768
//   links, lazy up to 32; 512 went past 3 % on some screens;
// - less (noisy photographs): 128 links, barely lazy, over a smaller hash
//   table, smaller than level 9 at a quarter of its time.
// A small picture is written as its best trial, each trial being level 9.
constexpr std::uint64_t kSmallPicture = 32 * 1024;  // raw bytes, tried whole
constexpr RowSample kTrialSample{8, 64};
constexpr std::uint64_t kLongMatches = 32;  // the trial's ratio of raw to coded rows
constexpr std::uint64_t kMatchesPay = 4;
constexpr Tune kPaletteSearch{4, 8, 258, 192};
constexpr Tune kCardSearch{8, 64, 258, 1024};
constexpr Tune kScreenSearch{8, 32, 258, 768};
constexpr Tune kShortSearch{32, 4, 258, 128};
constexpr int kShortSearchMemory = 7;  // a smaller hash table: noise makes fewer false leads

std::uint64_t RawBytes(const RowSource& rows, const RowSample& sample) {
  std::uint64_t n = 0;
  for (std::int32_t y = 0; y < rows.height(); ++y)
    if (sample.Covers(y)) n += rows.row_bytes() + 1;
  return n;
}

std::vector<PaletteOrder> Orders(const RowSource& rows) {
  if (!rows.palette()) return {PaletteOrder::Appearance};
  return {PaletteOrder::Appearance, PaletteOrder::ByValue};
}

// The filters worth a trial: on palette indices Up and Paeth never won,
// and Sub only on small pictures: on larger ones the per-row choice, which
// tries it, came as close.
std::vector<Filter> Filters(const RowSource& rows, bool small) {
  if (rows.palette() && small) return {Filter::None, Filter::Sub, Filter::MinSum};
  if (rows.palette()) return {Filter::None, Filter::MinSum};
  return {Filter::None, Filter::Sub, Filter::Up, Filter::Paeth, Filter::MinSum};
}

std::optional<Coding> ChooseQuickly(RowSource& rows) {
  const bool small = RawBytes(rows, {}) <= kSmallPicture;
  const RowSample sample = small || rows.palette() ? RowSample{} : kTrialSample;
  Coding best;
  std::uint64_t best_size = UINT64_MAX;
  for (const PaletteOrder order : Orders(rows))
    for (const Filter f : Filters(rows, small)) {
      Coding trial;
      trial.order = order;
      trial.filter = f;
      if (!small) {
        trial.level = 1;
        trial.mem_level = 8;
        trial.tune = {4, 4, 8, 4};  // zlib's level 1
      }
      const std::optional<std::uint64_t> size = DeflatedSize(rows, trial, sample);
      if (!size) return std::nullopt;
      if (*size < best_size) {
        best_size = *size;
        best = trial;
      }
    }
  if (small) return best;
  best.level = 9;
  best.mem_level = 8;
  const std::uint64_t raw = RawBytes(rows, sample);
  if (best_size * kLongMatches <= raw) {
    // RGB test cards need level 9's whole search to stay below Pillow's.
    best.tune = rows.palette() ? kCardSearch : kLevel9;
    if (!rows.palette()) best.mem_level = 9;
    // Filtered rows of such pictures (test cards) lose a little when short
    // far matches are taken; zlib's filtered strategy leaves them out.
    if (best.filter != Filter::None) best.strategy = Strategy::Filtered;
  } else if (rows.palette()) {
    best.tune = kPaletteSearch;
  } else if (best_size * kMatchesPay <= raw) {
    best.tune = kScreenSearch;
  } else {
    best.tune = kShortSearch;
    best.mem_level = kShortSearchMemory;
  }
  return best;
}

// Searches that won on some kind: zlib's level 9, lazier or longer ones
// (screens, test cards), the default's own, and short lazy ones over a
// smaller hash (noisy photographs: 1.5 % below level 9).
constexpr Tune kThoroughTunes[] = {kLevel9,          {32, 32, 258, 4096}, {32, 16, 258, 4096},
                                   {32, 258, 258, 32768}, {32, 32, 258, 32768}, {32, 16, 258, 1024},
                                   kShortSearch,     {32, 4, 258, 1024},  {8, 4, 128, 512}};

// The greatest effort: every filter in every palette order under each
// strategy at level 9 on the whole picture, then the few best again with
// zlib's three larger memory settings and the searches above.
// Only zlib's own settings vary, so every build writes the same bytes.
std::optional<Coding> ChooseThoroughly(RowSource& rows) {
  struct Tried {
    Coding coding;
    std::uint64_t size;
  };
  std::vector<Tried> tried;
  for (const PaletteOrder order : Orders(rows))
    for (int f = 0; f < kFilterCount; ++f)
      for (const Strategy s : {Strategy::Default, Strategy::Filtered, Strategy::Huffman, Strategy::Rle}) {
        Coding c;
        c.order = order;
        c.filter = static_cast<Filter>(f);
        c.strategy = s;
        const std::optional<std::uint64_t> size = DeflatedSize(rows, c);
        if (!size) return std::nullopt;
        tried.push_back({c, *size});
      }
  // The four smallest (the earlier first among equals) are tried further.
  std::stable_sort(tried.begin(), tried.end(), [](const Tried& a, const Tried& b) { return a.size < b.size; });
  Tried best = tried.front();
  const std::size_t finalists = std::min<std::size_t>(4, tried.size());
  for (std::size_t i = 0; i < finalists; ++i) {
    if (tried[i].coding.strategy == Strategy::Huffman) continue;  // no search to tune
    for (const int mem : {7, 8, 9})
      for (const Tune t : kThoroughTunes) {
        Coding c = tried[i].coding;
        c.mem_level = mem;
        c.tune = t;
        if (mem == 9 && t == kLevel9) continue;  // tried already
        const std::optional<std::uint64_t> size = DeflatedSize(rows, c);
        if (!size) return std::nullopt;
        if (*size < best.size) best = {c, *size};
      }
  }
  return best.coding;
}

}  // namespace

std::optional<Coding> ChooseCoding(RowSource& rows, PngEffort effort) {
  return effort == PngEffort::Max ? ChooseThoroughly(rows) : ChooseQuickly(rows);
}

}  // namespace output::png
