// The capture files a folder offers, as the collect command and pelltrim-cli
// take them.
#pragma once

#include <string>
#include <vector>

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

}  // namespace capture
