// Whose temporary files are live (Windows). A run that writes into a folder
// first holds open a file of its own there, ~pt<pid>-<start>.lock, with no
// sharing and marked to go when its handle closes; its temporaries carry
// the same <pid>-<start>. The system closes the handle when the run ends,
// however it ends (a file server when the machine that held it is gone), so
// a process id, which means nothing on another machine sharing the folder,
// is asked only for temporaries without a lock file (of older programs).
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sys/file_io.h"
#include "sys/win32_file.h"

namespace sys {

namespace {

using win32::FindHandle;
using win32::Handle;
using win32::LongPath;

struct Claim {
  Handle lock;
  int holders = 0;
};

std::mutex g_mutex;
std::map<std::string, Claim>& Claims() {
  static std::map<std::string, Claim> claims;
  return claims;
}

std::string LockName(std::uint64_t pid, std::uint64_t start) {
  return "~pt" + std::to_string(pid) + "-" + std::to_string(start) + ".lock";
}

void Release(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_mutex);
  const auto it = Claims().find(folder);
  if (it == Claims().end() || --it->second.holders > 0) return;
  Claims().erase(it);  // the close deletes the lock file
}

// The ASCII names of folder's entries that match pattern (ours are ASCII).
std::vector<std::string> Names(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  FindHandle search(::FindFirstFileW(LongPath(JoinPath(folder, pattern)).c_str(), &found));
  if (!search.valid()) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name;
    bool ascii = true;
    for (const wchar_t* c = found.cFileName; *c; ++c) {
      if (*c > 0x7F) ascii = false;
      name.push_back(static_cast<char>(*c));
    }
    if (ascii) names.push_back(name);
  } while (::FindNextFileW(search.get(), &found));
  return names;
}

enum class Run { Gone, Live, Unlocked };

// Whether the run of this lock file is proven gone: the file opens with no
// sharing (nobody holds it). A held one refuses; a missing one is none.
Run Judge(const std::string& path) {
  Handle h(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.valid()) return Run::Gone;
  const DWORD e = ::GetLastError();
  return e == ERROR_FILE_NOT_FOUND ? Run::Unlocked : Run::Live;
}

}  // namespace

std::shared_ptr<void> ClaimFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    Claim& claim = Claims()[folder];
    if (claim.holders++ == 0) {
      const std::string path =
          JoinPath(folder, LockName(CurrentProcessId(), CurrentProcessStart()));
      claim.lock = Handle(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    }
  }
  return std::shared_ptr<void>(nullptr, [folder](void*) { Release(folder); });
}

int RemoveTemporary(const std::string& path) { return RemoveFile(path); }

std::size_t RemoveStaleTemps(const std::string& folder) {
  const std::string mine = LockName(CurrentProcessId(), CurrentProcessStart());
  std::map<std::string, Run> runs;  // by lock file name
  std::size_t removed = 0;
  for (const std::string& name : Names(folder, "~pt*.tmp")) {
    std::uint64_t pid = 0, start = 0;
    if (!ParseTempFileName(name, pid, start)) continue;
    const std::string lock = LockName(pid, start);
    if (lock == mine) continue;
    auto run = runs.find(lock);
    if (run == runs.end()) run = runs.emplace(lock, Judge(JoinPath(folder, lock))).first;
    const bool dead = run->second == Run::Gone ||
                      (run->second == Run::Unlocked && !ProcessRuns(pid, start));
    if (dead && ::DeleteFileW(LongPath(JoinPath(folder, name)).c_str())) ++removed;
  }
  // Lock files nobody holds (a file system that kept one after its close).
  for (const std::string& name : Names(folder, "~pt*.lock"))
    if (name != mine && Judge(JoinPath(folder, name)) == Run::Gone)
      ::DeleteFileW(LongPath(JoinPath(folder, name)).c_str());
  return removed;
}

}  // namespace sys
