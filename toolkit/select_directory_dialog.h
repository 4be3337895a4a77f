// The folder dialog of our own, "Select Directory": the same on every
// system, where the shell's folder browser differs from one to the next
// (under Wine it ignores both the start folder and a typed name).
//
// A folder-name field holds the full path of the selected folder; the
// folder list shows the way from the drive's root to the open folder and
// the open folder's sub-folders (a click selects one, a double click or
// Enter opens it); the drive list opens a drive's root. OK (or Enter)
// confirms the field: a name that is not a full path is taken from the
// open folder; a folder that does not exist is named after a question
// whether to create it, and No keeps the dialog open. Nothing is created
// here. Esc or Cancel gives nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace toolkit {

inline constexpr char kSelectDirectoryTitle[] = "Select Directory";

// The control IDs (OK and Cancel are IDOK and IDCANCEL, so that the dialog
// manager gives them Enter and Esc).
inline constexpr int kFolderNameId = 100;
inline constexpr int kFolderListId = 101;
inline constexpr int kDriveListId = 102;

// Shows the dialog over owner, opened at preset (where it does not exist,
// at its nearest parent that does; the field keeps the preset's full
// path). The confirmed folder, or nothing when cancelled.
std::optional<std::string> ShowSelectDirectoryDialog(HWND owner, const std::string& preset);

}  // namespace toolkit
