// The tests' way to the main window's controls, which are its own: to do
// what a user does (click this, type that, tick the other) and to read what
// a user sees (an entry, a check mark, a disabled button).
#pragma once

#include "toolkit/controls.h"
#include "toolkit/dialog_components.h"
#include "ui/main_window.h"

struct MainWindowTestAccess {
  explicit MainWindowTestAccess(MainWindow& w)
      : Preview(w.Preview),
        PreviewFrame(w.PreviewFrame),
        FileListBox(w.FileListBox),
        SaveOneBtn(w.SaveOneBtn),
        SaveAllBtn(w.SaveAllBtn),
        PreviewLabel(w.PreviewLabel),
        FileListLabel(w.FileListLabel),
        ExitButton(w.ExitButton),
        ListClearBtn(w.ListClearBtn),
        SaveBmpDialog(w.SaveBmpDialog),
        OutputFolderEdit(w.OutputFolderEdit),
        OutputFolderLabel(w.OutputFolderLabel),
        OutputFolderButton(w.OutputFolderButton),
        DropHintLine1Shadow(w.DropHintLine1Shadow),
        DropHintLine1(w.DropHintLine1),
        SaveAfterClearCB(w.SaveAfterClearCB),
        OneClearBtn(w.OneClearBtn),
        AboutButton(w.AboutButton),
        OptionLabel(w.OptionLabel),
        OptionGroup(w.OptionGroup),
        SaveOnFrameCB(w.SaveOnFrameCB),
        FrameWithinCB(w.FrameWithinCB),
        FrameColorShape(w.FrameColorShape),
        FrameColorBevel(w.FrameColorBevel),
        FrameColorDialog(w.FrameColorDialog),
        SaveOnScrOnlyCB(w.SaveOnScrOnlyCB),
        CollectLabel(w.CollectLabel),
        CollectionCombo(w.CollectionCombo),
        AddCollectListBtn(w.AddCollectListBtn),
        CollectBtn(w.CollectBtn),
        SaveAfterDeleteCB(w.SaveAfterDeleteCB),
        DeleteCollectListBtn(w.DeleteCollectListBtn),
        DropHintLine2Shadow(w.DropHintLine2Shadow),
        DropHintLine2(w.DropHintLine2) {}

  toolkit::Image& Preview;
  toolkit::Shape& PreviewFrame;
  toolkit::ListBox& FileListBox;
  toolkit::SpeedButton& SaveOneBtn;
  toolkit::SpeedButton& SaveAllBtn;
  toolkit::Label& PreviewLabel;
  toolkit::Label& FileListLabel;
  toolkit::Button& ExitButton;
  toolkit::SpeedButton& ListClearBtn;
  toolkit::SavePictureDialog& SaveBmpDialog;
  toolkit::Edit& OutputFolderEdit;
  toolkit::Label& OutputFolderLabel;
  toolkit::SpeedButton& OutputFolderButton;
  toolkit::Label& DropHintLine1Shadow;
  toolkit::Label& DropHintLine1;
  toolkit::CheckBox& SaveAfterClearCB;
  toolkit::SpeedButton& OneClearBtn;
  toolkit::SpeedButton& AboutButton;
  toolkit::Label& OptionLabel;
  toolkit::GroupBox& OptionGroup;
  toolkit::CheckBox& SaveOnFrameCB;
  toolkit::CheckBox& FrameWithinCB;
  toolkit::Shape& FrameColorShape;
  toolkit::Bevel& FrameColorBevel;
  toolkit::ColorDialog& FrameColorDialog;
  toolkit::CheckBox& SaveOnScrOnlyCB;
  toolkit::Label& CollectLabel;
  toolkit::ComboBox& CollectionCombo;
  toolkit::SpeedButton& AddCollectListBtn;
  toolkit::SpeedButton& CollectBtn;
  toolkit::CheckBox& SaveAfterDeleteCB;
  toolkit::SpeedButton& DeleteCollectListBtn;
  toolkit::Label& DropHintLine2Shadow;
  toolkit::Label& DropHintLine2;
};

namespace guitest {

inline MainWindowTestAccess Controls(MainWindow& w) { return MainWindowTestAccess(w); }

}  // namespace guitest
