// Dropped-file intake helpers that need no window.
#pragma once

#include <string>

// The path with every component that exists replaced by its long name, as
// the folder stores it; walks up from the last component and stops at the
// first prefix the file search does not find.
std::string ExpandLongPath(std::string path);
