// Deleting a source only while it is the file that was read (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "sys/file_io.h"
#include "sys/posix_file.h"

namespace sys {

namespace {

std::atomic<unsigned> g_private_counter{0};

enum class Match { Same, Other, Gone, Failed };

// What the name holds against what was read, following a link as the read
// did (a link's own name is what goes then). The change time is left out
// after our own rename, which changes it.
Match Compare(const std::string& path, const FileInfo& read, bool with_change_time, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = posix::ErrnoOr(EIO);
    return IsNoSuchFile(error) ? Match::Gone : Match::Failed;
  }
  const FileInfo now = posix::InfoFromStat(st);
  if (!S_ISREG(st.st_mode) || now.id != read.id || now.size != read.size) return Match::Other;
  if (with_change_time && now.change_time != read.change_time) return Match::Other;
  return Match::Same;
}

// A name beside path that no one else uses: the capture's own name with
// this process's mark, so that a user who finds one left by a power cut
// between two steps knows what it was.
std::string PrivateName(const std::string& path, unsigned attempt) {
  const std::string mark = ".~pt" + std::to_string(CurrentProcessId()) + "-" +
                           std::to_string(g_private_counter.fetch_add(1)) + ".del";
  if (attempt == 0) return path + mark;
  // The name with the mark is too long for the folder: the mark alone.
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + mark.substr(1);
}

// Renames path to a fresh private name, refusing to replace anything.
int MoveAside(const std::string& path, std::string& aside) {
  int e = 0;
  for (unsigned attempt = 0; attempt < 2; ++attempt) {
    aside = PrivateName(path, attempt);
    errno = 0;
    if (posix::RenameNoReplace(path.c_str(), aside.c_str()) == 0) return 0;
    e = posix::ErrnoOr(EIO);
    if (posix::NoSuchOperation(e)) {
      // No renameat2 here: a plain rename, to a name that holds nothing.
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) return EEXIST;
      errno = 0;
      if (::rename(path.c_str(), aside.c_str()) == 0) return 0;
      e = posix::ErrnoOr(EIO);
    }
    if (e != ENAMETOOLONG) break;
  }
  aside.clear();
  return e;
}

}  // namespace

Removal RemoveIfSame(const std::string& path, const FileInfo& read, int* error) {
  int e = 0;
  const auto result = [&](Removal r) {
    if (error) *error = r == Removal::Failed ? e : 0;
    return r;
  };
  // A file written since it was read, or another one under its name, is
  // kept before anything moves.
  switch (Compare(path, read, true, e)) {
    case Match::Same: break;
    case Match::Other: return result(Removal::Changed);
    case Match::Gone: return result(Removal::Gone);
    case Match::Failed: return result(Removal::Failed);
  }
  std::string aside;
  if ((e = MoveAside(path, aside)) != 0)
    return result(IsNoSuchFile(e) ? Removal::Gone : Removal::Failed);
  // The private name now holds whatever the name held at the rename: a
  // replacement between the check above and the rename shows here.
  int compare_error = 0;
  if (Compare(aside, read, false, compare_error) == Match::Same) {
    errno = 0;
    if (::unlink(aside.c_str()) == 0) return result(Removal::Removed);
    e = posix::ErrnoOr(EIO);
    posix::RenameNoReplace(aside.c_str(), path.c_str());
    return result(Removal::Failed);
  }
  // Another file: back to its name, unless a third took the name meanwhile
  // (it then keeps the private name rather than replace anything).
  if (posix::RenameNoReplace(aside.c_str(), path.c_str()) != 0 &&
      posix::NoSuchOperation(errno)) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) ::rename(aside.c_str(), path.c_str());
  }
  return result(Removal::Changed);
}

}  // namespace sys
