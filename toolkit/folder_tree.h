// What the folder dialog lists: the way from a root to the open folder,
// then the open folder's own sub-folders; and the drives beside it. Paths
// are ANSI text, split and joined by text/'s rules (a 0x5C byte that ends a
// double-byte character is no separator).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace toolkit {

struct FolderRow {
  std::string path;  // the folder's full path
  std::string name;  // what the list shows: the root as it is written, else the bare name
  int depth = 0;     // 0 for the root; a sub-folder of the open folder is one deeper than it
};

struct FolderTree {
  std::vector<FolderRow> rows;
  std::size_t open = 0;  // the row of the open folder
};

// The folder without a trailing backslash, unless it is a root (C:\).
std::string WithoutTrailingBackslash(const std::string& folder);

// The rows for an open folder (a full path): its root, each folder on the
// way down, the folder itself, then its sub-folders in the system's order
// of names without regard to case. Hidden and system folders are left out,
// and so are names the ANSI code page cannot spell.
FolderTree ListFolderTree(const std::string& folder);

// The folder itself when it exists, else its nearest parent that does;
// empty when none does (a drive that is not there).
std::string NearestFolder(const std::string& path);

// The roots of the drives there are, "C:\" and so on, in letter order.
std::vector<std::string> DriveRoots();

}  // namespace toolkit
