// The file interface on POSIX systems (the native build: tests, benchmarks,
// pelltrim-cli on Linux).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <utility>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace sys {

namespace {

// Owns one file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes now and reports whether the system accepted the close.
  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Owns one directory stream.
class Dir {
 public:
  explicit Dir(DIR* d) : d_(d) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (d_) ::closedir(d_);
  }
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

std::atomic<unsigned> g_temp_counter{0};

// The folder part of path with its trailing '/', or empty for a bare name.
std::string FolderPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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

}  // namespace

std::optional<InputFile> InputFile::OpenExisting(const std::string& path, int* error) {
  const auto fail = [error](int code) {
    if (error) *error = code;
    return std::nullopt;
  };
  // O_NONBLOCK so that a FIFO given as a capture cannot block the open; only
  // regular files are read, as on Windows where a folder cannot be opened.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  // A folder opens for reading here; say why it is refused. Other kinds
  // (devices, FIFOs, sockets) have no code of their own.
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(0);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  return InputFile(fd.Release());
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), last_read_error_(other.last_read_error_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    last_read_error_ = other.last_read_error_;
  }
  return *this;
}

InputFile::~InputFile() { Close(); }

void InputFile::Close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::optional<std::uint64_t> InputFile::Size() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {
FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.regular = S_ISREG(st.st_mode);
  // Permission bits, not access(): root may write anything, yet a file its
  // owner marked unwritable is one the user meant to keep.
  info.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}
}  // namespace

std::optional<FileInfo> InputFile::Info() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0)
    return std::nullopt;
  return InfoFromStat(st);
}

bool InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  if (handle_ < 0) {
    last_read_error_ = EBADF;
    return false;
  }
  if (n == 0) return true;
  if (n > static_cast<std::size_t>(SSIZE_MAX)) {
    last_read_error_ = EINVAL;
    return false;
  }
  // An offset past what the system can seek to lies past the file's end.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    last_read_error_ = 0;
    return false;
  }
  for (;;) {
    const ssize_t got =
        ::pread(static_cast<int>(handle_), dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      last_read_error_ = errno;
      return false;
    }
    if (static_cast<std::size_t>(got) != n) {
      last_read_error_ = 0;
      return false;
    }
    return true;
  }
}

bool InputFile::ReadPiecesAt(std::uint64_t offset, std::span<const Piece> pieces) {
  constexpr std::size_t kMaxPieces = 512;  // well below every system's IOV_MAX
  while (!pieces.empty()) {
    const std::size_t count = pieces.size() < kMaxPieces ? pieces.size() : kMaxPieces;
    iovec iov[kMaxPieces];
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      iov[i].iov_base = pieces[i].dst;
      iov[i].iov_len = pieces[i].n;
      // A total past what one read can say is read piece by piece.
      if (pieces[i].n > static_cast<std::size_t>(SSIZE_MAX) - total) {
        for (const Piece& p : pieces) {
          if (!ReadAt(offset, p.dst, p.n)) return false;
          offset += p.n;
        }
        return true;
      }
      total += pieces[i].n;
    }
    if (handle_ < 0) {
      last_read_error_ = EBADF;
      return false;
    }
    if (total != 0) {
      if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - total) {
        last_read_error_ = 0;
        return false;
      }
      ssize_t got = -1;
      do {
        got = ::preadv(static_cast<int>(handle_), iov, static_cast<int>(count),
                       static_cast<off_t>(offset));
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        last_read_error_ = errno;
        return false;
      }
      if (static_cast<std::size_t>(got) != total) {
        last_read_error_ = 0;
        return false;
      }
    }
    offset += total;
    pieces = pieces.subspan(count);
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ListFolderChecked(const std::string& folder, const std::string& pattern,
                      std::vector<DirEntry>& entries) {
  entries.clear();
  const std::string where = folder.empty() ? std::string(".") : folder;
  Dir dir(::opendir(where.c_str()));
  if (!dir.get()) return errno;
  for (;;) {
    // readdir gives no error of its own: only errno set during the call tells
    // a failed read from the end of the folder.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (!e) return errno;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!text::MatchesMask(name, pattern)) continue;
    DirEntry entry;
    entry.name = name;
    entry.hidden = name[0] == '.';
    if (e->d_type == DT_DIR) {
      entry.directory = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      entry.directory = IsFolder(JoinPath(where, name));
    }
    entries.push_back(std::move(entry));
  }
}

// ------------------------------------------------ the save engine's steps

namespace {

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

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

// renameat2 with RENAME_NOREPLACE; through the system call where the C
// library has no wrapper. -1 with errno as the call sets it.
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

}  // namespace

std::optional<FileInfo> InfoOf(const std::string& path, int* error) {
  struct stat st {};
  errno = 0;
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = ErrnoOr(ENOENT);
    return std::nullopt;
  }
  if (error) *error = 0;
  return InfoFromStat(st);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

int WriteTempBeside(const std::string& target, std::span<const std::uint8_t> data, TempFile& out) {
  const std::string prefix = FolderPrefix(target);
  int raw = -1;
  int err = 0;
  out = TempFile{};
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    out.path = prefix + TempFileName(CurrentProcessId(), CurrentProcessStart(),
                                     g_temp_counter.fetch_add(1));
    raw = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0) err = ErrnoOr(EIO);
    if (raw < 0 && errno != EEXIST) break;
  }
  Fd fd(raw);
  out.created = fd.valid();
  if (!fd.valid()) {
    out.path.clear();
    return err;
  }
  auto fail = [&](int e) {
    fd.Close();
    ::unlink(out.path.c_str());
    out.path.clear();
    return e;
  };
  errno = 0;
  if (!WriteAll(fd.get(), data.data(), data.size())) return fail(ErrnoOr(ENOSPC));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(ErrnoOr(EIO));
  out.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#ifdef __linux__
  // Start the write-back now, without waiting: the batch's one flush then
  // finds most pages on their way. Advisory; a refusal changes nothing.
  if (!data.empty()) ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  errno = 0;
  if (!fd.Close()) return fail(ErrnoOr(EIO));
  return 0;
}

int FlushFiles(const std::vector<std::string>& temps, const std::vector<std::string>& existing) {
  // One flush per file system: the folders' devices tell which are distinct.
  // A batch's files share a few folders; each is examined once.
  std::set<std::uint64_t> done;
  std::set<std::string> seen;
  auto flush = [&](const std::string& path) -> int {
    const std::string folder = FolderOf(path);
    if (!seen.insert(folder).second) return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return ErrnoOr(ENOENT);
    if (!done.insert(static_cast<std::uint64_t>(st.st_dev)).second) return 0;
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return ErrnoOr(EIO);
#ifdef __linux__
    if (::syncfs(fd.get()) != 0) return ErrnoOr(EIO);
#else
    ::sync();
#endif
    return 0;
  };
  for (const std::string& p : temps)
    if (const int e = flush(p)) return e;
  for (const std::string& p : existing)
    if (const int e = flush(p)) return e;
  return 0;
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
      ::unlink(temp.c_str());
      if (error) *error = 0;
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

namespace {
constexpr std::size_t kCompareChunk = 64 * 1024;

// Reads up to n bytes; the count read (short only at the end), or -1.
ssize_t ReadSome(int fd, std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, dst + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}
}  // namespace

Comparison CompareFileWith(const std::string& path, std::span<const std::uint8_t> data) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return Comparison::Failed;
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != data.size())
    return Comparison::Differs;
  std::vector<std::uint8_t> chunk(kCompareChunk);
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t want = std::min(chunk.size(), data.size() - at);
    const ssize_t got = ReadSome(fd.get(), chunk.data(), want);
    if (got < 0) return Comparison::Failed;
    if (static_cast<std::size_t>(got) != want) return Comparison::Differs;
    if (std::memcmp(chunk.data(), data.data() + at, want) != 0) return Comparison::Differs;
    at += want;
  }
  return ReadSome(fd.get(), chunk.data(), 1) == 0 ? Comparison::Same : Comparison::Differs;
}

Comparison CompareFiles(const std::string& a, const std::string& b) {
  Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat sa {}, sb {};
  if (!fa.valid() || !fb.valid() || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0)
    return Comparison::Failed;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
    return Comparison::Differs;
  std::vector<std::uint8_t> ca(kCompareChunk), cb(kCompareChunk);
  for (;;) {
    const ssize_t ga = ReadSome(fa.get(), ca.data(), ca.size());
    const ssize_t gb = ReadSome(fb.get(), cb.data(), cb.size());
    if (ga < 0 || gb < 0) return Comparison::Failed;
    if (ga != gb || std::memcmp(ca.data(), cb.data(), static_cast<std::size_t>(ga)) != 0)
      return Comparison::Differs;
    if (ga == 0) return Comparison::Same;
  }
}

std::size_t RemoveStaleTemps(const std::string& folder) {
  std::size_t removed = 0;
  std::vector<DirEntry> entries;
  ListFolderChecked(folder, "~pt*.tmp", entries);
  for (const DirEntry& e : entries) {
    std::uint64_t pid = 0, start = 0;
    if (e.directory || !ParseTempFileName(e.name, pid, start)) continue;
    if (ProcessRuns(pid, start)) continue;
    if (::unlink(JoinPath(folder, e.name).c_str()) == 0) ++removed;
  }
  return removed;
}

std::string SystemErrorText(int code) { return std::strerror(code); }

bool IsNoSuchFile(int code) { return code == ENOENT || code == ENOTDIR; }

}  // namespace sys
