// The file interface on Windows, on the ANSI file functions.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "sys/file_io.h"
#include "sys/file_times.h"
#include "sys/path_text.h"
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
  info.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.modified = FileTimeToUnixNanos(data.ftLastWriteTime);
  return info;
}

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
  // Scattered reads need unbuffered handles here: one read a piece.
  for (const Piece& p : pieces) {
    if (!ReadAt(offset, p.dst, p.n)) return false;
    offset += p.n;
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

// ------------------------------------------------ the save engine's steps

namespace {

int LastError() {
  const DWORD e = ::GetLastError();
  return e != 0 ? static_cast<int>(e) : static_cast<int>(ERROR_GEN_FAILURE);
}

std::uint64_t FileTimeValue(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// NtFlushBuffersFileEx (Windows 8 and later), looked up at run time: with
// its no-sync flag it hands a file's data to the disk without waiting for
// the disk's cache, so that one full flush per volume makes a batch
// durable. Where it is missing every file is flushed in full.
struct StatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
using FlushBuffersEx = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, StatusBlock*);
constexpr ULONG kFlushNoSync = 0x2;

FlushBuffersEx WriteoutFlush() {
  static const FlushBuffersEx fn = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return FlushBuffersEx{};
    return reinterpret_cast<FlushBuffersEx>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtFlushBuffersFileEx")));
  }();
  return fn;
}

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
  return InfoFromHandleData(data);
}

std::string FolderOf(const std::string& path) {
  const std::string prefix = FolderPrefix(path);
  if (prefix.empty()) return ".";
  if (prefix.back() == ':') return prefix + ".";
  // A root ("\", "C:\") keeps its separator; any other folder drops it.
  if (prefix.size() == 1 || (prefix.size() == 3 && prefix[1] == ':')) return prefix;
  return prefix.substr(0, prefix.size() - 1);
}

std::uint64_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::uint64_t CurrentProcessStart() {
  static const std::uint64_t start = [] {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0ull;
    return static_cast<unsigned long long>(FileTimeValue(created));
  }();
  return start;
}

bool ProcessRuns(std::uint64_t pid, std::uint64_t start) {
  if (pid == CurrentProcessId()) return start == CurrentProcessStart();
  if (pid > 0xFFFFFFFFu) return false;
  Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!h.valid()) {
    // No such process; any other refusal (access) may hide a live one.
    return ::GetLastError() != ERROR_INVALID_PARAMETER;
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(h.get(), &code) && code != STILL_ACTIVE) return false;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) return true;
  return FileTimeValue(created) == start;
}

int WriteTempBeside(const std::string& target, std::span<const std::uint8_t> data, TempFile& out) {
  out = TempFile{};
  const std::string prefix = FolderPrefix(target);
  HANDLE raw = INVALID_HANDLE_VALUE;
  int err = 0;
  for (int attempt = 0; attempt < 16 && raw == INVALID_HANDLE_VALUE; ++attempt) {
    out.path = prefix + TempFileName(CurrentProcessId(), CurrentProcessStart(),
                                     g_temp_counter.fetch_add(1));
    raw = ::CreateFileW(LongPath(out.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
      err = LastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
  }
  Handle h(raw);
  out.created = h.valid();
  if (!h.valid()) {
    out.path.clear();
    return err;
  }
  auto fail = [&](int e) {
    h.Close();
    ::DeleteFileW(LongPath(out.path).c_str());
    out.path.clear();
    return e;
  };
  if (!WriteAll(h.get(), data.data(), data.size())) return fail(LastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return fail(LastError());
  out.id = FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  bool handed_over = false;
  if (const FlushBuffersEx writeout = WriteoutFlush()) {
    StatusBlock io{};
    handed_over = writeout(h.get(), kFlushNoSync, nullptr, 0, &io) >= 0;
  }
  if (!handed_over && !::FlushFileBuffers(h.get())) return fail(LastError());
  if (!h.Close()) return fail(LastError());
  return 0;
}

int FlushFiles(const std::vector<std::string>& temps, const std::vector<std::string>& existing) {
  if (WriteoutFlush()) {
    // The temporaries' data is on its way: one full flush per volume, on a
    // file of our own, makes it durable (also the disk's cache).
    std::vector<std::uint64_t> volumes;
    for (const std::string& temp : temps) {
      const std::string folder = FolderOf(temp);
      const std::optional<FileInfo> where = InfoOf(folder);
      if (!where) return LastError();
      if (std::find(volumes.begin(), volumes.end(), where->id.volume) != volumes.end()) continue;
      volumes.push_back(where->id.volume);
      TempFile dummy;
      const std::uint8_t byte = 0;
      if (const int e = WriteTempBeside(temp, std::span<const std::uint8_t>(&byte, 1), dummy))
        return e;
      Handle h(::CreateFileW(LongPath(dummy.path).c_str(), GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      const bool flushed = h.valid() && ::FlushFileBuffers(h.get());
      const int e = flushed ? 0 : LastError();
      h.Close();
      ::DeleteFileW(LongPath(dummy.path).c_str());
      if (e) return e;
    }
  }
  // Files found in place were written by someone else: each is flushed.
  for (const std::string& path : existing) {
    Handle h(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !::FlushFileBuffers(h.get())) return LastError();
  }
  return 0;
}

Placement PlaceNoReplace(const std::string& temp, const std::string& target, int* error) {
  if (::MoveFileExW(LongPath(temp).c_str(), LongPath(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
    if (error) *error = 0;
    return Placement::Placed;
  }
  const int e = LastError();
  if (error) *error = e;
  return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? Placement::TargetExists
                                                             : Placement::Failed;
}

int PlaceReplacing(const std::string& temp, const std::string& target) {
  return ::MoveFileExW(LongPath(temp).c_str(), LongPath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastError();
}

int FlushFolders(const std::vector<std::string>&) {
  // The placements wrote through: their names are durable already.
  return 0;
}

int RemoveFile(const std::string& path) {
  return ::DeleteFileW(LongPath(path).c_str()) ? 0 : LastError();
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

std::size_t RemoveStaleTemps(const std::string& folder) {
  std::size_t removed = 0;
  WIN32_FIND_DATAW found{};
  FindHandle search(::FindFirstFileW(LongPath(JoinPath(folder, "~pt*.tmp")).c_str(), &found));
  if (!search.valid()) return 0;
  std::vector<std::string> stale;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // Our names are plain ASCII; anything else is not ours.
    std::string name;
    bool ascii = true;
    for (const wchar_t* c = found.cFileName; *c; ++c) {
      if (*c > 0x7F) ascii = false;
      name.push_back(static_cast<char>(*c));
    }
    std::uint64_t pid = 0, start = 0;
    if (!ascii || !ParseTempFileName(name, pid, start) || ProcessRuns(pid, start)) continue;
    stale.push_back(name);
  } while (::FindNextFileW(search.get(), &found));
  for (const std::string& name : stale)
    if (::DeleteFileW(LongPath(JoinPath(folder, name)).c_str())) ++removed;
  return removed;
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

// ------------------------------------------------ file times

namespace {
// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr std::int64_t kEpochTicks = 116444736000000000;
}  // namespace

std::int64_t FileTimeToUnixNanos(const FILETIME& t) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - kEpochTicks) * 100;
}

FILETIME UnixNanosToFileTime(std::int64_t unix_nanos) {
  const auto ticks = static_cast<std::uint64_t>(unix_nanos / 100 + kEpochTicks);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) {
  // Attribute access alone: no sharing conflict with readers, and no write
  // that would itself move the time.
  Handle h(::CreateFileW(LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return LastError();
  const FILETIME when = UnixNanosToFileTime(unix_nanos);
  return ::SetFileTime(h.get(), nullptr, nullptr, &when) ? 0 : LastError();
}

}  // namespace sys
