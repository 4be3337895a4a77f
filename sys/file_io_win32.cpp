// The file interface on Windows, on the wide file functions: reading files
// and folders. The save engine's steps that write are in file_save_win32.cpp.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "sys/file_io.h"
#include "sys/file_times.h"
#include "sys/path_text.h"
#include "sys/win32_file.h"
#include "text/path_rules.h"

namespace sys {

using win32::FindHandle;
using win32::FolderPrefix;
using win32::Handle;
using win32::InfoFromHandleData;
using win32::LastError;
using win32::LongPath;

namespace win32 {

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

// The path as the wide file functions take it. Beyond MAX_PATH the ANSI
// functions fail, so a long path becomes a full one with the \\?\ prefix
// (which switches off the length limit and all further parsing).
std::wstring LongPath(const std::string& path) {
  if (path.empty()) return std::wstring();
  std::wstring wide = WidePath(path);
  if (wide.empty()) return wide;
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  // Short paths stay as given: the system then parses them as it always has
  // (a folder within the limit leaves room for a 12-character name).
  if (full.size() < MAX_PATH - 12) return wide;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

FileInfo InfoFromHandleData(const BY_HANDLE_FILE_INFORMATION& data) {
  FileInfo info;
  info.id = FileId{data.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow};
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  info.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The last-write time: what every system since the first keeps per file
  // (the change time needs a call Windows XP lacks); a rename keeps it.
  info.change_time = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
  info.modified_time = FileTimeToUnix(data.ftLastWriteTime);
  info.modified = NanosOfFileTime(info.modified_time);
  return info;
}

int LastError() {
  const DWORD e = ::GetLastError();
  return e != 0 ? static_cast<int>(e) : static_cast<int>(ERROR_GEN_FAILURE);
}

}  // namespace win32

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Opens a file for reading its bytes while nobody writes it.
HANDLE OpenForCompare(const std::string& path) {
  return ::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Reads up to n bytes (short only at the end); false when a read fails.
bool ReadSome(HANDLE h, std::uint8_t* dst, DWORD n, DWORD& got) {
  got = 0;
  while (got < n) {
    DWORD r = 0;
    if (!::ReadFile(h, dst + got, n - got, &r, nullptr)) return false;
    if (r == 0) break;
    got += r;
  }
  return true;
}

constexpr DWORD kCompareChunk = 64 * 1024;
}  // namespace

std::optional<InputFile> InputFile::OpenExisting(const std::string& path, int* error) {
  Handle h(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    if (error) *error = static_cast<int>(::GetLastError());
    return std::nullopt;
  }
  return InputFile(reinterpret_cast<std::intptr_t>(h.Release()));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))),
      last_read_error_(other.last_read_error_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
    last_read_error_ = other.last_read_error_;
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

std::optional<FileInfo> InputFile::Info() const {
  BY_HANDLE_FILE_INFORMATION data{};
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandle(AsHandle(handle_), &data))
    return std::nullopt;
  return InfoFromHandleData(data);
}

bool InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE) {
    last_read_error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  if (n == 0) return true;
  if (n > 0xFFFFFFFFu) {  // beyond what one ReadFile can deliver
    last_read_error_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  // On a handle opened for synchronous access the OVERLAPPED offsets say
  // where to read, and the call still waits for the bytes.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_), dst, static_cast<DWORD>(n), &got, &at)) {
    // A read that starts at or past the end is the file ending, not a fault.
    const DWORD code = ::GetLastError();
    last_read_error_ = code == ERROR_HANDLE_EOF ? 0 : static_cast<int>(code);
    return false;
  }
  if (got != n) {
    last_read_error_ = 0;
    return false;
  }
  return true;
}

bool InputFile::ReadPiecesAt(std::uint64_t offset, std::span<const Piece> pieces) {
  // Windows reads into one place per call (its scatter read wants unbuffered
  // handles and page-sized pieces). Pieces that follow one another in memory
  // are read together straight into place, the others together through a
  // bounce buffer: a capture's records take a read or two, not one or two each.
  constexpr std::size_t kBounce = 1u << 20;
  constexpr std::size_t kMostAtOnce = 0xFFFFFFFFu;  // what one ReadFile can deliver
  std::unique_ptr<std::uint8_t[]> bounce;
  const auto adjacent = [&](std::size_t k) {
    return static_cast<std::uint8_t*>(pieces[k - 1].dst) + pieces[k - 1].n == pieces[k].dst;
  };
  for (std::size_t i = 0; i < pieces.size();) {
    std::size_t end = i + 1;
    std::size_t total = pieces[i].n;
    while (end < pieces.size() && adjacent(end) && pieces[end].n <= kMostAtOnce - total) total += pieces[end++].n;
    if (end - i == 1 && total <= kBounce) {
      // Scattered in memory: as many as the bounce buffer holds, in one read.
      while (end < pieces.size() && pieces[end].n <= kBounce - total) total += pieces[end++].n;
      if (end - i > 1 && !bounce) bounce.reset(new (std::nothrow) std::uint8_t[kBounce]);
      if (end - i > 1 && bounce) {
        if (!ReadAt(offset, bounce.get(), total)) return false;
        for (std::size_t k = i, at = 0; k < end; at += pieces[k].n, ++k)
          std::memcpy(pieces[k].dst, bounce.get() + at, pieces[k].n);
        offset += total;
        i = end;
        continue;
      }
      // One piece, or no room for the buffer: this piece alone.
      end = i + 1;
      total = pieces[i].n;
    }
    if (!ReadAt(offset, pieces[i].dst, total)) return false;
    offset += total;
    i = end;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attr = ::GetFileAttributesW(LongPath(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int ListFolderChecked(const std::string& folder, const std::string& pattern,
                      std::vector<DirEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found{};
  FindHandle search(::FindFirstFileW(LongPath(JoinPath(folder, pattern)).c_str(), &found));
  if (!search.valid()) {
    const DWORD error = ::GetLastError();
    // No match in a folder that could be searched is an empty listing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
               ? 0
               : static_cast<int>(error);
  }
  do {
    const std::string name = NarrowPath(found.cFileName);
    if (name.empty() || name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    entry.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    // The volume-label attribute (8) of the old search filters; no header
    // names it any more, but a search may still report it.
    entry.volume_label = (found.dwFileAttributes & 0x8u) != 0;
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(search.get(), &found));
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

// ------------------------------------------------ the save engine's reading

std::optional<FileInfo> InfoOf(const std::string& path, int* error) {
  // No access asked for, every sharing allowed: a file held open with no
  // sharing by another process still tells what it is, and folders open
  // with the backup-semantics flag.
  Handle h(::CreateFileW(LongPath(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION data{};
  if (!h.valid() || !::GetFileInformationByHandle(h.get(), &data)) {
    if (error) *error = LastError();
    return std::nullopt;
  }
  if (error) *error = 0;
  FileInfo info = InfoFromHandleData(data);
  // The open followed a link (a symbolic link or a junction); the name's own
  // attributes tell.
  const DWORD own = ::GetFileAttributesW(LongPath(path).c_str());
  info.link = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return info;
}

std::string FolderOf(const std::string& path) {
  const std::string prefix = FolderPrefix(path);
  if (prefix.empty()) return ".";
  if (prefix.back() == ':') return prefix + ".";
  // A root ("\", "C:\") keeps its separator; any other folder drops it.
  if (prefix.size() == 1 || (prefix.size() == 3 && prefix[1] == ':')) return prefix;
  return prefix.substr(0, prefix.size() - 1);
}
Comparison CompareFileWith(const std::string& path, std::span<const std::uint8_t> data) {
  Handle h(OpenForCompare(path));
  LARGE_INTEGER size{};
  if (!h.valid() || !::GetFileSizeEx(h.get(), &size)) return Comparison::Failed;
  if (static_cast<std::uint64_t>(size.QuadPart) != data.size()) return Comparison::Differs;
  std::vector<std::uint8_t> chunk(kCompareChunk);
  std::size_t at = 0;
  while (at < data.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(chunk.size(), data.size() - at));
    DWORD got = 0;
    if (!ReadSome(h.get(), chunk.data(), want, got)) return Comparison::Failed;
    if (got != want || std::memcmp(chunk.data(), data.data() + at, want) != 0)
      return Comparison::Differs;
    at += want;
  }
  DWORD extra = 0;
  if (!ReadSome(h.get(), chunk.data(), 1, extra)) return Comparison::Failed;
  return extra == 0 ? Comparison::Same : Comparison::Differs;
}

Comparison CompareFiles(const std::string& a, const std::string& b) {
  Handle ha(OpenForCompare(a)), hb(OpenForCompare(b));
  LARGE_INTEGER sa{}, sb{};
  if (!ha.valid() || !hb.valid() || !::GetFileSizeEx(ha.get(), &sa) ||
      !::GetFileSizeEx(hb.get(), &sb))
    return Comparison::Failed;
  if (sa.QuadPart != sb.QuadPart) return Comparison::Differs;
  std::vector<std::uint8_t> ca(kCompareChunk), cb(kCompareChunk);
  for (;;) {
    DWORD ga = 0, gb = 0;
    if (!ReadSome(ha.get(), ca.data(), kCompareChunk, ga) ||
        !ReadSome(hb.get(), cb.data(), kCompareChunk, gb))
      return Comparison::Failed;
    if (ga != gb || std::memcmp(ca.data(), cb.data(), ga) != 0) return Comparison::Differs;
    if (ga == 0) return Comparison::Same;
  }
}
bool IsNoSuchFile(int code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::string SystemErrorText(int code) {
  // The words the POSIX build gives for the same causes, so that messages
  // read alike on both systems.
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Device or resource busy";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_INVALID_NAME: return "Invalid argument";
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return "Input/output error";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
  }
  return "system error " + std::to_string(code);
}

}  // namespace sys
