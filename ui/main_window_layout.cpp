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

// A row of a member control (TOOLKIT_ROW) with its ID, place and caption.
ControlDesc Row(ControlDesc s, int id, int l, int t, int w, int h, const char* caption = "") {
  s.id = id;
  s.left = l;
  s.top = t;
  s.width = w;
  s.height = h;
  s.caption = caption;
  if (s.kind == ControlKind::Label) s.auto_size = true;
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

ControlDesc In(toolkit::MemberControl parent, ControlDesc s) {
  s.parent = parent;
  return s;
}

ControlDesc ItemHeight(ControlDesc s, int height) {
  s.item_height = height;
  return s;
}

ControlDesc HintLabel(ControlDesc label, int id, int l, int t, int w, const char* text, COLORREF color) {
  ControlDesc s = Font(Row(label, id, l, t, w, 13, text), 13, color);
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

ControlDesc Swatch(ControlDesc s, toolkit::MouseEvent mouse_up) {
  s.brush_color = toolkit::kBlack;
  s.pen_clear = true;
  s.on_mouse_up = mouse_up;
  return s;
}

ControlDesc Lowered(ControlDesc s) {
  s.bevel = BevelStyle::Lowered;
  return s;
}

}  // namespace

// The one list of the window's controls, a row each in creation order, so
// it is as long as the window has controls. The IDs were given once and
// stay what they are; none is 1 or 2, which the dialog manager sends for
// Enter and Escape.
std::vector<ControlDesc> MainWindow::MakeLayout() {
#define M(member) TOOLKIT_ROW(MainWindow, member)
  const toolkit::MemberControl option_group = TOOLKIT_MEMBER(MainWindow, OptionGroup);
  const toolkit::MemberControl saving_group = TOOLKIT_MEMBER(MainWindow, SavingGroup);
  std::vector<ControlDesc> rows{
      Row(M(Preview), 100, 18, 18, 320, 480),
      FrameLine(Disabled(Row(M(PreviewFrame), 101, 17, 17, 322, 482))),
      Disabled(Click(Row(M(SaveOneBtn), 103, 352, 450, 171, 22, "It saves by BMP..."),
                     OnNotify(&MainWindow::SaveOneBtnClick))),
      Disabled(Click(Row(M(SaveAllBtn), 104, 352, 477, 171, 22, "All are saved by BMP"),
                     OnNotify(&MainWindow::SaveAllBtnClick))),
      Centered(Row(M(PreviewLabel), 105, 152, 4, 40, 12, "Preview")),
      Centered(Row(M(FileListLabel), 106, 444, 5, 39, 12, "File list")),
      Disabled(Click(Row(M(ListClearBtn), 108, 347, 189, 72, 22, "All Clear..."),
                     OnNotify(&MainWindow::ListClearBtnClick))),
      Font(Row(M(OutputFolderLabel), 110, 350, 357, 97, 11, "Current Save Folder:"), 11),
      Click(Row(M(OutputFolderButton), 111, 666, 372, 20, 22, "..."),
            OnNotify(&MainWindow::OutputFolderButtonClick)),
      HintLabel(M(DropHintLine1Shadow), 112, 21, 500, 509, kHint1, toolkit::kWhite),
      HintLabel(M(DropHintLine1), 113, 20, 499, 509, kHint1, toolkit::kPurple),
      Disabled(Click(Row(M(OneClearBtn), 115, 423, 189, 64, 22, "Clear"),
                     OnNotify(&MainWindow::OneClearBtnClick))),
      // Its top row lies above the client area and is cut off.
      Click(Row(M(AboutButton), 116, 633, -1, 64, 17, "About..."),
            OnNotify(&MainWindow::AboutButtonClick)),
      Font(Row(M(OptionLabel), 117, 350, 411, 33, 11, "Option:"), 11),
      // Labels the saving group as "Option:" labels the frame options.
      Font(Row(M(SavingLabel), 132, 350, 298, 36, 11, "Saving:"), 11),
      Font(Row(M(CollectLabel), 124, 350, 220, 94, 11, "One-touch collect :"), 11),
      FlatLink(Click(Row(M(AddCollectListBtn), 126, 454, 215, 111, 19, "[Add Folder...]"),
                     OnNotify(&MainWindow::AddCollectListBtnClick))),
      Disabled(Click(Row(M(CollectBtn), 127, 405, 259, 231, 22, "Collect Folder Contents !"),
                     OnNotify(&MainWindow::CollectBtnClick))),
      Disabled(FlatLink(
          Click(Row(M(DeleteCollectListBtn), 129, 572, 215, 113, 19, "[Delete display Folder...]"),
                OnNotify(&MainWindow::DeleteCollectListBtnClick)))),
      HintLabel(M(DropHintLine2Shadow), 130, 24, 511, 262, kHint2, toolkit::kWhite),
      HintLabel(M(DropHintLine2), 131, 23, 510, 262, kHint2, toolkit::kPurple),
      // The focusable controls, in tab order.
      ItemHeight(Click(Row(M(FileListBox), 102, 347, 17, 329, 170), OnNotify(&MainWindow::FileListBoxClick)),
                 12),
      Click(Row(M(ExitButton), 107, 636, 491, 62, 25, "Exit"), OnNotify(&MainWindow::ExitButtonClick)),
      Row(M(OutputFolderEdit), 109, 405, 373, 256, 20, "Edit1"),
      Row(M(SaveAfterClearCB), 114, 532, 448, 161, 17, "Clear, when saving."),
      Row(M(OptionGroup), 118, 405, 398, 282, 47),
      In(option_group, Lowered(Row(M(FrameColorBevel), 122, 152, 8, 18, 18))),
      In(option_group, Swatch(Row(M(FrameColorShape), 121, 154, 10, 15, 15), OnMouse(&MainWindow::FrameColorShapeMouseUp))),
      In(option_group, Font(Row(M(SaveOnFrameCB), 119, 4, 10, 97, 17, "Frame attach."), 11)),
      In(option_group, Font(Row(M(FrameWithinCB), 120, 95, 9, 46, 17, "Inside"), 11)),
      In(option_group, Font(Row(M(SaveOnScrOnlyCB), 123, 4, 26, 139, 17, "Confine to screen area"), 11)),
      ItemHeight(Row(M(CollectionCombo), 125, 405, 235, 283, 20), 12),
      Row(M(SaveAfterDeleteCB), 128, 532, 465, 162, 17, "Delete 'PDB', when saving."),
      // The file type and the date of both saves, in the band between the
      // collect button and the output folder.
      Row(M(SavingGroup), 133, 405, 285, 282, 47),
      In(saving_group, Font(Click(Row(M(SaveBmpRB), 134, 4, 10, 46, 17, "BMP"), OnNotify(&MainWindow::SavingFormatClick)),
                            11)),
      In(saving_group, Font(Click(Row(M(SavePngRB), 135, 56, 10, 46, 17, "PNG"), OnNotify(&MainWindow::SavingFormatClick)),
                            11)),
      In(saving_group, Font(Row(M(KeepDateCB), 136, 4, 27, 160, 17, "Keep the capture's date"), 11)),
  };
#undef M
  return rows;
}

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
