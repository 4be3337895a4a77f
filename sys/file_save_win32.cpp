// The file interface on Windows: the save engine's steps that write
// (temporary files, flushes, placement, deletion).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "sys/file_io.h"
#include "sys/win32_file.h"

namespace sys {

using win32::FindHandle;
using win32::FolderPrefix;
using win32::Handle;
using win32::LastError;
using win32::LongPath;

namespace {

std::atomic<unsigned> g_temp_counter{0};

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
}  // namespace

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
  return FlushEach(existing);
}

int FlushEach(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    Handle h(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !::FlushFileBuffers(h.get())) return LastError();
  }
  return 0;
}

Lasting LastingOf(const std::string& folder) {
  // The flush of one file per volume reaches the disk's cache for all the
  // volume's data only where the volume is a local disk: a share's server
  // flushes the one file it is asked for.
  const std::wstring path = LongPath(folder.empty() ? std::string(".") : folder);
  wchar_t root[MAX_PATH + 1] = L"";
  if (path.size() >= MAX_PATH || !::GetVolumePathNameW(path.c_str(), root, MAX_PATH))
    return Lasting::EachFile;
  switch (::GetDriveTypeW(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
      return Lasting::Yes;
    case DRIVE_RAMDISK:
      return Lasting::InMemory;
    default:
      return Lasting::EachFile;
  }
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
// The process id and start speak for a run here (RemoveStaleTemps).
std::shared_ptr<void> ClaimFolder(const std::string&) { return {}; }

int RemoveTemporary(const std::string& path) { return RemoveFile(path); }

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

}  // namespace sys
