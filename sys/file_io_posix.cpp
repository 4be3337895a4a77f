// The file interface on POSIX systems (the native build: tests, benchmarks,
// pelltrim-cli on Linux).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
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

std::optional<InputFile> InputFile::OpenExisting(const std::string& path) {
  // O_NONBLOCK so that a FIFO given as a capture cannot block the open; only
  // regular files are read, as on Windows where a folder cannot be opened.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return InputFile(fd.Release());
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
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

bool InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  if (handle_ < 0) return false;
  if (n == 0) return true;
  if (n > static_cast<std::size_t>(SSIZE_MAX)) return false;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  for (;;) {
    const ssize_t got =
        ::pread(static_cast<int>(handle_), dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got >= 0 && static_cast<std::size_t>(got) == n;
  }
}

std::optional<FileId> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::uint64_t> SizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

WriteError WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> data) {
  const std::string prefix = FolderPrefix(path);
  std::string temp;
  int raw = -1;
  if (!faults::ShouldFail(FaultOp::Create)) {
    // A name of our own in the target's folder, so that the final rename
    // stays on one file system; O_EXCL never reuses a file someone else made.
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
      temp = prefix + "~pt" + std::to_string(::getpid()) + "-" +
             std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
      raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (raw < 0 && errno != EEXIST) break;
    }
  }
  Fd fd(raw);
  if (!fd.valid()) return WriteError::CannotCreate;

  auto fail = [&](WriteError e) {
    fd.Close();
    ::unlink(temp.c_str());
    return e;
  };

  if (faults::ShouldFail(FaultOp::Write)) {
    // A write that breaks off midway: half the bytes reach the temporary file.
    WriteAll(fd.get(), data.data(), data.size() / 2);
    return fail(WriteError::WriteFailed);
  }
  if (!WriteAll(fd.get(), data.data(), data.size())) return fail(WriteError::WriteFailed);
  if (faults::ShouldFail(FaultOp::Flush) || ::fsync(fd.get()) != 0)
    return fail(WriteError::FlushFailed);
  if (!fd.Close()) return fail(WriteError::WriteFailed);
  if (faults::ShouldFail(FaultOp::Move) || ::rename(temp.c_str(), path.c_str()) != 0)
    return fail(WriteError::MoveFailed);
  return WriteError::None;
}

bool DeleteFileAt(const std::string& path) {
  if (faults::ShouldFail(FaultOp::Delete)) return false;
  return ::unlink(path.c_str()) == 0;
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

std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> entries;
  ListFolderChecked(folder, pattern, entries);
  return entries;
}

}  // namespace sys
