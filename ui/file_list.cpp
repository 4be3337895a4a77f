// The main window: the file list and the preview. The full paths are kept
// once, in entry_paths_; the list box shows the bare name of each, index for
// index, and only the three operations below change either.
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>

#include "capture/capture_file.h"
#include "convert/save_engine.h"
#include "text/path_rules.h"
#include "toolkit/exception.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"

const std::string& MainWindow::EntryAt(std::int32_t index) const {
  // An index that names no entry is a fault of the caller: raised to the
  // standard error box before anything changes.
  if (index < 0 || static_cast<std::size_t>(index) >= entry_paths_.size())
    throw toolkit::Exception("List index out of bounds (" + std::to_string(index) + ")");
  return entry_paths_[static_cast<std::size_t>(index)];
}

void MainWindow::AddFileEntry(const std::string& path) {
  entry_paths_.push_back(path);
  FileListBox.AddItem(text::BareName(path, text::SystemLeadByte()));
  SaveAllBtn.SetEnabled(true);
  ListClearBtn.SetEnabled(true);
}

void MainWindow::RemoveFileEntry(std::int32_t index) {
  (void)EntryAt(index);
  FileListBox.SetItemIndex(-1);
  entry_paths_.erase(entry_paths_.begin() + index);
  FileListBox.DeleteItem(index);
  const bool any = !entry_paths_.empty();
  SaveOneBtn.SetEnabled(false);
  OneClearBtn.SetEnabled(false);
  SaveAllBtn.SetEnabled(any);
  ListClearBtn.SetEnabled(any);
  // Keeps the buffer, for the next load to reuse.
  preview_.width = 0;
  preview_.height = 0;
  preview_.pixels.clear();
  Preview.Clear();  // repaints at once
}

void MainWindow::ClearFileList() {
  entry_paths_.clear();
  FileListBox.SetItemIndex(-1);
  FileListBox.ClearItems();
  SaveOneBtn.SetEnabled(false);
  OneClearBtn.SetEnabled(false);
  SaveAllBtn.SetEnabled(false);
  ListClearBtn.SetEnabled(false);
}

void MainWindow::ShowPreview() noexcept { Preview.Show(ViewOf(preview_)); }

bool MainWindow::LoadPreview(const std::string& path) {
  convert::Source source = convert::OpenSource(path, capture::FormOfName(path), {});
  std::int32_t screen_rows = 0;
  bool result = false;
  {
    // Every failure comes back as a result, a buffer that cannot be had
    // included.
    struct ShowAfter {
      MainWindow* self;
      ~ShowAfter() { self->ShowPreview(); }  // never a stale display
    } show_after{this};
    result = convert::ReadPicture(source, preview_, screen_rows, scratch_) == capture::CaptureError::None;
  }
  SaveOneBtn.SetEnabled(result);
  return result;
}

void MainWindow::ShowDecoded(const capture::Rgb24Image& picture) noexcept {
  try {
    preview_ = picture;
  } catch (const std::bad_alloc&) {
    // No room for the copy: the preview shows nothing rather than a stale picture.
    preview_.width = 0;
    preview_.height = 0;
    preview_.pixels.clear();
  }
  ShowPreview();
  SaveOneBtn.SetEnabled(true);
}

void MainWindow::FileListBoxClick(toolkit::Object* /*Sender*/) {
  LoadPreview(EntryAt(FileListBox.ItemIndex()));
  OneClearBtn.SetEnabled(true);
}

void MainWindow::ListClearBtnClick(toolkit::Object* /*Sender*/) {
  GetDialogs().Beep(MB_ICONWARNING);
  if (GetDialogs().WarningOkCancel(Handle(), "A file list will be cleared if this operation is continued."))
    ClearFileList();
}

void MainWindow::OneClearBtnClick(toolkit::Object* /*Sender*/) {
  const int i = FileListBox.ItemIndex();
  if (i < 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  RemoveFileEntry(i);
}
