/*
 * Splits a nanosecond count into the whole seconds and remainder that utimensat takes, and hands
 * back 0 or an error code.
 */
#include "sys/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace sys {

int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) {
  std::int64_t seconds = unix_nanos / 1000000000, nanos = unix_nanos % 1000000000;
  // Division truncates toward zero, but tv_nsec must not be negative: -1 becomes second -1,
  // nanosecond 999999999.
  if (nanos < 0) {
    nanos += 1000000000;
    --seconds;
  }
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanos);
  if (static_cast<std::int64_t>(times[1].tv_sec) != seconds) return EOVERFLOW;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace sys
