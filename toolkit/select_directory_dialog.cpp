#include "toolkit/select_directory_dialog.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "text/path_rules.h"
#include "toolkit/application.h"
#include "toolkit/folder_tree.h"
#include "toolkit/fonts.h"
#include "toolkit/win_handles.h"

namespace toolkit {

namespace {

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 306;
constexpr int kIndent = 12;  // pixels per level of the folder list
constexpr int kNoId = -1;    // the labels: the dialog manager never asks for them
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

std::string TextOf(HWND hwnd) {
  const int n = GetWindowTextLengthA(hwnd);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  const int got = GetWindowTextA(hwnd, s.data(), static_cast<int>(s.size()));
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

// An empty dialog (the controls are made at WM_INITDIALOG, in pixels, in
// the window's font); DialogBoxIndirect wants it DWORD-aligned, which the
// vector's storage is.
std::vector<WORD> EmptyTemplate() {
  DLGTEMPLATE head{};
  head.style = kDialogStyle;
  std::vector<WORD> words(sizeof head / sizeof(WORD) + 2, 0);  // then no menu, the standard class
  std::memcpy(words.data(), &head, sizeof head);
  wchar_t title[64] = L"";
  MultiByteToWideChar(CP_ACP, 0, kSelectDirectoryTitle, -1, title, 64);
  for (const wchar_t* c = title;; ++c) {
    words.push_back(static_cast<WORD>(*c));
    if (!*c) break;
  }
  return words;
}

class SelectDirectoryDialog {
 public:
  explicit SelectDirectoryDialog(const std::string& preset) : preset_(preset) {}

  std::optional<std::string> Run(HWND owner) {
    const std::vector<WORD> dialog = EmptyTemplate();
    const INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()),
                                owner, &SelectDirectoryDialog::Procedure, reinterpret_cast<LPARAM>(this));
    if (result != IDOK) return std::nullopt;
    return chosen_;
  }

 private:
  static INT_PTR CALLBACK Procedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) SetWindowLongPtrA(dlg, DWLP_USER, lp);
    auto* self = reinterpret_cast<SelectDirectoryDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!self) return FALSE;
    INT_PTR handled = FALSE;
    Guarded([&] { handled = self->Message(dlg, msg, wp, lp); });
    return handled;
  }

  INT_PTR Message(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_INITDIALOG:
        Init(dlg);
        return FALSE;  // the focus is set
      case WM_COMMAND:
        return Command(LOWORD(wp), HIWORD(wp));
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = static_cast<UINT>(item_height_);
        return TRUE;
      case WM_DRAWITEM:
        DrawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    }
    return FALSE;
  }

  HWND Make(const char* cls, const char* text, DWORD style, DWORD ex_style, int id, int l, int t, int w, int h) {
    HWND hwnd = CreateWindowExA(ex_style, cls, text, style | WS_CHILD | WS_VISIBLE, l, t, w, h, dlg_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return hwnd;
  }

  // The controls in tab order, each label before the control it names (its
  // mnemonic moves to that control).
  void MakeControls() {
    Make("STATIC", "Folder &name:", SS_LEFT, 0, kNoId, 10, 10, 360, 14);
    name_ = Make("EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, kFolderNameId, 10, 26, 360,
                 22);
    Make("STATIC", "&Folders:", SS_LEFT, 0, kNoId, 10, 58, 250, 14);
    list_ = Make("LISTBOX", "",
                 LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP |
                     WS_GROUP,
                 WS_EX_CLIENTEDGE, kFolderListId, 10, 74, 250, 176);
    Make("STATIC", "&Drives:", SS_LEFT, 0, kNoId, 10, 258, 250, 14);
    drives_list_ = Make("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, kDriveListId,
                        10, 274, 250, 220);
    Make("BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, IDOK, 276, 74, 94, 26);
    Make("BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, IDCANCEL, 276, 106, 94, 26);
  }

  void Init(HWND dlg) {
    dlg_ = dlg;
    font_ = UiFont(12);
    {
      WindowDc screen(nullptr);
      SelectScope use(screen.get(), font_);
      TEXTMETRICA metrics{};
      GetTextMetricsA(screen.get(), &metrics);
      item_height_ = metrics.tmHeight + 2;
    }
    SetWindowTextA(dlg, kSelectDirectoryTitle);
    Place();
    MakeControls();
    drives_ = DriveRoots();
    for (const std::string& root : drives_) SendMessageA(drives_list_, CB_ADDSTRING, 0, Lparam(root.substr(0, 2)));

    // A preset that is no full path is taken from the current folder, as
    // the system takes it; one that does not exist opens its nearest parent.
    char full[MAX_PATH * 2] = "";
    const DWORD n = preset_.empty() ? 0 : GetFullPathNameA(preset_.c_str(), sizeof full, full, nullptr);
    std::string field = n > 0 && n < sizeof full ? std::string(full, n) : std::string();
    std::string open = NearestFolder(field);
    if (open.empty()) {
      const DWORD m = GetCurrentDirectoryA(sizeof full, full);
      open = m > 0 && m < sizeof full ? std::string(full, m) : std::string("C:\\");
    }
    if (field.empty()) field = open;
    Open(open);
    SetWindowTextA(name_, field.c_str());
    SetFocus(name_);
    SendMessageA(name_, EM_SETSEL, 0, -1);
  }

  static LPARAM Lparam(const std::string& s) { return reinterpret_cast<LPARAM>(s.c_str()); }

  // The client area's size, centred over the owner (over the screen without one).
  void Place() {
    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(dlg_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dlg_, GWL_EXSTYLE)));
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (HWND owner = GetWindow(dlg_, GW_OWNER)) GetWindowRect(owner, &around);
    SetWindowPos(dlg_, nullptr, around.left + (around.right - around.left - w) / 2,
                 around.top + (around.bottom - around.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Lists folder's way down and its sub-folders, and selects its drive.
  void Open(const std::string& folder) {
    tree_ = ListFolderTree(folder);
    open_ = tree_.rows[tree_.open].path;
    SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < tree_.rows.size(); ++i) {
      const LRESULT at = SendMessageA(list_, LB_ADDSTRING, 0, Lparam(tree_.rows[i].name));
      if (at >= 0) SendMessageA(list_, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    SendMessageA(list_, LB_SETCURSEL, tree_.open, 0);
    SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
    int drive = -1;
    for (std::size_t i = 0; i < drives_.size(); ++i)
      if (open_.size() >= 2 && open_[1] == ':' && text::FoldAscii(open_[0]) == drives_[i][0])
        drive = static_cast<int>(i);
    SendMessageA(drives_list_, CB_SETCURSEL, static_cast<WPARAM>(drive), 0);
  }

  // The row the list has selected, or nullptr.
  const FolderRow* SelectedRow() const {
    const LRESULT at = SendMessageA(list_, LB_GETCURSEL, 0, 0);
    if (at < 0) return nullptr;
    const auto row = static_cast<std::size_t>(SendMessageA(list_, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return row < tree_.rows.size() ? &tree_.rows[row] : nullptr;
  }

  INT_PTR Command(int id, WORD code) {
    if (id == IDOK) {
      // Enter in the folder list opens the folder selected there.
      const FolderRow* row = GetFocus() == list_ ? SelectedRow() : nullptr;
      if (row && row->path != open_) {
        OpenAndName(row->path);
      } else {
        Confirm();
      }
    } else if (id == IDCANCEL) {
      EndDialog(dlg_, IDCANCEL);
    } else if (id == kFolderListId && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
      if (const FolderRow* row = SelectedRow()) {
        const std::string path = row->path;  // Open replaces the rows
        if (code == LBN_DBLCLK) Open(path);
        SetWindowTextA(name_, path.c_str());
      }
    } else if (id == kDriveListId && code == CBN_SELCHANGE) {
      const LRESULT at = SendMessageA(drives_list_, CB_GETCURSEL, 0, 0);
      if (at >= 0 && static_cast<std::size_t>(at) < drives_.size()) OpenAndName(drives_[static_cast<std::size_t>(at)]);
    } else {
      return FALSE;
    }
    return TRUE;
  }

  void OpenAndName(const std::string& folder) {
    const std::string path = folder;  // it may be a row's, which Open replaces
    Open(path);
    SetWindowTextA(name_, open_.c_str());
  }

  // The field's folder is the answer: at once when it exists; after a Yes
  // when it does not. A file of that name, or No, keeps the dialog open.
  void Confirm() {
    const std::string typed = TextOf(name_);
    // An empty name is answered as it is: creating it fails, which the
    // caller reports.
    const std::string folder = typed.empty() ? typed : text::ResolveFolder(typed, open_, text::SystemLeadByte());
    const DWORD attributes = folder.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesA(folder.c_str());
    bool take = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (attributes != INVALID_FILE_ATTRIBUTES && !take) {
      const std::string message = "\"" + folder + "\" is a file, not a folder.";
      MessageBoxA(dlg_, message.c_str(), kSelectDirectoryTitle, MB_OK | MB_ICONWARNING);
    } else if (!take) {
      const std::string question = "The folder \"" + folder + "\" does not exist.\nDo you want to create it?";
      take = MessageBoxA(dlg_, question.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (take) {
      chosen_ = folder;
      EndDialog(dlg_, IDOK);
      return;
    }
    SetFocus(name_);
    SendMessageA(name_, EM_SETSEL, 0, -1);
  }

  // A row indented by its depth; the open folder and the way to it are the
  // rows not deeper than it.
  void DrawRow(const DRAWITEMSTRUCT& d) const {
    if (d.itemID == static_cast<UINT>(-1) || d.itemData >= tree_.rows.size()) {
      if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
      return;
    }
    const FolderRow& row = tree_.rows[d.itemData];
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SelectScope use(d.hDC, font_);
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = d.rcItem;
    text.left += 2 + row.depth * kIndent;
    DrawTextA(d.hDC, row.name.c_str(), static_cast<int>(row.name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
  }

  std::string preset_;
  std::string chosen_;
  std::string open_;  // the folder whose sub-folders the list shows
  FolderTree tree_;
  std::vector<std::string> drives_;
  HWND dlg_ = nullptr;
  HWND name_ = nullptr;
  HWND list_ = nullptr;
  HWND drives_list_ = nullptr;
  HFONT font_ = nullptr;
  int item_height_ = 16;
};

}  // namespace

std::optional<std::string> ShowSelectDirectoryDialog(HWND owner, const std::string& preset) {
  SelectDirectoryDialog dialog(preset);
  return dialog.Run(owner);
}

}  // namespace toolkit
