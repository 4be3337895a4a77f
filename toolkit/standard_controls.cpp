// Controls on the system's own window classes.
#include <windows.h>

#include "toolkit/controls.h"

namespace toolkit {

namespace {
std::string ItemText(HWND hwnd, UINT len_msg, UINT text_msg, int index) {
  LRESULT n = SendMessageA(hwnd, len_msg, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  LRESULT got = SendMessageA(hwnd, text_msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return s;
}
}  // namespace

// ---- Button ----

DWORD Button::Style() const { return BS_PUSHBUTTON | WS_TABSTOP; }

void Button::Click() {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_CLICK, 0, 0);
}

void Button::Notify(WORD code) {
  if (code == BN_CLICKED) FireClick();
}

// ---- CheckBox ----

DWORD CheckBox::Style() const { return BS_AUTOCHECKBOX | WS_TABSTOP; }

bool CheckBox::Checked() const { return Handle() && SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::Click() {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_CLICK, 0, 0);
}

void CheckBox::Notify(WORD code) {
  if (code == BN_CLICKED) FireClick();
}

// ---- ListBox ----

DWORD ListBox::Style() const { return LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP; }

void ListBox::AfterCreate() {
  // After the font: WM_SETFONT sets the item height from the font.
  if (Desc() && Desc()->item_height > 0) SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, Desc()->item_height);
}

int ListBox::ItemCount() const { return Handle() ? static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0)) : 0; }

std::string ListBox::Item(int index) const { return ItemText(Handle(), LB_GETTEXTLEN, LB_GETTEXT, index); }

std::vector<std::string> ListBox::Items() const {
  std::vector<std::string> out;
  for (int i = 0, n = ItemCount(); i < n; ++i) out.push_back(Item(i));
  return out;
}

int ListBox::AddItem(const std::string& text) {
  return static_cast<int>(SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ListBox::DeleteItem(int index) { SendMessageA(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0); }

void ListBox::ClearItems() { SendMessageA(Handle(), LB_RESETCONTENT, 0, 0); }

int ListBox::ItemIndex() const { return Handle() ? static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)) : -1; }

void ListBox::SetItemIndex(int index) { SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int ListBox::ItemHeight() const { return static_cast<int>(SendMessageA(Handle(), LB_GETITEMHEIGHT, 0, 0)); }

void ListBox::Notify(WORD code) {
  if (code == LBN_SELCHANGE) FireClick();
}

// ---- ComboBox ----

namespace {
constexpr int kDropDownItems = 8;  // entries the open list shows before it scrolls
}

DWORD ComboBox::Style() const { return CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP; }

void ComboBox::AfterCreate() {
  HWND hwnd = Handle();
  const int item_height = Desc() && Desc()->item_height > 0 ? Desc()->item_height : 0;
  if (item_height > 0) {
    SendMessageA(hwnd, CB_SETITEMHEIGHT, 0, item_height);
    // Some systems apply that to owner-drawn lists only: set the list's own too.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(hwnd, &info) && info.hwndList) SendMessageA(info.hwndList, LB_SETITEMHEIGHT, 0, item_height);
  }
  // The window's height sets how far the open list reaches. Sized first:
  // resizing may reset the selection field's height (set below).
  const int list_items = item_height > 0 ? item_height : 12;
  SetWindowPos(hwnd, nullptr, 0, 0, Width(), Height() + kDropDownItems * list_items + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The closed box is as high as its selection field makes it. Systems
  // differ in what they add to the field's height, so the field is set,
  // measured and corrected until the box has the layout's height.
  auto closed_height = [&] {
    RECT r;
    GetWindowRect(hwnd, &r);
    return static_cast<int>(r.bottom - r.top);
  };
  int field = static_cast<int>(SendMessageA(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 4 && closed_height() != Height(); ++attempt) {
    field += Height() - closed_height();
    if (field <= 0) break;
    SendMessageA(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

int ComboBox::ItemCount() const { return Handle() ? static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)) : 0; }

std::string ComboBox::Item(int index) const { return ItemText(Handle(), CB_GETLBTEXTLEN, CB_GETLBTEXT, index); }

std::vector<std::string> ComboBox::Items() const {
  std::vector<std::string> out;
  for (int i = 0, n = ItemCount(); i < n; ++i) out.push_back(Item(i));
  return out;
}

int ComboBox::AddItem(const std::string& text) {
  return static_cast<int>(SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ComboBox::DeleteItem(int index) { SendMessageA(Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0); }

void ComboBox::ClearItems() { SendMessageA(Handle(), CB_RESETCONTENT, 0, 0); }

int ComboBox::ItemIndex() const { return Handle() ? static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)) : -1; }

void ComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int ComboBox::ItemHeight() const { return static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0)); }

bool ComboBox::DroppedDown() const { return SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }

void ComboBox::Notify(WORD code) {
  if (code == CBN_SELCHANGE) FireClick();
}

// ---- Edit ----

DWORD Edit::Style() const { return ES_AUTOHSCROLL | WS_TABSTOP; }

}  // namespace toolkit
