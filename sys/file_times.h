// A file's modification time, set from a time the caller chooses.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sys {

// Sets the last-write time of the file at path to nanoseconds since
// 1970-01-01 UTC (as far as the file system keeps them: 100 ns on NTFS, 2 s
// on FAT); its other times stay. 0 or the system's error code.
int SetModifiedTime(const std::string& path, std::int64_t unix_nanos);

#ifdef _WIN32
// A Windows file time (100 ns ticks since 1601-01-01 UTC) and back.
std::int64_t FileTimeToUnixNanos(const FILETIME& t);
FILETIME UnixNanosToFileTime(std::int64_t unix_nanos);
#endif

}  // namespace sys
