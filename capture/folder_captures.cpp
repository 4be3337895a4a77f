#include "capture/folder_captures.h"

#include <utility>
#include <vector>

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
  std::vector<sys::DirEntry> entries;
  for (const Form& form : kForms) {
    // What a failed listing gave before it failed is still taken: the
    // collect command lists what it can, and pelltrim-cli refuses the folder
    // on the error alone.
    const int error = sys::ListFolderChecked(folder, form.pattern, entries);
    if (found.error == 0) found.error = error;
    for (const sys::DirEntry& e : entries) {
      if (e.hidden || e.system || e.volume_label || e.directory) continue;
      std::string path = sys::JoinPath(folder, e.name);
      if (form.test(path)) found.paths.push_back(std::move(path));
    }
  }
  return found;
}

}  // namespace capture
