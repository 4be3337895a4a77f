// The main window's layout: one row per control, the window's only list of
// them. A row gives the control's ID, and its place in the table gives its
// creation order, which is also the order in which the controls drawn on
// the window paint (a later one over an earlier one) and the tab order of
// the focusable ones among their host's. In each pair of hint labels the
// white one comes first and lies one pixel right of and below the purple
// one: the purple text shows a one-pixel white shadow.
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

ControlDesc Row(const char* name, int id, ControlKind kind, int l, int t, int w, int h, const char* caption = "") {
  ControlDesc s;
  s.name = name;
  s.id = id;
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

ControlDesc In(const char* parent, ControlDesc s) {
  s.parent = parent;
  return s;
}

ControlDesc ItemHeight(ControlDesc s, int height) {
  s.item_height = height;
  return s;
}

ControlDesc HintLabel(const char* name, int id, int l, int t, int w, const char* text, COLORREF color) {
  ControlDesc s = Font(Row(name, id, ControlKind::Label, l, t, w, 13, text), 13, color);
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

// A thin black frame just outside the preview.
ControlDesc FrameLine(ControlDesc s) {
  s.brush_clear = true;
  return s;
}

ControlDesc Swatch(ControlDesc s) {
  s.brush_color = toolkit::kBlack;
  s.pen_clear = true;
  s.on_mouse_up = OnMouse(&MainWindow::FrameColorShapeMouseUp);
  return s;
}

ControlDesc Lowered(ControlDesc s) {
  s.bevel = BevelStyle::Lowered;
  return s;
}

// The IDs were given once and stay what they are; none is 1 or 2, which the
// dialog manager sends for Enter and Escape.
std::vector<ControlDesc> MakeLayout() {
  using K = ControlKind;
  return {
      Row("Preview", 100, K::Image, 18, 18, 320, 480),
      FrameLine(Disabled(Row("PreviewFrame", 101, K::Shape, 17, 17, 322, 482))),
      Disabled(Click(Row("SaveOneBtn", 103, K::SpeedButton, 352, 450, 171, 22, "It saves by BMP..."),
                     OnNotify(&MainWindow::SaveOneBtnClick))),
      Disabled(Click(Row("SaveAllBtn", 104, K::SpeedButton, 352, 477, 171, 22, "All are saved by BMP"),
                     OnNotify(&MainWindow::SaveAllBtnClick))),
      Centered(Row("PreviewLabel", 105, K::Label, 152, 4, 40, 12, "Preview")),
      Centered(Row("FileListLabel", 106, K::Label, 444, 5, 39, 12, "File list")),
      Disabled(Click(Row("ListClearBtn", 108, K::SpeedButton, 347, 189, 72, 22, "All Clear..."),
                     OnNotify(&MainWindow::ListClearBtnClick))),
      Font(Row("OutputFolderLabel", 110, K::Label, 350, 357, 97, 11, "Current Save Folder:"), 11),
      Click(Row("OutputFolderButton", 111, K::SpeedButton, 666, 372, 20, 22, "..."),
            OnNotify(&MainWindow::OutputFolderButtonClick)),
      HintLabel("DropHintLine1Shadow", 112, 21, 500, 509, kHint1, toolkit::kWhite),
      HintLabel("DropHintLine1", 113, 20, 499, 509, kHint1, toolkit::kPurple),
      Disabled(Click(Row("OneClearBtn", 115, K::SpeedButton, 423, 189, 64, 22, "Clear"),
                     OnNotify(&MainWindow::OneClearBtnClick))),
      // Its top row lies above the client area and is cut off.
      Click(Row("AboutButton", 116, K::SpeedButton, 633, -1, 64, 17, "About..."),
            OnNotify(&MainWindow::AboutButtonClick)),
      Font(Row("OptionLabel", 117, K::Label, 350, 411, 33, 11, "Option:"), 11),
      // Labels the saving group as "Option:" labels the frame options.
      Font(Row("SavingLabel", 132, K::Label, 350, 298, 36, 11, "Saving:"), 11),
      Font(Row("CollectLabel", 124, K::Label, 350, 220, 94, 11, "One-touch collect :"), 11),
      FlatLink(Click(Row("AddCollectListBtn", 126, K::SpeedButton, 454, 215, 111, 19, "[Add Folder...]"),
                     OnNotify(&MainWindow::AddCollectListBtnClick))),
      Disabled(Click(Row("CollectBtn", 127, K::SpeedButton, 405, 259, 231, 22, "Collect Folder Contents !"),
                     OnNotify(&MainWindow::CollectBtnClick))),
      Disabled(FlatLink(
          Click(Row("DeleteCollectListBtn", 129, K::SpeedButton, 572, 215, 113, 19, "[Delete display Folder...]"),
                OnNotify(&MainWindow::DeleteCollectListBtnClick)))),
      HintLabel("DropHintLine2Shadow", 130, 24, 511, 262, kHint2, toolkit::kWhite),
      HintLabel("DropHintLine2", 131, 23, 510, 262, kHint2, toolkit::kPurple),
      // The focusable controls, in tab order.
      ItemHeight(Click(Row("FileListBox", 102, K::ListBox, 347, 17, 329, 170), OnNotify(&MainWindow::FileListBoxClick)),
                 12),
      Click(Row("ExitButton", 107, K::Button, 636, 491, 62, 25, "Exit"), OnNotify(&MainWindow::ExitButtonClick)),
      Row("OutputFolderEdit", 109, K::Edit, 405, 373, 256, 20, "Edit1"),
      Row("SaveAfterClearCB", 114, K::CheckBox, 532, 448, 161, 17, "Clear, when saving."),
      Row("OptionGroup", 118, K::GroupBox, 405, 398, 282, 47),
      In("OptionGroup", Lowered(Row("FrameColorBevel", 122, K::Bevel, 152, 8, 18, 18))),
      In("OptionGroup", Swatch(Row("FrameColorShape", 121, K::Shape, 154, 10, 15, 15))),
      In("OptionGroup", Font(Row("SaveOnFrameCB", 119, K::CheckBox, 4, 10, 97, 17, "Frame attach."), 11)),
      In("OptionGroup", Font(Row("FrameWithinCB", 120, K::CheckBox, 95, 9, 46, 17, "Inside"), 11)),
      In("OptionGroup", Font(Row("SaveOnScrOnlyCB", 123, K::CheckBox, 4, 26, 139, 17, "Confine to screen area"), 11)),
      ItemHeight(Row("CollectionCombo", 125, K::ComboBox, 405, 235, 283, 20), 12),
      Row("SaveAfterDeleteCB", 128, K::CheckBox, 532, 465, 162, 17, "Delete 'PDB', when saving."),
      // The file type and the date of both saves, in the band between the
      // collect button and the output folder.
      Row("SavingGroup", 133, K::GroupBox, 405, 285, 282, 47),
      In("SavingGroup", Font(Click(Row("SaveBmpRB", 134, K::RadioButton, 4, 10, 46, 17, "BMP"),
                                   OnNotify(&MainWindow::SavingFormatClick)),
                             11)),
      In("SavingGroup", Font(Click(Row("SavePngRB", 135, K::RadioButton, 56, 10, 46, 17, "PNG"),
                                   OnNotify(&MainWindow::SavingFormatClick)),
                             11)),
      In("SavingGroup", Font(Row("KeepDateCB", 136, K::CheckBox, 4, 27, 160, 17, "Keep the capture's date"), 11)),
  };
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
