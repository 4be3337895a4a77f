// The file interface on Windows, on the ANSI file functions.
#include <windows.h>

#include <atomic>
#include <utility>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace sys {

namespace {

// Owns one file handle.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  // Closes now and reports whether the system accepted the close.
  bool Close() {
    if (!valid()) return true;
    const BOOL ok = ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE h_;
};

// Owns one search handle of FindFirstFile.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) ::FindClose(h_);
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

std::atomic<unsigned> g_temp_counter{0};

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The folder part of path with its separator ("C:\out\", "C:", "out/"), or
// empty for a bare name. A forward walk: 0x5C can be a trail byte.
std::string FolderPrefix(const std::string& path) {
  const text::LeadByteFn lead = text::SystemLeadByte();
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b == '\\' || b == '/' || b == ':') end = i + 1;
    if (lead(b) && i + 1 < path.size()) ++i;
  }
  return path.substr(0, end);
}

// Writes all of data; one call unless the system takes fewer bytes.
bool WriteAll(HANDLE h, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const DWORD chunk = n < 0x40000000u ? static_cast<DWORD>(n) : 0x40000000u;
    DWORD done = 0;
    if (!::WriteFile(h, data, chunk, &done, nullptr) || done == 0) return false;
    data += done;
    n -= done;
  }
  return true;
}

}  // namespace

std::optional<InputFile> InputFile::OpenExisting(const std::string& path) {
  Handle h(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return std::nullopt;
  return InputFile(reinterpret_cast<std::intptr_t>(h.Release()));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
  }
  return *this;
}

InputFile::~InputFile() { Close(); }

void InputFile::Close() noexcept {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

std::optional<std::uint64_t> InputFile::Size() const {
  LARGE_INTEGER size{};
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE || !::GetFileSizeEx(AsHandle(handle_), &size) ||
      size.QuadPart < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE) return false;
  if (n == 0) return true;
  if (n > 0xFFFFFFFFu) return false;  // beyond what one ReadFile can deliver
  // On a handle opened for synchronous access the OVERLAPPED offsets say
  // where to read, and the call still waits for the bytes.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_), dst, static_cast<DWORD>(n), &got, &at)) return false;
  return got == n;
}

std::optional<FileId> IdentityOf(const std::string& path) {
  // No access asked for, every sharing allowed: a file held open with no
  // sharing by another process still tells its identity, and folders open
  // with the backup-semantics flag.
  Handle h(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<std::uint64_t> SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

WriteError WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> data) {
  const std::string prefix = FolderPrefix(path);
  std::string temp;
  HANDLE raw = INVALID_HANDLE_VALUE;
  if (!faults::ShouldFail(FaultOp::Create)) {
    // A name of our own in the target's folder, so that the final move is a
    // rename on one volume; CREATE_NEW never reuses a file someone else made.
    for (int attempt = 0; attempt < 16 && raw == INVALID_HANDLE_VALUE; ++attempt) {
      temp = prefix + "~pt" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
      raw = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (raw == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
          ::GetLastError() != ERROR_ALREADY_EXISTS)
        break;
    }
  }
  Handle h(raw);
  if (!h.valid()) return WriteError::CannotCreate;

  auto fail = [&](WriteError e) {
    h.Close();
    ::DeleteFileA(temp.c_str());
    return e;
  };

  if (faults::ShouldFail(FaultOp::Write)) {
    // A write that breaks off midway: half the bytes reach the temporary file.
    WriteAll(h.get(), data.data(), data.size() / 2);
    return fail(WriteError::WriteFailed);
  }
  if (!WriteAll(h.get(), data.data(), data.size())) return fail(WriteError::WriteFailed);
  if (faults::ShouldFail(FaultOp::Flush) || !::FlushFileBuffers(h.get()))
    return fail(WriteError::FlushFailed);
  if (!h.Close()) return fail(WriteError::WriteFailed);
  // One rename. A target held open elsewhere, read-only or a folder makes it
  // fail at once; the earlier file stays as it was.
  if (faults::ShouldFail(FaultOp::Move) ||
      !::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(WriteError::MoveFailed);
  return WriteError::None;
}

bool DeleteFileAt(const std::string& path) {
  if (faults::ShouldFail(FaultOp::Delete)) return false;
  return ::DeleteFileA(path.c_str()) != 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int ListFolderChecked(const std::string& folder, const std::string& pattern,
                      std::vector<DirEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAA found{};
  FindHandle search(::FindFirstFileA(JoinPath(folder, pattern).c_str(), &found));
  if (!search.valid()) {
    const DWORD error = ::GetLastError();
    // No match in a folder that could be searched is an empty listing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
               ? 0
               : static_cast<int>(error);
  }
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    entry.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    // The volume-label attribute (8) of the old search filters; no header
    // names it any more, but a search may still report it.
    entry.volume_label = (found.dwFileAttributes & 0x8u) != 0;
    entries.push_back(std::move(entry));
  } while (::FindNextFileA(search.get(), &found));
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

std::vector<DirEntry> ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> entries;
  ListFolderChecked(folder, pattern, entries);
  return entries;
}

}  // namespace sys
