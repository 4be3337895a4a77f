// The main window's layout: one row per control, in creation order, which
// is also the order in which the controls drawn on the window paint (a
// later one over an earlier one). In each pair of hint labels the white one
// comes first and lies one pixel right of and below the purple one: the
// purple text shows a one-pixel white shadow.
#include <windows.h>

#include "ui/main_window.h"

namespace {

using toolkit::BevelStyle;
using toolkit::ControlDesc;
using toolkit::ControlKind;
using toolkit::OnMouse;
using toolkit::OnNotify;
using toolkit::TextAlign;

constexpr char kHint1[] = "'Please drag and drop \".PDB\" file which wants to carry out check/conversion preservation";
constexpr char kHint2[] = "of the picture on a window. It is added to a list.";

ControlDesc Row(const char* name, ControlKind kind, int l, int t, int w, int h, const char* caption = "") {
  ControlDesc s;
  s.name = name;
  s.kind = kind;
  s.left = l;
  s.top = t;
  s.width = w;
  s.height = h;
  s.caption = caption;
  if (kind == ControlKind::Label) s.auto_size = true;
  return s;
}

ControlDesc Disabled(ControlDesc s) {
  s.enabled = false;
  return s;
}

ControlDesc Click(ControlDesc s, toolkit::NotifyEvent handler) {
  s.on_click = handler;
  return s;
}

ControlDesc Font(ControlDesc s, int height, COLORREF color = toolkit::kDefaultColor) {
  s.font_height = height;
  s.font_color = color;
  return s;
}

ControlDesc Tab(ControlDesc s, int order, const char* parent = nullptr) {
  s.tab_order = order;
  s.parent = parent;
  return s;
}

ControlDesc HintLabel(const char* name, int l, int t, int w, const char* text, COLORREF color) {
  ControlDesc s = Font(Row(name, ControlKind::Label, l, t, w, 13, text), 13, color);
  s.transparent = true;
  s.alignment = TextAlign::Center;
  return s;
}

ControlDesc Centered(ControlDesc s) {
  s.alignment = TextAlign::Center;
  return s;
}

ControlDesc FlatLink(ControlDesc s) {
  s = Font(s, 11, toolkit::kBlue);
  s.flat = true;
  s.hand_cursor = true;
  return s;
}

std::vector<ControlDesc> MakeLayout() {
  std::vector<ControlDesc> rows;
  ControlDesc preview_frame = Disabled(Row("PreviewFrame", ControlKind::Shape, 17, 17, 322, 482));
  preview_frame.brush_clear = true;  // a thin black frame just outside the preview
  ControlDesc list = Click(Tab(Row("FileListBox", ControlKind::ListBox, 347, 17, 329, 170), 0),
                           OnNotify(&MainWindow::FileListBoxClick));
  list.item_height = 12;
  ControlDesc bevel = Row("FrameColorBevel", ControlKind::Bevel, 152, 8, 18, 18);
  bevel.parent = "OptionGroup";
  bevel.bevel = BevelStyle::Lowered;
  ControlDesc swatch = Row("FrameColorShape", ControlKind::Shape, 154, 10, 15, 15);
  swatch.parent = "OptionGroup";
  swatch.brush_color = toolkit::kBlack;
  swatch.pen_clear = true;
  swatch.on_mouse_up = OnMouse(&MainWindow::FrameColorShapeMouseUp);
  ControlDesc combo = Tab(Row("CollectionCombo", ControlKind::ComboBox, 405, 235, 283, 20), 5);
  combo.item_height = 12;

  rows.push_back(Row("Preview", ControlKind::Image, 18, 18, 320, 480));
  rows.push_back(preview_frame);
  rows.push_back(Disabled(Click(Row("SaveOneBtn", ControlKind::SpeedButton, 352, 450, 171, 22, "It saves by BMP..."),
                                OnNotify(&MainWindow::SaveOneBtnClick))));
  rows.push_back(Disabled(Click(Row("SaveAllBtn", ControlKind::SpeedButton, 352, 477, 171, 22, "All are saved by BMP"),
                                OnNotify(&MainWindow::SaveAllBtnClick))));
  rows.push_back(Centered(Row("PreviewLabel", ControlKind::Label, 152, 4, 40, 12, "Preview")));
  rows.push_back(Centered(Row("FileListLabel", ControlKind::Label, 444, 5, 39, 12, "File list")));
  rows.push_back(Disabled(Click(Row("ListClearBtn", ControlKind::SpeedButton, 347, 189, 72, 22, "All Clear..."),
                                OnNotify(&MainWindow::ListClearBtnClick))));
  rows.push_back(Font(Row("OutputFolderLabel", ControlKind::Label, 350, 357, 97, 11, "Current Save Folder:"), 11));
  rows.push_back(Click(Row("OutputFolderButton", ControlKind::SpeedButton, 666, 372, 20, 22, "..."),
                       OnNotify(&MainWindow::OutputFolderButtonClick)));
  rows.push_back(HintLabel("DropHintLine1Shadow", 21, 500, 509, kHint1, toolkit::kWhite));
  rows.push_back(HintLabel("DropHintLine1", 20, 499, 509, kHint1, toolkit::kPurple));
  rows.push_back(Disabled(Click(Row("OneClearBtn", ControlKind::SpeedButton, 423, 189, 64, 22, "Clear"),
                                OnNotify(&MainWindow::OneClearBtnClick))));
  // Its top row lies above the client area and is cut off.
  rows.push_back(Click(Row("AboutButton", ControlKind::SpeedButton, 633, -1, 64, 17, "About..."),
                       OnNotify(&MainWindow::AboutButtonClick)));
  rows.push_back(Font(Row("OptionLabel", ControlKind::Label, 350, 411, 33, 11, "Option:"), 11));
  rows.push_back(Font(Row("CollectLabel", ControlKind::Label, 350, 220, 94, 11, "One-touch collect :"), 11));
  rows.push_back(
      FlatLink(Click(Row("AddCollectListBtn", ControlKind::SpeedButton, 454, 215, 111, 19, "[Add Folder...]"),
                     OnNotify(&MainWindow::AddCollectListBtnClick))));
  rows.push_back(
      Disabled(Click(Row("CollectBtn", ControlKind::SpeedButton, 405, 259, 231, 22, "Collect Folder Contents !"),
                     OnNotify(&MainWindow::CollectBtnClick))));
  rows.push_back(Disabled(FlatLink(
      Click(Row("DeleteCollectListBtn", ControlKind::SpeedButton, 572, 215, 113, 19, "[Delete display Folder...]"),
            OnNotify(&MainWindow::DeleteCollectListBtnClick)))));
  rows.push_back(HintLabel("DropHintLine2Shadow", 24, 511, 262, kHint2, toolkit::kWhite));
  rows.push_back(HintLabel("DropHintLine2", 23, 510, 262, kHint2, toolkit::kPurple));
  rows.push_back(list);
  rows.push_back(Click(Tab(Row("ExitButton", ControlKind::Button, 636, 491, 62, 25, "Exit"), 1),
                       OnNotify(&MainWindow::ExitButtonClick)));
  rows.push_back(Tab(Row("OutputFolderEdit", ControlKind::Edit, 405, 373, 256, 20, "Edit1"), 2));
  rows.push_back(Tab(Row("SaveAfterClearCB", ControlKind::CheckBox, 532, 448, 161, 17, "Clear, when saving."), 3));
  rows.push_back(Tab(Row("OptionGroup", ControlKind::GroupBox, 405, 398, 282, 47), 4));
  rows.push_back(bevel);
  rows.push_back(swatch);
  rows.push_back(
      Font(Tab(Row("SaveOnFrameCB", ControlKind::CheckBox, 4, 10, 97, 17, "Frame attach."), 0, "OptionGroup"), 11));
  rows.push_back(Font(Tab(Row("FrameWithinCB", ControlKind::CheckBox, 95, 9, 46, 17, "Inside"), 1, "OptionGroup"), 11));
  rows.push_back(Font(
      Tab(Row("SaveOnScrOnlyCB", ControlKind::CheckBox, 4, 26, 139, 17, "Confine to screen area"), 2, "OptionGroup"),
      11));
  rows.push_back(combo);
  rows.push_back(Tab(Row("SaveAfterDeleteCB", ControlKind::CheckBox, 532, 465, 162, 17, "Delete 'PDB', when saving."), 6));
  return rows;
}

}  // namespace

const toolkit::FormDesc& MainWindow::WindowLayout() {
  static const toolkit::FormDesc desc = [] {
    toolkit::FormDesc s;
    s.caption = "Pelltrim";
    s.border = toolkit::BorderStyle::Sizeable;
    // The client area of a 708 by 558 window with the classic frame (4-pixel
    // sizing border, 19-pixel caption). A thicker frame makes the window
    // larger and keeps every control in view.
    s.client_width = 700;
    s.client_height = 531;
    s.position = toolkit::FormPosition::ScreenCenter;
    s.font_height = 12;
    return s;
  }();
  return desc;
}

std::span<const toolkit::ControlDesc> MainWindow::Layout() {
  static const std::vector<toolkit::ControlDesc> rows = MakeLayout();
  return rows;
}
