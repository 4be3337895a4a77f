#include "sys/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

namespace sys {

int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) {
  return SetModifiedTime(path, FileTimeOfNanos(unix_nanos), nullptr);
}

int SetModifiedTime(const std::string& path, const FileTime& time, bool* clamped) {
  timespec times[2] = {};
  // The access time is set too (to now): some FUSE drivers of FAT and exFAT
  // ignore a modification time that comes with the access time left alone.
  times[0].tv_nsec = UTIME_NOW;
  constexpr auto kMin = std::numeric_limits<time_t>::min(),
                 kMax = std::numeric_limits<time_t>::max();
  const bool beyond = time.seconds < static_cast<std::int64_t>(kMin) ||
                      time.seconds > static_cast<std::int64_t>(kMax);
  if (clamped) *clamped = beyond;
  times[1].tv_sec = !beyond ? static_cast<time_t>(time.seconds) : time.seconds < 0 ? kMin : kMax;
  times[1].tv_nsec = beyond ? 0 : time.nanos;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace sys
