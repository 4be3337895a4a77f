// The main window's layout: one row per control, in creation order, which
// is also the order in which the controls drawn on the window paint (a
// later one over an earlier one). In each pair of hint labels the white one
// comes first and lies one pixel right of and below the purple one: the
// purple text shows a one-pixel white shadow.
#include <windows.h>

#include "ui/main_window.h"

namespace {

using toolkit::BevelStyle;
using toolkit::ControlKind;
using toolkit::ControlSpec;
using toolkit::OnMouse;
using toolkit::OnNotify;
using toolkit::TextAlign;

constexpr char kHint1[] = "'Please drag and drop \".PDB\" file which wants to carry out check/conversion preservation";
constexpr char kHint2[] = "of the picture on a window. It is added to a list.";

ControlSpec Row(const char* name, ControlKind kind, int l, int t, int w, int h, const char* caption = "") {
  ControlSpec s;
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

ControlSpec Disabled(ControlSpec s) {
  s.enabled = false;
  return s;
}

ControlSpec Click(ControlSpec s, toolkit::NotifyEvent handler) {
  s.on_click = handler;
  return s;
}

ControlSpec Font(ControlSpec s, int height, COLORREF color = toolkit::kDefaultColor) {
  s.font_height = height;
  s.font_color = color;
  return s;
}

ControlSpec Tab(ControlSpec s, int order, const char* parent = nullptr) {
  s.tab_order = order;
  s.parent = parent;
  return s;
}

ControlSpec HintLabel(const char* name, int l, int t, int w, const char* text, COLORREF color) {
  ControlSpec s = Font(Row(name, ControlKind::Label, l, t, w, 13, text), 13, color);
  s.transparent = true;
  s.alignment = TextAlign::Center;
  return s;
}

ControlSpec Centered(ControlSpec s) {
  s.alignment = TextAlign::Center;
  return s;
}

ControlSpec FlatLink(ControlSpec s) {
  s = Font(s, 11, toolkit::kBlue);
  s.flat = true;
  s.hand_cursor = true;
  return s;
}

std::vector<ControlSpec> MakeLayout() {
  std::vector<ControlSpec> rows;
  ControlSpec shape1 = Disabled(Row("Shape1", ControlKind::Shape, 17, 17, 322, 482));
  shape1.brush_clear = true;  // a thin black frame just outside the preview
  ControlSpec list = Click(Tab(Row("ListBox1", ControlKind::ListBox, 347, 17, 329, 170), 0),
                           OnNotify(&TForm1::ListBox1Click));
  list.item_height = 12;
  ControlSpec bevel = Row("Bevel1", ControlKind::Bevel, 152, 8, 18, 18);
  bevel.parent = "GroupBox1";
  bevel.bevel = BevelStyle::Lowered;
  ControlSpec swatch = Row("FrameColorShape", ControlKind::Shape, 154, 10, 15, 15);
  swatch.parent = "GroupBox1";
  swatch.brush_color = toolkit::kBlack;
  swatch.pen_clear = true;
  swatch.on_mouse_up = OnMouse(&TForm1::FrameColorShapeMouseUp);
  ControlSpec combo = Tab(Row("ComboBox1", ControlKind::ComboBox, 405, 235, 283, 20), 5);
  combo.item_height = 12;

  rows.push_back(Row("Image1", ControlKind::Image, 18, 18, 320, 480));
  rows.push_back(shape1);
  rows.push_back(Disabled(Click(Row("SaveOneBtn", ControlKind::SpeedButton, 352, 450, 171, 22, "It saves by BMP..."),
                                OnNotify(&TForm1::SaveOneBtnClick))));
  rows.push_back(Disabled(Click(Row("SaveAllBtn", ControlKind::SpeedButton, 352, 477, 171, 22, "All are saved by BMP"),
                                OnNotify(&TForm1::SaveAllBtnClick))));
  rows.push_back(Centered(Row("Label1", ControlKind::Label, 152, 4, 40, 12, "Preview")));
  rows.push_back(Centered(Row("Label2", ControlKind::Label, 444, 5, 39, 12, "File list")));
  rows.push_back(Disabled(Click(Row("ListClearBtn", ControlKind::SpeedButton, 347, 189, 72, 22, "All Clear..."),
                                OnNotify(&TForm1::ListClearBtnClick))));
  rows.push_back(Font(Row("Label3", ControlKind::Label, 350, 357, 97, 11, "Current Save Folder:"), 11));
  rows.push_back(Click(Row("SpeedButton4", ControlKind::SpeedButton, 666, 372, 20, 22, "..."),
                       OnNotify(&TForm1::SpeedButton4Click)));
  rows.push_back(HintLabel("Label4", 21, 500, 509, kHint1, toolkit::kWhite));
  rows.push_back(HintLabel("Label5", 20, 499, 509, kHint1, toolkit::kPurple));
  rows.push_back(Disabled(Click(Row("OneClearBtn", ControlKind::SpeedButton, 423, 189, 64, 22, "Clear"),
                                OnNotify(&TForm1::OneClearBtnClick))));
  // Its top row lies above the client area and is cut off.
  rows.push_back(Click(Row("SpeedButton1", ControlKind::SpeedButton, 633, -1, 64, 17, "About..."),
                       OnNotify(&TForm1::SpeedButton1Click)));
  rows.push_back(Font(Row("Label6", ControlKind::Label, 350, 411, 33, 11, "Option:"), 11));
  rows.push_back(Font(Row("Label7", ControlKind::Label, 350, 220, 94, 11, "One-touch collect :"), 11));
  rows.push_back(FlatLink(Click(Row("AddCollectListBtn", ControlKind::SpeedButton, 454, 215, 111, 19, "[Add Folder...]"),
                                OnNotify(&TForm1::AddCollectListBtnClick))));
  rows.push_back(Disabled(Click(Row("CollectBtn", ControlKind::SpeedButton, 405, 259, 231, 22, "Collect Folder Contents !"),
                                OnNotify(&TForm1::CollectBtnClick))));
  rows.push_back(Disabled(FlatLink(Click(
      Row("DeleteCollectListBtn", ControlKind::SpeedButton, 572, 215, 113, 19, "[Delete display Folder...]"),
      OnNotify(&TForm1::DeleteCollectListBtnClick)))));
  rows.push_back(HintLabel("Label8", 24, 511, 262, kHint2, toolkit::kWhite));
  rows.push_back(HintLabel("Label9", 23, 510, 262, kHint2, toolkit::kPurple));
  rows.push_back(list);
  rows.push_back(Click(Tab(Row("Button1", ControlKind::Button, 636, 491, 62, 25, "Exit"), 1),
                       OnNotify(&TForm1::Button1Click)));
  rows.push_back(Tab(Row("Edit1", ControlKind::Edit, 405, 373, 256, 20, "Edit1"), 2));
  rows.push_back(Tab(Row("SaveAfterClearCB", ControlKind::CheckBox, 532, 448, 161, 17, "Clear, when saving."), 3));
  rows.push_back(Tab(Row("GroupBox1", ControlKind::GroupBox, 405, 398, 282, 47), 4));
  rows.push_back(bevel);
  rows.push_back(swatch);
  rows.push_back(Font(Tab(Row("SaveOnFrameCB", ControlKind::CheckBox, 4, 10, 97, 17, "Frame attach."), 0, "GroupBox1"), 11));
  rows.push_back(Font(Tab(Row("FrameWithinCB", ControlKind::CheckBox, 95, 9, 46, 17, "Inside"), 1, "GroupBox1"), 11));
  rows.push_back(
      Font(Tab(Row("SaveOnScrOnlyCB", ControlKind::CheckBox, 4, 26, 139, 17, "Confine to screen area"), 2, "GroupBox1"), 11));
  rows.push_back(combo);
  rows.push_back(Tab(Row("SaveAfterDeleteCB", ControlKind::CheckBox, 532, 465, 162, 17, "Delete 'PDB', when saving."), 6));
  return rows;
}

}  // namespace

const toolkit::FormSpec& TForm1::WindowLayout() {
  static const toolkit::FormSpec desc = [] {
    toolkit::FormSpec s;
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

std::span<const toolkit::ControlSpec> TForm1::Layout() {
  static const std::vector<toolkit::ControlSpec> rows = MakeLayout();
  return rows;
}
