// The real dialogs: the system's common dialogs, message box and beep.
#pragma once

#include <array>

#include "toolkit/dialogs.h"

namespace toolkit {

class Win32Dialogs : public Dialogs {
 public:
  Win32Dialogs();

  int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) override;
  bool WarningOkCancel(HWND owner, const std::string& text) override;
  std::optional<SavedPicture> SavePicture(HWND owner, const SavePictureRequest& request) override;
  std::optional<std::string> SelectFolder(HWND owner, const std::string& preset) override;
  std::optional<std::uint32_t> PickColor(HWND owner, std::uint32_t initial) override;
  void Beep(UINT type) override;

 private:
  // The colour dialog's custom colours, kept for the run.
  std::array<COLORREF, 16> custom_colors_;
};

}  // namespace toolkit
