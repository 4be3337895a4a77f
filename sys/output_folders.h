// What pelltrim-cli needs to mirror a folder tree into an output folder:
// making its folders one at a time, and the names the output's file system
// takes.
#pragma once

#include <string>

namespace sys {

// Creates the one folder path (its parent must exist). 0 when it was made;
// else the system's error code (errno, or GetLastError() on Windows), which
// is also what an existing entry of that name gives: the caller tells an
// existing folder from a clash with IsFolder. On Windows, where FlushFolders
// has nothing to do for placements, the parent is flushed here as far as
// its file system allows; on POSIX that is the caller's FlushFolders.
int CreateFolder(const std::string& path);

// Whether names in folder are held to the Windows rules (no < > : " / \ | ?
// * and no control characters): always on Windows; on Linux for the FAT,
// exFAT, NTFS and SMB file systems and for FUSE ones, whose backing store
// is often one of those (an exFAT or NTFS stick) and cannot be told apart.
bool TakesOnlyWindowsNames(const std::string& folder);

}  // namespace sys
