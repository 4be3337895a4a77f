#include "toolkit/win32_dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "toolkit/select_directory_dialog.h"

namespace toolkit {

namespace {

std::wstring Widen(const std::string& s, UINT code_page) {
  // MultiByteToWideChar fails on a length of 0, so empty input is settled here.
  if (s.empty()) return {};
  int n = MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Back to the ANSI code page; nothing when a character has no ANSI form
// (a path of such characters would name another file).
std::optional<std::string> ToAnsi(const std::wstring& w) {
  // A length of 0 would make WideCharToMultiByte return 0, which reads as failure below, while an
  // empty name is a valid result.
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
  // "Text|*.txt" becomes Text NUL *.txt NUL NUL: the first NUL added here ends the last pattern,
  // the second ends the list.
  w.push_back(L'\0');
  w.push_back(L'\0');
  return w;
}

// The extension of each file type's first pattern ("*.png" gives "png"),
// by type number counted from 1; empty for a pattern without one.
std::vector<std::wstring> TypeExtensions(const std::wstring& pairs) {
  std::vector<std::wstring> out{std::wstring()};
  const wchar_t* p = pairs.c_str();
  for (bool pattern = false; *p; p += std::wcslen(p) + 1, pattern = !pattern) {
    if (!pattern) continue;
    std::wstring first(p);
    first = first.substr(0, first.find(L';'));
    const std::size_t dot = first.rfind(L'.');
    out.push_back(dot == std::wstring::npos || first.find_first_of(L"*?", dot) != std::wstring::npos
                      ? std::wstring()
                      : first.substr(dot + 1));
  }
  return out;
}

bool AllUpper(const std::wstring& s) {
  return std::none_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
}

// Extensions are compared with ASCII letters folded.
bool SameFolded(const std::wstring& a, const std::wstring& b) {
  const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

// A new file type takes the name along: a name that ends in one of the
// types' extensions gets the new type's (in capitals where the old one
// was), so that the name says what will be written; other names stay.
void FollowType(HWND dialog, const std::vector<std::wstring>& extensions, DWORD index) {
  if (index >= extensions.size() || extensions[index].empty()) return;
  const std::wstring& ext = extensions[index];
  SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext.c_str()));
  // What the name field holds now, as the dialog reads it.
  std::vector<wchar_t> typed(32768, L'\0');
  if (SendMessageW(dialog, CDM_GETSPEC, static_cast<WPARAM>(typed.size()),
                   reinterpret_cast<LPARAM>(typed.data())) <= 0)
    return;
  std::wstring name = typed.data();
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || name.find_first_of(L"\\/:", dot) != std::wstring::npos) return;
  const std::wstring old = name.substr(dot + 1);
  if (std::none_of(extensions.begin(), extensions.end(),
                   [&](const std::wstring& e) { return !e.empty() && SameFolded(e, old); }))
    return;
  std::wstring renamed = ext;
  for (wchar_t& c : renamed)
    if (AllUpper(old) && c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  name = name.substr(0, dot + 1) + renamed;
  // The name field is a combo box's edit in newer dialogs, an edit in older ones.
  const int field = GetDlgItem(dialog, cmb13) ? cmb13 : edt1;
  SendMessageW(dialog, CDM_SETCONTROLTEXT, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(name.c_str()));
}

UINT_PTR CALLBACK SaveHook(HWND hook, UINT msg, WPARAM /*wp*/, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(lp)->lCustData);
    return 0;
  }
  if (msg != WM_NOTIFY) return 0;
  const auto* note = reinterpret_cast<const OFNOTIFYW*>(lp);
  if (note->hdr.code != CDN_TYPECHANGE) return 0;
  const auto* extensions = reinterpret_cast<const std::vector<std::wstring>*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
  if (extensions) FollowType(GetParent(hook), *extensions, note->lpOFN->nFilterIndex);
  return 0;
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
  const std::vector<std::wstring> extensions = TypeExtensions(filter);
  ofn.lpfnHook = SaveHook;
  ofn.lCustData = reinterpret_cast<LPARAM>(&extensions);
  // No question before an existing file is replaced; the current folder
  // stays; the hook renames the name's extension with the file type.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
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
  // Keeps the three colour bytes only: 0xFF0000FF goes in as 0x000000FF.
  cc.rgbResult = initial & 0x00FFFFFFu;
  cc.lpCustColors = custom.data();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (!ChooseColorW(&cc)) return std::nullopt;
  custom_colors_ = custom;
  return static_cast<std::uint32_t>(cc.rgbResult & 0x00FFFFFFu);
}

void Win32Dialogs::Beep(UINT type) { MessageBeep(type); }

}  // namespace toolkit
