// A file's modification time, set from a time the caller chooses.
#pragma once

#include <cstdint>
#include <string>

#include "sys/file_io.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sys {

// Sets the last-write time of the file at path to nanoseconds since
// 1970-01-01 UTC (as far as the file system keeps them: 100 ns on NTFS, 2 s
// on FAT); its other times stay. 0 or the system's error code.
int SetModifiedTime(const std::string& path, std::int64_t unix_nanos);
// The same for any time: one beyond what the system's call can carry (a
// 32-bit time_t; before 1601 on Windows) sets the nearest it can, and
// *clamped says so.
int SetModifiedTime(const std::string& path, const FileTime& time, bool* clamped);

#ifdef _WIN32
// A Windows file time (100 ns ticks since 1601-01-01 UTC) as nanoseconds
// since 1970 (clamped to the count's range), and whole.
std::int64_t FileTimeToUnixNanos(const FILETIME& t);
FileTime FileTimeToUnix(const FILETIME& t);
#endif

}  // namespace sys
