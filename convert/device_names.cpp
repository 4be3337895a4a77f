// The names Windows keeps for its devices: a path whose last part is one
// (with any extension: "NUL.PDB", "con.bmp") opens the device, not a file.
#include <array>
#include <string>

#include "convert/save_engine.h"

namespace convert {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string DeviceNameOf(const std::string& path) {
  std::size_t begin = path.find_last_of("/\\:");
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::size_t end = path.find('.', begin);
  if (end == std::string::npos) end = path.size();
  // The system drops spaces before the extension: "NUL .PDB" is NUL too.
  while (end > begin && path[end - 1] == ' ') --end;
  std::string stem;
  for (std::size_t i = begin; i < end; ++i) stem.push_back(Upper(path[i]));
  static const std::array<const char*, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$",
                                                    "CONOUT$"};
  for (const char* name : kNames)
    if (stem == name) return path.substr(begin, end - begin);
  // COM1 to COM9 and LPT1 to LPT9, and the superscript digits Windows takes
  // as theirs too (in the ANSI code page and in UTF-8).
  if (stem.size() >= 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
    const std::string digit = stem.substr(3);
    if ((digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xB9" ||
        digit == "\xB2" || digit == "\xB3" || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
        digit == "\xC2\xB3")
      return path.substr(begin, end - begin);
  }
  return {};
}

}  // namespace convert
