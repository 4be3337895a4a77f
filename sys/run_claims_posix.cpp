// Whose temporary files are live (POSIX). A run that writes into a folder
// first holds a lock on a file of its own there, ~pt<pid>-<mark>.lock, and
// its temporaries carry the same <pid>-<mark>. A process id means nothing
// in another PID namespace or on another machine sharing the folder; a
// lock does: the kernel (or the network file system's lock service) drops
// it when its holder ends, however it ends. So a clean-up removes a run's
// temporaries only after it has taken that run's lock, and removes nothing
// where it cannot take or test locks at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sys/file_io.h"
#include "sys/posix_file.h"
#include "text/path_rules.h"

namespace sys {

namespace {

using posix::Fd;

// A folder this process holds: its lock file, and the mark its temporaries
// there carry.
struct Claim {
  Fd fd;
  // The folder itself, open: its temporaries and lock file are removed
  // through it, also after the folder was moved or renamed.
  Fd dir;
  std::string path, name;
  std::uint64_t mark = 0;
  bool locks_work = false;
  int holders = 0;
};

std::mutex g_mutex;
std::map<std::string, Claim>& Claims() {
  static std::map<std::string, Claim> claims;
  return claims;
}

std::string LockName(std::uint64_t pid, std::uint64_t mark) {
  return "~pt" + std::to_string(pid) + "-" + std::to_string(mark) + ".lock";
}

// An exclusive lock on the whole file, without waiting: 0, or the error.
// Open-file-description locks where there are (their owner is the open
// file, not the process, so no other open of the same file in this process
// can drop them).
int TryLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return posix::ErrnoOr(EIO);
#endif
  return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : posix::ErrnoOr(EIO);
}

bool HeldElsewhere(int e) { return e == EAGAIN || e == EACCES; }

// The name still holds the file open as fd (a clean-up may have removed a
// lock file between its creation and its lock).
bool NameHolds(const std::string& path, int fd) {
  struct stat by_name {}, by_fd {};
  return ::stat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

// Creates and locks this run's lock file in folder. A name taken by a live
// run of the same id and start (another PID namespace) moves to the next
// mark.
void Take(const std::string& folder, Claim& claim) {
  const std::uint64_t pid = CurrentProcessId(), start = CurrentProcessStart();
  claim.mark = start;
  for (std::uint64_t mark = start; mark < start + 64; ++mark) {
    const std::string path = JoinPath(folder, LockName(pid, mark));
    errno = 0;
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return;  // no file can be made here: no temporary either
    }
    const int e = TryLock(fd.get());
    if (e != 0 && !HeldElsewhere(e)) {
      // No locks on this file system: the run goes on, unclaimed.
      ::unlink(path.c_str());
      return;
    }
    if (e != 0 || !NameHolds(path, fd.get())) continue;
    claim.fd = std::move(fd);
    claim.path = path;
    claim.name = LockName(pid, mark);
    claim.dir = Fd(::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    claim.mark = mark;
    claim.locks_work = true;
    return;
  }
}

void Release(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_mutex);
  const auto it = Claims().find(folder);
  if (it == Claims().end() || --it->second.holders > 0) return;
  // Closed before its name goes (an open file's removal is a rename on
  // FUSE): a clean-up that takes the lock in between finds no temporary of
  // this run left, and removes the same name.
  Claim& claim = it->second;
  if (claim.fd.valid() && claim.dir.valid()) {
    struct stat by_name {}, by_fd {};
    const bool ours = ::fstatat(claim.dir.get(), claim.name.c_str(), &by_name, 0) == 0 &&
                      ::fstat(claim.fd.get(), &by_fd) == 0 && by_name.st_ino == by_fd.st_ino &&
                      by_name.st_dev == by_fd.st_dev;
    claim.fd.Close();
    if (ours) ::unlinkat(claim.dir.get(), claim.name.c_str(), 0);
  } else if (claim.fd.valid()) {
    const bool ours = NameHolds(claim.path, claim.fd.get());
    claim.fd.Close();
    if (ours) ::unlink(claim.path.c_str());
  }
  Claims().erase(it);
}

// Reads "~pt<pid>-<mark>.lock".
bool ParseLockName(const std::string& name, std::uint64_t& pid, std::uint64_t& mark) {
  const std::string suffix = ".lock";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // The temporary file pattern with a counter added tells the parts apart.
  return ParseTempFileName(name.substr(0, name.size() - suffix.size()) + "-0.tmp", pid, mark);
}

// Lock files of runs that ended with no temporary left (killed between
// their last temporary and their lock file's removal).
void RemoveDeadLocks(const std::string& folder, const std::set<std::string>& mine) {
  std::vector<DirEntry> entries;
  ListFolderChecked(folder, "~pt*.lock", entries);
  for (const DirEntry& e : entries) {
    std::uint64_t pid = 0, mark = 0;
    const std::string path = JoinPath(folder, e.name);
    if (e.directory || !ParseLockName(e.name, pid, mark) || mine.count(path)) continue;
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.valid() && TryLock(fd.get()) == 0 && NameHolds(path, fd.get())) ::unlink(path.c_str());
  }
}

}  // namespace

std::shared_ptr<void> ClaimFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    Claim& claim = Claims()[folder];
    if (claim.holders++ == 0) Take(folder, claim);
  }
  return std::shared_ptr<void>(nullptr, [folder](void*) { Release(folder); });
}

int RemoveTemporary(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto it = Claims().find(text::FileFolderOf(path));
    if (it != Claims().end() && it->second.dir.valid()) {
      errno = 0;
      return ::unlinkat(it->second.dir.get(), name.c_str(), 0) == 0 ? 0 : posix::ErrnoOr(EIO);
    }
  }
  return RemoveFile(path);
}

std::uint64_t posix::RunMarkIn(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_mutex);
  const auto it = Claims().find(folder);
  return it != Claims().end() && it->second.locks_work ? it->second.mark : CurrentProcessStart();
}

std::size_t RemoveStaleTemps(const std::string& folder) {
  std::set<std::string> mine;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto it = Claims().find(folder);
    // Where this run could not lock, no other run's lock can be told from
    // a dead one's either: nothing is removed.
    if (it == Claims().end() || !it->second.locks_work) return 0;
    mine.insert(it->second.path);
  }
  std::vector<DirEntry> entries;
  ListFolderChecked(folder, "~pt*.tmp", entries);
  // Each run once: proven gone (its lock taken, and held until its
  // temporaries are gone), live, or without a lock file.
  enum class Run { Gone, Live, Unlocked };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Run> runs;
  std::vector<Fd> taken;
  std::vector<std::string> dead_locks;
  const auto judge = [&](std::uint64_t pid, std::uint64_t mark) {
    const std::string path = JoinPath(folder, LockName(pid, mark));
    if (mine.count(path)) return Run::Live;
    errno = 0;
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return errno == ENOENT ? Run::Unlocked : Run::Live;
    if (TryLock(fd.get()) != 0 || !NameHolds(path, fd.get())) return Run::Live;
    dead_locks.push_back(path);
    taken.push_back(std::move(fd));
    return Run::Gone;
  };
  std::size_t removed = 0;
  for (const DirEntry& e : entries) {
    std::uint64_t pid = 0, mark = 0;
    if (e.directory || !ParseTempFileName(e.name, pid, mark)) continue;
    auto run = runs.find({pid, mark});
    if (run == runs.end()) run = runs.emplace(std::make_pair(pid, mark), judge(pid, mark)).first;
    // A run's lock file comes before its first temporary and goes after
    // its last: a temporary without one is of a run that ended, or of a
    // program too old to lock, which only its process id can speak for.
    const bool dead = run->second == Run::Gone ||
                      (run->second == Run::Unlocked && !ProcessRuns(pid, mark));
    if (dead && ::unlink(JoinPath(folder, e.name).c_str()) == 0) ++removed;
  }
  for (const std::string& path : dead_locks) ::unlink(path.c_str());
  RemoveDeadLocks(folder, mine);
  return removed;
}

}  // namespace sys
