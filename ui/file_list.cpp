// TForm1: the file list (FileList with ListBox1, index for index) and the preview.
#include <windows.h>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "text/path_rules.h"
#include "ui/main_window.h"

void TForm1::AddFileEntry(const std::string& path) {
  FileList->Add(path);
  ListBox1.AddItem(text::BareName(path, text::SystemLeadByte()));
  SaveAllBtn.SetEnabled(true);
  ListClearBtn.SetEnabled(true);
}

void TForm1::RemoveFileEntry(std::int32_t index) {
  ListBox1.SetItemIndex(-1);
  FileList->Delete(index);
  ListBox1.DeleteItem(index);
  const int n = ListBox1.ItemCount();
  SaveOneBtn.SetEnabled(false);
  OneClearBtn.SetEnabled(false);
  SaveAllBtn.SetEnabled(n != 0);
  ListClearBtn.SetEnabled(n != 0);
  Image1.ClearPicture();  // repaints at once
}

void TForm1::ClearFileList() {
  FileList->Clear();
  ListBox1.SetItemIndex(-1);
  ListBox1.ClearItems();
  SaveOneBtn.SetEnabled(false);
  OneClearBtn.SetEnabled(false);
  SaveAllBtn.SetEnabled(false);
  ListClearBtn.SetEnabled(false);
}

bool TForm1::LoadPreview(const std::string& path) {
  ScreenRows = 0;
  bool result = false;
  try {
    // The payload lives in this block only: released on every way out.
    capture::PayloadResult read = capture::ReadCapturePayload(path);
    if (read.ok()) {
      capture::CaptureError error = capture::CaptureError::None;
      Image1.ModifyPicture([&](capture::Rgb24Image& picture) {
        error = capture::DecodeCapture(read.payload, picture, ScreenRows, scratch_);
      });
      result = error == capture::CaptureError::None;
    }
  } catch (...) {
    result = false;
  }
  SaveOneBtn.SetEnabled(result);
  return result;
}

void TForm1::ListBox1Click(toolkit::Object* /*Sender*/) {
  const int i = ListBox1.ItemIndex();
  const std::string path = (*FileList)[i];
  LoadPreview(path);
  OneClearBtn.SetEnabled(true);
}

void TForm1::ListClearBtnClick(toolkit::Object* /*Sender*/) {
  GetDialogs().Beep(MB_ICONWARNING);
  if (GetDialogs().WarningOkCancel(Handle(), "A file list will be cleared if this operation is continued."))
    ClearFileList();
}

void TForm1::OneClearBtnClick(toolkit::Object* /*Sender*/) {
  const int i = ListBox1.ItemIndex();
  if (i < 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  RemoveFileEntry(i);
}
