/*
 * Escapes text in one pass, a byte at a time.
 */
#include "cli/shown.h"

namespace cli {

std::string Shown(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would otherwise test below 0x20.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n') {
      shown += "\\n";
    } else if (b == '\t') {
      shown += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      shown += "\\x";
      // High digit first: 0x1B gives 1, then B.
      shown += kHex[b >> 4];
      shown += kHex[b & 0xF];
#ifndef _WIN32
    } else if (b == '\\') {
      shown += "\\\\";
#endif
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace cli
