#include "capture/folder_captures.h"

#include <utility>

#include "capture/capture_file.h"
#include "sys/file_io.h"

namespace capture {

FolderCaptures ListFolderCaptures(const std::string& folder) {
  struct Form {
    const char* pattern;
    bool (*test)(const std::string&);
  };
  static const Form kForms[] = {{"ZTK*.PDB", &IsPdbCapture}, {"ZTK*.BSV", &IsBsvCapture}};
  FolderCaptures found;
  for (const Form& form : kForms) {
    for (const sys::DirEntry& e : sys::ListFolder(folder, form.pattern)) {
      if (e.hidden || e.system || e.volume_label || e.directory) continue;
      std::string path = sys::JoinPath(folder, e.name);
      if (form.test(path)) found.paths.push_back(std::move(path));
    }
  }
  return found;
}

}  // namespace capture
