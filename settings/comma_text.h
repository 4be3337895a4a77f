// The settings file's text codecs: the comma text that stores the collection
// list, the quote protection around it, and the integer rule for reading
// numbers and booleans. Pure functions over byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Items joined by ",". An item holding a byte from 1 to 32, a double
// quotation mark or a comma is put between double quotation marks with its
// inner marks doubled. No items give ""; one empty item gives two marks.
std::string WriteCommaText(const std::vector<std::string>& items);

// The profile reader drops a value's outer pair of quotation marks, so a
// comma text that itself begins and ends with one gets one more pair.
std::string ProtectQuotes(std::string comma_text);

// Takes a comma text apart: quoted items run to the closing mark (doubled
// marks stand for one), unquoted ones to the next blank, control character
// or comma; blanks around the separators are skipped; a trailing comma adds
// nothing.
std::vector<std::string> ReadCommaText(std::string_view text);

// The integer rule: optional blanks, then an optional sign and decimal
// digits within the signed 32-bit range, or "$", "x", "X", "0x" or "0X" and
// hexadecimal digits that fit in 32 bits (taken as signed). Anything else,
// trailing characters included, gives the default.
std::int32_t ReadInteger(std::string_view text, std::int32_t fallback);
// Nonzero by the integer rule (with the default 0) is true.
bool ReadBoolean(std::string_view text, bool fallback);

std::string WriteInteger(std::int32_t value);
inline std::string WriteBoolean(bool value) { return value ? "1" : "0"; }

}  // namespace settings
