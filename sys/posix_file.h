// What the POSIX halves of the file interface share (not for the core).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/file_io.h"
#include "sys/unique_handle.h"

namespace sys::posix {

struct FdKind {
  using Value = int;
  static int None() { return -1; }
  static bool Valid(int fd) { return fd >= 0; }
  static bool Close(int fd) { return ::close(fd) == 0; }
};
using Fd = UniqueHandle<FdKind>;

struct DirKind {
  using Value = DIR*;
  static DIR* None() { return nullptr; }
  static bool Valid(DIR* d) { return d != nullptr; }
  static bool Close(DIR* d) { return ::closedir(d) == 0; }
};
using Dir = UniqueHandle<DirKind>;

// errno, or fallback when the call set none.
inline int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// Identity, size and kind as the file interface describes them.
FileInfo InfoFromStat(const struct stat& st);

// renameat2 with RENAME_NOREPLACE; through the system call where the C
// library has no wrapper. -1 with errno as the call sets it.
int RenameNoReplace(const char* from, const char* to);
// The mark this run's temporaries carry in folder: that of its lock there
// (ClaimFolder), or its process start where it holds none.
std::uint64_t RunMarkIn(const std::string& folder);
// Whether an error says the file system lacks the operation asked for.
bool NoSuchOperation(int e);

}  // namespace sys::posix
