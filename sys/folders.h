// Folder creation and long names (Windows only). Whether a path names a
// folder is sys::IsFolder (file_io.h).
#pragma once

#include <string>

namespace sys {

// Creates path and every missing parent folder; a trailing backslash is
// ignored, and a drive, a root or a folder that exists needs nothing. False
// for an empty path and when some folder could not be created.
bool CreateFolderPath(const std::string& path);

// The path with every component that exists replaced by its long name, as
// the folder stores it; walks up from the last component and stops at the
// first prefix the file search does not find.
std::string ExpandLongPath(std::string path);

}  // namespace sys
