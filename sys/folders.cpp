#include "sys/folders.h"

#include <windows.h>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace sys {

bool CreateFolderPath(const std::string& path) {
  if (path.empty()) return false;
  std::string dir = path;
  const text::LeadByteFn lead = text::SystemLeadByte();
  if (text::EndsWithBackslash(dir, lead)) dir.pop_back();
  // A drive ("C:") or a root needs no creating; neither does what exists.
  if (dir.size() < 3 || IsFolder(dir)) return true;
  const std::string parent = text::FolderOf(dir, lead);
  if (parent == dir) return true;
  if (!parent.empty() && !CreateFolderPath(parent)) return false;
  // Another process may have made it in between: that counts as made.
  return ::CreateDirectoryA(dir.c_str(), nullptr) != FALSE || IsFolder(dir);
}

std::string ExpandLongPath(std::string path) {
  std::string rest;  // the long names found so far, each after a backslash
  for (;;) {
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) break;
    ::FindClose(search);
    rest = "\\" + std::string(found.cFileName) + rest;
    const std::size_t k = text::LastBackslash(path, text::SystemLeadByte());
    if (k == text::npos) {
      path.clear();
    } else {
      path.resize(k);
    }
  }
  return path + rest;
}

}  // namespace sys
