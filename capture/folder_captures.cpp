#include "capture/folder_captures.h"

#include <utility>
#include <vector>

#include "capture/capture_file.h"
#include "sys/file_io.h"

namespace capture {

FolderCandidates ListFolderCandidates(const std::string& folder) {
  struct Pattern {
    const char* pattern;
    Form form;
  };
  static const Pattern kForms[] = {{"ZTK*.PDB", Form::Pdb}, {"ZTK*.BSV", Form::Bsv}};
  FolderCandidates found;
  std::vector<sys::DirEntry> entries;
  for (const Pattern& form : kForms) {
    // What a failed listing gave before it failed is still taken: the
    // collect command lists what it can, and pelltrim-cli refuses the folder
    // on the error alone.
    const int error = sys::ListFolderChecked(folder, form.pattern, entries);
    if (found.error == 0) found.error = error;
    for (const sys::DirEntry& e : entries) {
      if (e.hidden || e.system || e.volume_label || e.directory) continue;
      found.entries.push_back({sys::JoinPath(folder, e.name), form.form});
    }
  }
  return found;
}

FolderCaptures ListFolderCaptures(const std::string& folder) {
  FolderCandidates candidates = ListFolderCandidates(folder);
  FolderCaptures found;
  found.error = candidates.error;
  for (FolderCandidates::Entry& e : candidates.entries) {
    if (IsCapture(e.path, e.form))
      found.paths.push_back(std::move(e.path));
  }
  return found;
}

}  // namespace capture
