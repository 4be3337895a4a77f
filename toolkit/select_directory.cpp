#include "sys/folders.h"
#include "toolkit/dialogs.h"
#include "toolkit/exception.h"

namespace toolkit {

std::optional<std::string> SelectDirectory(Dialogs& dialogs, HWND owner, const std::string& preset) {
  std::optional<std::string> folder = dialogs.SelectFolder(owner, preset);
  if (!folder) return std::nullopt;
  // An empty name confirmed is the one failure that is shown; a folder that
  // cannot be created is taken all the same, and saves into it fail later.
  if (folder->empty()) throw Exception("Unable to create directory");
  sys::CreateFolderPath(*folder);
  return folder;
}

}  // namespace toolkit
