// The platform-independent half of the file interface: path joining and
// the names of temporary files.
#include <limits>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace sys {

char PathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder means the current folder: the name alone, never the
  // root that a bare separator in front of it would name.
  if (folder.empty()) return name;
#ifdef _WIN32
  // The last whole character decides: a double-byte character whose second
  // byte is 0x5C does not end the folder with a separator.
  const bool ends_with_separator =
      text::EndsWithBackslash(folder, text::SystemLeadByte()) || folder.back() == '/';
#else
  const bool ends_with_separator = folder.back() == '/';
#endif
  return ends_with_separator ? folder + name : folder + PathSeparator() + name;
}

}  // namespace sys

namespace sys {

std::string TempFileName(std::uint64_t pid, std::uint64_t start, std::uint64_t n) {
  return "~pt" + std::to_string(pid) + "-" + std::to_string(start) + "-" + std::to_string(n) +
         ".tmp";
}

FileTime FileTimeOfNanos(std::int64_t unix_nanos) {
  std::int64_t seconds = unix_nanos / 1000000000, nanos = unix_nanos % 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    --seconds;
  }
  return FileTime{seconds, static_cast<std::int32_t>(nanos)};
}

std::int64_t NanosOfFileTime(const FileTime& time) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1000000000 - 1;
  if (time.seconds > kMax) return std::numeric_limits<std::int64_t>::max();
  if (time.seconds < -kMax) return std::numeric_limits<std::int64_t>::min();
  return time.seconds * 1000000000 + time.nanos;
}

namespace {
// Reads a run of decimal digits at pos (at least one, no more than fit).
bool ReadNumber(const std::string& s, std::size_t& pos, std::uint64_t& value) {
  const std::size_t begin = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    if (pos - begin >= 19) return false;
    value = value * 10 + static_cast<std::uint64_t>(s[pos] - '0');
    ++pos;
  }
  return pos > begin;
}
}  // namespace

bool ParseTempFileName(const std::string& name, std::uint64_t& pid, std::uint64_t& start) {
  // Exactly ~pt<digits>-<digits>-<digits>.tmp, in this letter case: a name
  // that merely resembles it may be someone's file and is never ours.
  if (name.size() < 3 || name.compare(0, 3, "~pt") != 0) return false;
  std::size_t pos = 3;
  std::uint64_t n = 0;
  if (!ReadNumber(name, pos, pid) || pos >= name.size() || name[pos++] != '-') return false;
  if (!ReadNumber(name, pos, start) || pos >= name.size() || name[pos++] != '-') return false;
  if (!ReadNumber(name, pos, n)) return false;
  return name.compare(pos, std::string::npos, ".tmp") == 0;
}

}  // namespace sys
