// Controls on the system's own window classes.
#include <windows.h>

#include <vector>

#include "toolkit/controls.h"

namespace toolkit {

// ---- Button ----

DWORD Button::Style() const { return BS_PUSHBUTTON | WS_TABSTOP; }

void Button::Click() {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_CLICK, 0, 0);
}

void Button::Notify(WORD code) {
  if (code == BN_CLICKED) FireClick();
}

Control::CaptionRoom Button::CaptionSpace() const {
  // The text stays inside the raised frame (2 pixels a side) and the focus
  // rectangle's gap (1 more).
  return {UncoveredWidth() - 6, 0};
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

Control::CaptionRoom CheckBox::CaptionSpace() const {
  // The check mark box: 12 pixels at 96 dots an inch, and its frame.
  WindowDc screen(nullptr);
  return {UncoveredWidth(), MulDiv(12, GetDeviceCaps(screen.get(), LOGPIXELSX), 96) + 1};
}

// ---- RadioButton ----

DWORD RadioButton::Style() const { return BS_AUTORADIOBUTTON | (StartsGroup() ? WS_TABSTOP : 0); }

bool RadioButton::StartsGroup() const {
  // The host lists this control already: the one before it decides.
  const std::vector<Control*>& siblings = Host()->Children();
  for (std::size_t i = 1; i < siblings.size(); ++i)
    if (siblings[i] == this) return siblings[i - 1]->Kind() != ControlKind::RadioButton;
  return true;
}

// ---- ItemList ----

int ItemList::ItemCount() const {
  return Handle() ? static_cast<int>(SendMessageA(Handle(), messages_.count, 0, 0)) : 0;
}

std::string ItemList::Item(int index) const {
  const LRESULT n = SendMessageA(Handle(), messages_.text_length, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};  // LB_ERR, CB_ERR: no such item
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  const LRESULT got =
      SendMessageA(Handle(), messages_.text, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return s;
}

std::vector<std::string> ItemList::Items() const {
  std::vector<std::string> out;
  for (int i = 0, n = ItemCount(); i < n; ++i) out.push_back(Item(i));
  return out;
}

int ItemList::AddItem(const std::string& text) {
  return static_cast<int>(SendMessageA(Handle(), messages_.add, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ItemList::DeleteItem(int index) { SendMessageA(Handle(), messages_.remove, static_cast<WPARAM>(index), 0); }

void ItemList::ClearItems() { SendMessageA(Handle(), messages_.reset, 0, 0); }

int ItemList::ItemIndex() const {
  return Handle() ? static_cast<int>(SendMessageA(Handle(), messages_.get_selection, 0, 0)) : -1;
}

void ItemList::SetItemIndex(int index) {
  SendMessageA(Handle(), messages_.set_selection, static_cast<WPARAM>(index), 0);
}

int ItemList::ItemHeight() const { return static_cast<int>(SendMessageA(Handle(), messages_.item_height, 0, 0)); }

ItemList::Filling::Filling(ItemList& list) : list_(list) {
  if (list_.Handle()) SendMessageA(list_.Handle(), WM_SETREDRAW, FALSE, 0);
}

ItemList::Filling::~Filling() {
  if (!list_.Handle()) return;
  SendMessageA(list_.Handle(), WM_SETREDRAW, TRUE, 0);
  RedrawWindow(list_.Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void ItemList::Notify(WORD code) {
  if (code == messages_.selection_changed) FireClick();
}

// ---- ListBox ----

namespace {
constexpr ItemList::Messages kListBoxMessages{LB_GETCOUNT,  LB_GETTEXTLEN, LB_GETTEXT,       LB_ADDSTRING,
                                              LB_DELETESTRING, LB_RESETCONTENT, LB_GETCURSEL, LB_SETCURSEL,
                                              LB_GETITEMHEIGHT, LBN_SELCHANGE};
}

ListBox::ListBox(Form* owner) : ItemList(owner, kKind, kListBoxMessages) {}

DWORD ListBox::Style() const { return LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP; }

void ListBox::AfterCreate() {
  // After the font: WM_SETFONT sets the item height from the font.
  if (Desc() && Desc()->item_height > 0) SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, Desc()->item_height);
}

// ---- ComboBox ----

namespace {
constexpr ItemList::Messages kComboBoxMessages{CB_GETCOUNT,  CB_GETLBTEXTLEN, CB_GETLBTEXT,     CB_ADDSTRING,
                                               CB_DELETESTRING, CB_RESETCONTENT, CB_GETCURSEL, CB_SETCURSEL,
                                               CB_GETITEMHEIGHT, CBN_SELCHANGE};
constexpr int kDropDownItems = 8;  // entries the open list shows before it scrolls
}  // namespace

ComboBox::ComboBox(Form* owner) : ItemList(owner, kKind, kComboBoxMessages) {}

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

// ---- Edit ----

DWORD Edit::Style() const { return ES_AUTOHSCROLL | WS_TABSTOP; }

}  // namespace toolkit
