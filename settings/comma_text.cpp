/*
 * Turns lists of strings into comma text and back, and reads integers and flags from text with a
 * fallback for unusable input. Writing quotes just the items that need it, and a separate step can
 * add an outer pair of marks for a reader that strips one. Reading scans once from left to right.
 * Flags go through the integer reader, so both accept the same spellings, and no function keeps
 * state between calls.
 */
#include "settings/comma_text.h"

#include <cstdint>

#include "text/hex_digit.h"

namespace settings {

namespace {
bool IsBlankOrControl(unsigned char c) { return c >= 1 && c <= 32; }

bool NeedsQuotes(std::string_view item) {
  for (const char ch : item) {
    // Where char is signed, bytes from 128 up would be negative; the cast keeps them above 32, so
    // they need no quotes.
    const auto c = static_cast<unsigned char>(ch);
    if (IsBlankOrControl(c) || c == '"' || c == ',') return true;
  }
  return false;
}

std::string Quoted(std::string_view item) {
  std::string out;
  out.reserve(item.size() + 2);
  out += '"';
  for (const char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string WriteCommaText(const std::vector<std::string>& items) {
  // Empty text reads back as no items, so a lone empty item needs a visible pair of marks.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
  }
  return out;
}

// For the items "a b" and "c d" the text starts and ends with a mark; unprotected, the reader
// would strip those two and leave a b","c d.
std::string ProtectQuotes(std::string comma_text) {
  if (!comma_text.empty() && comma_text.front() == '"' && comma_text.back() == '"')
    return '"' + comma_text + '"';
  return comma_text;
}

std::vector<std::string> ReadCommaText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto skip_blanks = [&] {
    while (p < n && IsBlankOrControl(at(p))) ++p;
  };

  skip_blanks();
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      bool closed = false;
      while (p < n) {
        if (text[p] == '"') {
          // Looking one byte ahead tells a doubled mark from the closing one: "a""b" reads as a"b.
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          closed = true;
          break;
        }
        item += text[p++];
      }
      // An unclosed quoted item is the rest of the text less its last
      // character: the reading that stored lists have always had.
      if (!closed && !item.empty()) item.pop_back();
    } else {
      // A comma found here at once leaves the item empty, so a,,b gives three items.
      const std::size_t start = p;
      while (p < n && at(p) > 32 && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skip_blanks();
    // The comma is optional: a blank alone also separates, so a b gives two items.
    if (p < n && text[p] == ',') {
      ++p;
      skip_blanks();
    }
  }
  return items;
}

std::int32_t ReadInteger(std::string_view text, std::int32_t fallback) {
  std::size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  std::string_view rest = text.substr(p);
  if (rest.empty()) return fallback;

  std::string_view hex;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    hex = rest.substr(1);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hex = rest.substr(2);
  } else {
    bool negative = false;
    if (rest[0] == '-' || rest[0] == '+') {
      negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    if (rest.empty()) return fallback;
    std::int64_t value = 0;
    for (const char c : rest) {
      if (c < '0' || c > '9') return fallback;
      value = value * 10 + (c - '0');
      // Stopping here keeps the 64-bit sum from overflowing on long input. One past INT32_MAX
      // passes, because -2147483648 is built by negating 2147483648; without the minus sign the
      // later range check refuses it.
      if (value > std::int64_t{INT32_MAX} + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return fallback;
    return static_cast<std::int32_t>(value);
  }

  if (hex.empty()) return fallback;
  std::uint64_t value = 0;
  for (const char c : hex) {
    const int d = text::HexDigitValue(c);
    if (d < 0) return fallback;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > UINT32_MAX) return fallback;
  }
  // The 32 bits are kept and reread as signed, so $FFFFFFFF gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool ReadBoolean(std::string_view text, bool fallback) {
  return ReadInteger(text, fallback ? 1 : 0) != 0;
}

std::string WriteInteger(std::int32_t value) { return std::to_string(value); }

}  // namespace settings
