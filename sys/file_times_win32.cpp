#include "sys/file_times.h"

#include "sys/win32_file.h"

namespace sys {

namespace {
// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr std::int64_t kEpochTicks = 116444736000000000;
}  // namespace

std::int64_t FileTimeToUnixNanos(const FILETIME& t) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - kEpochTicks) * 100;
}

FILETIME UnixNanosToFileTime(std::int64_t unix_nanos) {
  const auto ticks = static_cast<std::uint64_t>(unix_nanos / 100 + kEpochTicks);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) {
  // Attribute access alone: no sharing conflict with readers, and no write
  // that would itself move the time.
  win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return win32::LastError();
  const FILETIME when = UnixNanosToFileTime(unix_nanos);
  return ::SetFileTime(h.get(), nullptr, nullptr, &when) ? 0 : win32::LastError();
}

}  // namespace sys
