// The file interface on Windows: the save engine's steps that write
// (temporary files, flushes, placement, deletion).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "sys/file_io.h"
#include "sys/win32_file.h"
#include "text/path_rules.h"

namespace sys {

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

int TempWriter::Create(const std::string& target, TempFile& out) {
  out = TempFile{};
  out_ = &out;
  written_ = 0;
  const std::string prefix = text::FileFolderPrefix(target);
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
  out.created = raw != INVALID_HANDLE_VALUE;
  if (!out.created) {
    out.path.clear();
    out_ = nullptr;
    return err;
  }
  handle_ = reinterpret_cast<std::intptr_t>(raw);
  return 0;
}

int TempWriter::Fail(int error) {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (out_) {
    ::DeleteFileW(LongPath(out_->path).c_str());
    out_->path.clear();
  }
  out_ = nullptr;
  return error;
}

TempWriter::~TempWriter() {
  if (handle_ != -1) Fail(0);
}

int TempWriter::Write(const void* data, std::size_t n) {
  if (handle_ == -1) return ERROR_INVALID_HANDLE;
  if (!WriteAll(reinterpret_cast<HANDLE>(handle_), static_cast<const std::uint8_t*>(data), n))
    return Fail(LastError());
  written_ += n;
  return 0;
}

int TempWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (handle_ == -1) return ERROR_INVALID_HANDLE;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER at{}, end{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  end.QuadPart = static_cast<LONGLONG>(written_);
  if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
      !WriteAll(h, static_cast<const std::uint8_t*>(data), n) ||
      !::SetFilePointerEx(h, end, nullptr, FILE_BEGIN))
    return Fail(LastError());
  return 0;
}

int TempWriter::Finish() {
  if (handle_ == -1) return ERROR_INVALID_HANDLE;
  Handle h(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  auto fail = [&](int e) {
    h.Close();
    ::DeleteFileW(LongPath(out_->path).c_str());
    out_->path.clear();
    out_ = nullptr;
    return e;
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return fail(LastError());
  out_->id = FileId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  bool handed_over = false;
  if (const FlushBuffersEx writeout = WriteoutFlush()) {
    StatusBlock io{};
    handed_over = writeout(h.get(), kFlushNoSync, nullptr, 0, &io) >= 0;
  }
  if (!handed_over && !::FlushFileBuffers(h.get())) return fail(LastError());
  if (!h.Close()) return fail(LastError());
  out_ = nullptr;
  return 0;
}

int WriteTempBeside(const std::string& target, std::span<const std::uint8_t> data, TempFile& out) {
  TempWriter writer;
  if (const int e = writer.Create(target, out)) return e;
  if (const int e = writer.Write(data.data(), data.size())) return e;
  return writer.Finish();
}

int FlushFiles(const std::vector<std::string>& temps, const std::vector<std::string>& existing) {
  if (WriteoutFlush()) {
    // The temporaries' data is on its way: one full flush per volume, on a
    // file of our own, makes it durable (also the disk's cache).
    std::vector<std::uint64_t> volumes;
    for (const std::string& temp : temps) {
      const std::string folder = text::FileFolderOf(temp);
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
}  // namespace sys
