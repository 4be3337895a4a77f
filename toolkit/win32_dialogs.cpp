#include "toolkit/win32_dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "toolkit/select_directory_dialog.h"

namespace toolkit {

namespace {

std::wstring Widen(const std::string& s, UINT code_page) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Back to the ANSI code page; nothing when a character has no ANSI form
// (a path of such characters would name another file).
std::optional<std::string> ToAnsi(const std::wstring& w) {
  if (w.empty()) return std::string();
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return std::nullopt;
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// "name|pattern|name|pattern" (UTF-8) as the NUL-separated, double-NUL
// terminated pairs of the file dialogs, in UTF-16 so that the Japanese
// text shows whatever the ANSI code page.
std::wstring FilterPairs(const std::string& filter) {
  std::wstring w = Widen(filter, CP_UTF8);
  for (wchar_t& c : w)
    if (c == L'|') c = L'\0';
  w.push_back(L'\0');
  w.push_back(L'\0');
  return w;
}

}  // namespace

Win32Dialogs::Win32Dialogs() { custom_colors_.fill(RGB(255, 255, 255)); }

int Win32Dialogs::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                                 UINT flags) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

bool Win32Dialogs::WarningOkCancel(HWND owner, const std::string& text) {
  return MessageBoxA(owner, text.c_str(), "Warning", MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

std::optional<SavedPicture> Win32Dialogs::SavePicture(HWND owner, const SavePictureRequest& request) {
  std::wstring filter = FilterPairs(request.filter);
  std::wstring folder = Widen(request.initial_folder, CP_ACP);
  std::wstring ext = Widen(request.default_ext, CP_ACP);
  std::vector<wchar_t> file(32768, L'\0');
  std::wstring name = Widen(request.file_name, CP_ACP);
  name.copy(file.data(), std::min(name.size(), file.size() - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(request.filter_index);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // No question before an existing file is replaced; the current folder stays.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return std::nullopt;
  std::optional<std::string> path = ToAnsi(file.data());
  if (!path) return std::nullopt;
  return SavedPicture{std::move(*path), static_cast<int>(ofn.nFilterIndex)};
}

std::optional<std::string> Win32Dialogs::SelectFolder(HWND owner, const std::string& preset) {
  return ShowSelectDirectoryDialog(owner, preset);
}

std::optional<std::uint32_t> Win32Dialogs::PickColor(HWND owner, std::uint32_t initial) {
  // Custom colours change only when the dialog is confirmed.
  std::array<COLORREF, 16> custom = custom_colors_;
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = initial & 0x00FFFFFFu;
  cc.lpCustColors = custom.data();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (!ChooseColorW(&cc)) return std::nullopt;
  custom_colors_ = custom;
  return static_cast<std::uint32_t>(cc.rgbResult & 0x00FFFFFFu);
}

void Win32Dialogs::Beep(UINT type) { MessageBeep(type); }

}  // namespace toolkit
