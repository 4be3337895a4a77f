// The file interface on POSIX systems (the native build: tests, benchmarks,
// pelltrim-cli on Linux): reading files and folders. The save engine's
// steps that write are in file_save_posix.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "sys/file_io.h"
#include "sys/posix_file.h"
#include "text/path_rules.h"

namespace sys {

using posix::Dir;
using posix::ErrnoOr;
using posix::Fd;
using posix::InfoFromStat;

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

namespace posix {
FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.regular = S_ISREG(st.st_mode);
  info.folder = S_ISDIR(st.st_mode);
  info.change_time = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                     static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
  // Permission bits, not access(): root may write anything, yet a file its
  // owner marked unwritable is one the user meant to keep.
  info.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info.modified_time = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
  info.modified = NanosOfFileTime(info.modified_time);
  return info;
}
}  // namespace posix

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

// ------------------------------------------------ the save engine's reading

std::optional<FileInfo> InfoOf(const std::string& path, int* error) {
  struct stat st {};
  errno = 0;
  if (::lstat(path.c_str(), &st) != 0) {
    if (error) *error = ErrnoOr(ENOENT);
    return std::nullopt;
  }
  const bool link = S_ISLNK(st.st_mode);
  // A link that leads nowhere names nothing, as the system's stat says.
  if (link && ::stat(path.c_str(), &st) != 0) {
    if (error) *error = ErrnoOr(ENOENT);
    return std::nullopt;
  }
  if (error) *error = 0;
  FileInfo info = InfoFromStat(st);
  info.link = link;
  return info;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
std::string SystemErrorText(int code) { return std::strerror(code); }

bool IsNoSuchFile(int code) { return code == ENOENT || code == ENOTDIR; }

}  // namespace sys
