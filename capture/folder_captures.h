// The capture files a folder offers, as the collect command and pelltrim-cli
// take them.
#pragma once

#include <string>
#include <vector>

#include "capture/capture_file.h"

namespace capture {

struct FolderCaptures {
  // Each as sys::JoinPath(folder, name): no second separator after a folder
  // that already ends in one.
  std::vector<std::string> paths;
  // The system's code (errno, or GetLastError() on Windows) for the first
  // listing that failed, 0 when the folder could be listed (a folder with no
  // match lists as empty).
  int error = 0;
};

// The folder's "ZTK*.PDB" files, then its "ZTK*.BSV" files, each group in the
// order the system lists them (on Windows the system's own wildcard
// matching, which also meets short names). Hidden, system, volume-label and
// folder entries are skipped, and an entry that fails its content test is
// passed over. A failed listing does not stop the other one: paths holds
// whatever could be listed.
FolderCaptures ListFolderCaptures(const std::string& folder);

// The same listing before the content tests: every entry that would be
// tested, in the same order, with the form whose test it takes. A caller
// that opens each file anyway tests it on that open (CaptureFile) and
// passes over those that fail or cannot be opened, as the listing above does.
struct FolderCandidates {
  struct Entry {
    std::string path;
    Form form = Form::Pdb;  // Bsv when found by "ZTK*.BSV": the BSV capture's test applies
  };
  std::vector<Entry> entries;
  int error = 0;  // as FolderCaptures::error
};
FolderCandidates ListFolderCandidates(const std::string& folder);

}  // namespace capture
