// One hexadecimal digit's value, for every reader of hex text (colours on
// the command line, the settings file's integers).
#pragma once

namespace text {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other byte.
int HexDigitValue(char c);

}  // namespace text
