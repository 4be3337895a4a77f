#include "sys/file_times.h"

#include <limits>

#include "sys/win32_file.h"

namespace sys {

namespace {
// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr std::int64_t kEpochTicks = 116444736000000000;
}  // namespace

std::int64_t FileTimeToUnixNanos(const FILETIME& t) { return NanosOfFileTime(FileTimeToUnix(t)); }

FileTime FileTimeToUnix(const FILETIME& t) {
  // A FILETIME is unsigned: what lies past the signed range is no time a
  // file system stores, and is taken as the latest one.
  std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  if (ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    ticks = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t since = static_cast<std::int64_t>(ticks) - kEpochTicks;
  std::int64_t seconds = since / 10000000, rest = since % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return FileTime{seconds, static_cast<std::int32_t>(rest * 100)};
}

int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) {
  return SetModifiedTime(path, FileTimeOfNanos(unix_nanos), nullptr);
}

int SetModifiedTime(const std::string& path, const FileTime& time, bool* clamped) {
  // From 1601-01-01 to the last tick a signed FILETIME holds (year 30828).
  constexpr std::int64_t kFirst = -kEpochTicks / 10000000,
                         kLast = (std::numeric_limits<std::int64_t>::max() - kEpochTicks) / 10000000 - 1;
  const bool beyond = time.seconds < kFirst || time.seconds > kLast;
  if (clamped) *clamped = beyond;
  const std::int64_t seconds = time.seconds < kFirst ? kFirst : time.seconds > kLast ? kLast : time.seconds;
  const auto ticks = static_cast<std::uint64_t>((seconds - kFirst) * 10000000 + (beyond ? 0 : time.nanos / 100));
  FILETIME when;
  when.dwLowDateTime = static_cast<DWORD>(ticks);
  when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // Attribute access alone: no sharing conflict with readers, and no write
  // that would itself move the time.
  win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return win32::LastError();
  return ::SetFileTime(h.get(), nullptr, nullptr, &when) ? 0 : win32::LastError();
}

}  // namespace sys
