// The picture's rows as PNG stores them before compression: palette
// indices packed at the smallest depth, or RGB, and the five row filters.
// Everything here works a row at a time, so memory follows the row; a
// palette picture keeps its indices besides, a byte a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/rgb24_image.h"

namespace output::png {

// The picture's colours while there are at most 256 of them, each with its
// index in the order it first appears (top row first): an open-addressed
// table four times larger than the most it holds, so a lookup takes a
// probe or two.
class ColorTable {
 public:
  ColorTable() { keys_.fill(kEmpty); }
  // Fills the table with the picture's colours; false as soon as there are
  // more than 256.
  bool Collect(const capture::Rgb24Image& image);
  // The colour's index, adding it when new; -1 when the table is full.
  int IndexOf(std::uint32_t color);
  // The index of a colour already in the table.
  std::uint8_t Known(std::uint32_t color) const;
  const std::vector<std::uint32_t>& colors() const { return colors_; }

 private:
  static constexpr int kBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // above every 24-bit colour
  static std::size_t SlotOf(std::uint32_t color) { return (color * 2654435761u) >> (32 - kBits); }
  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> indices_{};
  std::vector<std::uint32_t> colors_;
};

// How the palette's entries are ordered in PLTE: as the colours first
// appear, or by value (red, then green, then blue), which puts a ramp's
// neighbours at neighbouring indices.
enum class PaletteOrder : std::uint8_t { Appearance, ByValue };

// The rows of one picture in one layout.
class RowSource {
 public:
  // table: the picture's colours (a palette picture), or nullptr (RGB).
  // A palette picture's indices are looked up once here: the trials read
  // every row several times, and a dithered picture changes colour at
  // almost every pixel. Raises std::bad_alloc only.
  RowSource(const capture::Rgb24Image& image, const ColorTable* table);

  bool palette() const { return table_ != nullptr; }
  int depth() const { return depth_; }
  std::size_t row_bytes() const { return row_bytes_; }
  std::size_t pixel_bytes() const { return palette() ? 1 : 3; }
  std::int32_t height() const { return image_.height; }
  // The palette's order for the rows that follow, and its PLTE entries
  // (red, green, blue each) in that order.
  void SetOrder(PaletteOrder order);
  std::vector<std::uint8_t> Plte() const;
  // Row y as stored: row_bytes() bytes into out.
  void Raw(std::int32_t y, std::uint8_t* out) const;

 private:
  const capture::Rgb24Image& image_;
  const ColorTable* table_;
  int depth_ = 8;
  std::size_t row_bytes_ = 0;
  std::array<std::uint8_t, 256> rank_{};  // appearance index to PLTE index
  std::vector<std::uint8_t> indices_;      // a palette picture's, in order of appearance
};

// A row filter: PNG's five, or MinSum, the usual per-row choice among them
// (the filtered row whose bytes, read as signed values, have the smallest
// sum of magnitudes).
enum class Filter : std::uint8_t { None, Sub, Up, Average, Paeth, MinSum };
inline constexpr int kFilterCount = 6;

// Filters rows of one width, keeping the candidates MinSum compares.
class RowFilter {
 public:
  RowFilter(std::size_t row_bytes, std::size_t pixel_bytes);
  // The filtered row (its type byte, then row_bytes bytes) of cur over
  // prev (all zero above the first row); valid until the next call.
  const std::uint8_t* Apply(Filter f, const std::uint8_t* cur, const std::uint8_t* prev);

 private:
  std::size_t n_, bpp_;
  std::vector<std::uint8_t> out_;  // one filtered row per PNG filter
};

}  // namespace output::png
