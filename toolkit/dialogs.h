// Every modal system dialog and the beep, behind one seam.
//
// The window holds a Dialogs& (Form::GetDialogs()); the program passes the
// Win32 implementation (win32_dialogs.h), GUI tests a ScriptedDialogs
// (scripted_dialogs.h) that answers from a queue and records every call.
// Nothing else of the window is faked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

// What a save-picture dialog is opened with.
struct SavePictureRequest {
  std::string initial_folder;  // the folder the dialog opens in
  std::string file_name;       // the proposed name
  std::string default_ext;     // without the dot ("bmp"); appended to a name typed without one
  std::string filter;          // "name|pattern[|name|pattern...]", UTF-8 (may hold Japanese text)
  int filter_index = 1;        // the file type chosen at first, counted from 1
};

// What a confirmed save-picture dialog gives back.
struct SavedPicture {
  std::string path;      // the chosen full path
  int filter_index = 1;  // the file type chosen, counted from 1
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The system message box (MessageBoxA): text and caption in the ANSI code
  // page, flags as MB_*. Returns the button id (IDOK, IDCANCEL, IDYES...).
  virtual int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                         UINT flags) = 0;

  // The warning message dialog with the buttons OK and Cancel, centred on
  // the screen: true when the user chose OK.
  virtual bool WarningOkCancel(HWND owner, const std::string& text) = 0;

  // The save-picture dialog. Never asks before an existing file is chosen
  // and never changes the process's current folder. The chosen full path,
  // or nothing when cancelled.
  virtual std::optional<SavedPicture> SavePicture(HWND owner, const SavePictureRequest& request) = 0;

  // The folder-selection dialog ("Select Directory", our own: see
  // select_directory_dialog.h), preset to a folder. A typed name of a
  // folder that does not exist is allowed; confirming one asks yes or no
  // whether to create it and the dialog stays open on no. Returns the chosen
  // folder text as picked or typed (a typed name that is no full path is
  // taken from the folder the dialog shows), or nothing when cancelled. It
  // creates nothing: SelectDirectory below adds the creation step.
  virtual std::optional<std::string> SelectFolder(HWND owner, const std::string& preset) = 0;

  // The colour dialog, opened with initial (0x00BBGGRR) selected. Custom
  // colours defined in a confirmed dialog are offered again for the rest of
  // the run. The chosen colour (high byte 0), or nothing when cancelled.
  virtual std::optional<std::uint32_t> PickColor(HWND owner, std::uint32_t initial) = 0;

  // MessageBeep(type): MB_OK (0) is the default sound, MB_ICONWARNING the warning.
  virtual void Beep(UINT type) = 0;
};

// The folder selection with the "perform create" step: shows
// dialogs.SelectFolder and, once confirmed, creates the folder with any
// missing parent folders. A folder that cannot be created is not reported
// (the chosen text is returned all the same). An empty folder name confirmed
// raises toolkit::Exception, which the application shows in its standard
// error box. Nothing when the user cancelled.
std::optional<std::string> SelectDirectory(Dialogs& dialogs, HWND owner, const std::string& preset);

}  // namespace toolkit
