#include <windows.h>

#include "text/path_rules.h"
#include "toolkit/dialogs.h"
#include "toolkit/exception.h"

namespace toolkit {

namespace {
bool FolderExists(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

bool ForceDirectories(const std::string& path) {
  if (path.empty()) throw Exception("Unable to create directory");
  std::string dir = path;
  const text::LeadByteFn lead = text::SystemLeadByte();
  if (text::EndsWithBackslash(dir, lead)) dir.pop_back();
  // A drive ("C:") or a root needs no creating; neither does what exists.
  if (dir.size() < 3 || FolderExists(dir)) return true;
  const std::string parent = text::FolderOf(dir, lead);
  if (parent == dir) return true;
  if (!parent.empty() && !ForceDirectories(parent)) return false;
  return CreateDirectoryA(dir.c_str(), nullptr) != FALSE || FolderExists(dir);
}

std::optional<std::string> SelectDirectory(Dialogs& dialogs, HWND owner, const std::string& preset) {
  std::optional<std::string> folder = dialogs.SelectFolder(owner, preset);
  if (!folder) return std::nullopt;
  // A folder that cannot be created is taken all the same; saves into it fail later.
  ForceDirectories(*folder);
  return folder;
}

}  // namespace toolkit
