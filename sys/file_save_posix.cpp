// The file interface on POSIX systems: the save engine's steps that write
// (temporary files, flushes, placement, deletion).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "sys/file_io.h"
#include "sys/posix_file.h"
#include "text/path_rules.h"

namespace sys {

using posix::ErrnoOr;
using posix::Fd;
using posix::NoSuchOperation;
using posix::RenameNoReplace;

namespace {

std::atomic<unsigned> g_temp_counter{0};

// Writes all of data, continuing after a short write or an interruption.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const std::size_t chunk = n < static_cast<std::size_t>(SSIZE_MAX) ? n : SSIZE_MAX;
    const ssize_t done = ::write(fd, data, chunk);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}


// The start time of a process in clock ticks after boot (field 22 of
// /proc/<pid>/stat), or nothing when it does not run (or there is no /proc).
std::optional<std::uint64_t> StartOf(std::uint64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold spaces or
  // parentheses itself: the fields that follow start after the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t pos = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t begin = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    if (field == 22) {
      std::uint64_t v = 0;
      for (std::size_t i = begin; i < pos; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(line[i] - '0');
      }
      return pos > begin ? std::optional<std::uint64_t>(v) : std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace posix {
int RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace));
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

bool NoSuchOperation(int e) { return e == EINVAL || e == ENOSYS || e == EPERM || e == EOPNOTSUPP; }
}  // namespace posix

std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

std::uint64_t CurrentProcessStart() {
  // Read once per process; a forked child (a new id) reads its own.
  static std::atomic<std::uint64_t> cached_pid{0}, cached_start{0};
  const std::uint64_t pid = CurrentProcessId();
  if (cached_pid.load() != pid) {
    cached_start = StartOf(pid).value_or(0);
    cached_pid = pid;
  }
  return cached_start.load();
}

bool ProcessRuns(std::uint64_t pid, std::uint64_t start) {
  if (pid == CurrentProcessId()) return start == CurrentProcessStart();
  if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
    return false;
  const std::optional<std::uint64_t> actual = StartOf(pid);
  if (actual) return *actual == start;
  // No /proc entry: gone, unless /proc itself is missing; then ask kill().
  if (::access("/proc/self/stat", F_OK) == 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int TempWriter::Create(const std::string& target, TempFile& out) {
  const std::string prefix = text::FileFolderPrefix(target);
  int raw = -1;
  int err = 0;
  out = TempFile{};
  out_ = &out;
  written_ = 0;
  // The mark of this run's lock in that folder, which tells a clean-up
  // that the temporary is live.
  const std::uint64_t mark = posix::RunMarkIn(text::FileFolderOf(target));
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    out.path = prefix + TempFileName(CurrentProcessId(), mark,
                                     g_temp_counter.fetch_add(1));
    raw = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0) err = ErrnoOr(EIO);
    if (raw < 0 && errno != EEXIST) break;
  }
  out.created = raw >= 0;
  if (raw < 0) {
    out.path.clear();
    out_ = nullptr;
    return err;
  }
  handle_ = raw;
  return 0;
}

int TempWriter::Fail(int error) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (out_) {
    ::unlink(out_->path.c_str());
    out_->path.clear();
  }
  out_ = nullptr;
  return error;
}

TempWriter::~TempWriter() {
  if (handle_ >= 0) Fail(0);
}

int TempWriter::Write(const void* data, std::size_t n) {
  if (handle_ < 0) return EBADF;
  errno = 0;
  if (!WriteAll(static_cast<int>(handle_), static_cast<const std::uint8_t*>(data), n))
    return Fail(ErrnoOr(ENOSPC));
  written_ += n;
  return 0;
}

int TempWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (handle_ < 0) return EBADF;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    errno = 0;
    const ssize_t done = ::pwrite(static_cast<int>(handle_), p, n, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return Fail(ErrnoOr(ENOSPC));
    p += done;
    offset += static_cast<std::uint64_t>(done);
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

int TempWriter::Finish() {
  if (handle_ < 0) return EBADF;
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(ErrnoOr(EIO));
  out_->id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#ifdef __linux__
  // Start the write-back now, without waiting: the batch's flush then finds
  // most pages on their way. Advisory; a refusal changes nothing.
  if (written_ != 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  handle_ = -1;
  errno = 0;
  if (::close(fd) != 0) {
    const int e = ErrnoOr(EIO);
    ::unlink(out_->path.c_str());
    out_->path.clear();
    out_ = nullptr;
    return e;
  }
  out_ = nullptr;
  return 0;
}

int WriteTempBeside(const std::string& target, std::span<const std::uint8_t> data, TempFile& out) {
  TempWriter writer;
  if (const int e = writer.Create(target, out)) return e;
  if (const int e = writer.Write(data.data(), data.size())) return e;
  return writer.Finish();
}

namespace {

// Flushes each file with its own fsync, several at once: a journalling file
// system then commits the waiting files together, in a few commits for the
// whole batch, and no flush waits for data other programs left unwritten.
int FlushEachAtOnce(const std::vector<std::string>& paths) {
  const auto flush_one = [](const std::string& path) -> int {
    // O_NONBLOCK: a name that became a FIFO must not hold the batch.
    errno = 0;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return ErrnoOr(EIO);
    return ::fsync(fd.get()) == 0 ? 0 : ErrnoOr(EIO);
  };
  constexpr std::size_t kFlushThreads = 16;
  const std::size_t helpers = std::min(paths.size(), kFlushThreads) - (paths.empty() ? 0 : 1);
  std::atomic<std::size_t> next{0};
  std::atomic<int> first_error{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      int expected = 0;
      if (const int e = flush_one(paths[i])) first_error.compare_exchange_strong(expected, e);
    }
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there (and this one) do the rest.
  }
  work();
  for (std::thread& t : threads) t.join();
  return first_error.load();
}

}  // namespace

int FlushFiles(const std::vector<std::string>& temps, const std::vector<std::string>& existing) {
  std::vector<std::string> paths = temps;
  paths.insert(paths.end(), existing.begin(), existing.end());
  return FlushEachAtOnce(paths);
}

int FlushEach(const std::vector<std::string>& paths) { return FlushEachAtOnce(paths); }

Lasting LastingOf(const std::string& folder) {
#ifdef __linux__
  struct statfs st {};
  if (::statfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return Lasting::EachFile;
  // The kinds by their magic numbers (linux/magic.h and the file systems' own).
  switch (static_cast<std::uint32_t>(st.f_type)) {
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
      return Lasting::InMemory;
    case 0x0000EF53u:  // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0xF2F52010u:  // f2fs
    case 0x2FC12FC1u:  // zfs
    case 0xCA451A4Eu:  // bcachefs
    case 0x3153464Au:  // jfs
    case 0x52654973u:  // reiserfs
    case 0x00004D44u:  // vfat
    case 0x2011BAB0u:  // exfat (the kernel's)
    case 0x7366746Eu:  // ntfs3 (the kernel's)
    case 0x0000482Bu:  // hfsplus
    case 0x00003434u:  // nilfs2
    case 0x794C7630u:  // overlay (its upper layer's disk)
      return Lasting::Yes;
    default:
      // FUSE (exFAT and NTFS sticks on most systems, sshfs), NFS, SMB and
      // CIFS, 9p, and whatever is not known here.
      return Lasting::EachFile;
  }
#else
  (void)folder;
  return Lasting::EachFile;
#endif
}

Placement PlaceNoReplace(const std::string& temp, const std::string& target, int* error) {
  if (RenameNoReplace(temp.c_str(), target.c_str()) == 0) {
    if (error) *error = 0;
    return Placement::Placed;
  }
  int e = errno;
  if (NoSuchOperation(e)) {
    // The file system has no renameat2: a hard link refuses to replace
    // just the same; the temporary name then goes.
    if (::link(temp.c_str(), target.c_str()) == 0) {
      // Placed; a temporary name that stays is the caller's to report.
      errno = 0;
      const int left = RemoveTemporary(temp);
      if (error) *error = left;
      return Placement::Placed;
    }
    e = errno;
    if (NoSuchOperation(e)) {
      if (error) *error = e;
      return Placement::NotSupported;
    }
  }
  if (error) *error = e;
  return e == EEXIST ? Placement::TargetExists : Placement::Failed;
}

int PlaceReplacing(const std::string& temp, const std::string& target) {
  errno = 0;
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : ErrnoOr(EIO);
}

int FlushFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return ErrnoOr(EIO);
    if (::fsync(fd.get()) != 0) return ErrnoOr(EIO);
  }
  return 0;
}

int RemoveFile(const std::string& path) {
  errno = 0;
  return ::unlink(path.c_str()) == 0 ? 0 : ErrnoOr(EIO);
}

}  // namespace sys
