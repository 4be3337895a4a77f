// The main window: save one, save all, the output folder, the framed save, the crop
// and the frame colour.
//
// No save may cost the user a picture: every BMP goes to disk through a
// temporary file that is moved over the target only once it is whole (the
// core's writer), and a capture file is deleted only after the BMP made from
// it has been found on disk at its full size.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/bmp.h"
#include "sys/file_io.h"
#include "text/path_rules.h"
#include "toolkit/dialogs.h"
#include "toolkit/exception.h"
#include "ui/main_window.h"

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The root that a folder path starts from: "C:" or "\\server\share"; empty
// when it has none.
std::string RootOf(const std::string& folder) {
  if (folder.size() >= 2 && IsAsciiLetter(folder[0]) && folder[1] == ':') return folder.substr(0, 2);
  if (folder.size() >= 2 && IsSlash(folder[0]) && IsSlash(folder[1])) {
    const text::LeadByteFn lead = text::SystemLeadByte();
    int separators = 0;
    for (std::size_t i = 2; i < folder.size(); ++i) {
      if (IsSlash(folder[i]) && ++separators == 2) return folder.substr(0, i);
      if (lead(static_cast<unsigned char>(folder[i]))) ++i;
    }
    return folder;
  }
  return {};
}

// The folder that an output-folder text names, with program_dir as the base
// of everything that is not a full path. The process's current folder is
// never consulted: it is not the user's choice, and a relative folder would
// otherwise move with it. An empty text names the default output folder,
// which is the program's folder, as the settings give it (never the drive's
// root that appending a backslash to nothing would name). A drive with no
// backslash ("D:out") is taken from that drive's root.
std::string ResolveFolder(const std::string& folder, const std::string& program_dir) {
  if (folder.empty()) return program_dir;
  const bool drive = folder.size() >= 2 && IsAsciiLetter(folder[0]) && folder[1] == ':';
  if (drive && folder.size() >= 3 && IsSlash(folder[2])) return folder;
  if (folder.size() >= 2 && IsSlash(folder[0]) && IsSlash(folder[1])) return folder;
  if (drive) return folder.substr(0, 2) + "\\" + folder.substr(2);
  if (IsSlash(folder[0])) return RootOf(program_dir) + folder;
  return sys::JoinPath(program_dir, folder);
}

// Whether the file was written before in this run. Identities, not path
// texts: x.bmp and X.BMP, or a short and a long name, are one file.
bool WrittenBefore(const std::vector<sys::FileId>& written, const std::string& target) {
  const std::optional<sys::FileId> id = sys::IdentityOf(target);
  return id && std::find(written.begin(), written.end(), *id) != written.end();
}

// Whether target names the very capture file that source names.
bool IsOwnSource(const std::string& target, const std::string& source) {
  const std::optional<sys::FileId> target_id = sys::IdentityOf(target);
  if (!target_id) return false;
  const std::optional<sys::FileId> source_id = sys::IdentityOf(source);
  return source_id && *source_id == *target_id;
}

std::string ReportText(std::int32_t successes, std::int32_t failures) {
  if (successes == 0) return "The conversion preservation of one was not able to be carried out.";
  if (failures == 0)
    return "Conversion preservation of the " + std::to_string(successes) + " files was carried out.";
  return "Although it failed in conversion preservation of " + std::to_string(failures) +
         " files, conversion preservation of the " + std::to_string(successes) +
         " files was carried out.";
}

}  // namespace

std::string MainWindow::OutputFolder() const { return ResolveFolder(OutputFolderEdit.Text(), program_dir_); }

bool MainWindow::SavePreview(const std::string& target, const std::string& refusal) {
  last_bmp_path_.clear();
  last_bmp_size_ = 0;
  if (SaveOnFrameCB.Checked()) return refusal.empty() && SaveFramedBitmap(Preview.Picture(), target);
  if (!refusal.empty()) throw toolkit::Exception(refusal);
  WriteBmpFile(Preview.Picture(), target);
  return true;
}

bool MainWindow::SourceMayGo(const std::string& target, bool picture_had_pixels) const {
  // A picture with no rows left gives a BMP that holds none of the capture's
  // pixels (an empty file, or a frame alone): the capture is the only copy.
  if (!picture_had_pixels || last_bmp_size_ == 0 || last_bmp_path_ != target) return false;
  return sys::SizeOf(target) == last_bmp_size_;
}

void MainWindow::SaveOneBtnClick(toolkit::Object* /*Sender*/) {
  const std::int32_t selected = FileListBox.ItemIndex();
  if (selected < 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  const std::string source = EntryAt(selected);
  SaveBmpDialog.InitialDir = OutputFolder();
  SaveBmpDialog.FileName = text::BmpName(source, text::SystemLeadByte());
  if (!SaveBmpDialog.Execute()) return;
  const std::string target = SaveBmpDialog.FileName;

  // From here on a failure ends the command silently, leaving things as
  // they are at that moment (a crop already done stays done).
  try {
    CropToScreenRows();
    const bool had_pixels = !Preview.Picture().Empty();
    const std::string refusal =
        IsOwnSource(target, source) ? "The target is the capture file being saved." : "";
    if (!SavePreview(target, refusal)) return;

    if (SaveAfterDeleteCB.Checked()) {
      const std::int32_t i = FileListBox.ItemIndex();
      if (SourceMayGo(target, had_pixels)) DeleteSourceFile(i);
      RemoveFileEntry(i);
      return;
    }
    if (SaveAfterClearCB.Checked()) RemoveFileEntry(FileListBox.ItemIndex());
  } catch (...) {
  }
}

void MainWindow::SaveAllBtnClick(toolkit::Object* /*Sender*/) {
  if (FileListBox.ItemCount() == 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  std::int32_t successes = 0;
  std::int32_t failures = 0;
  std::string folder = OutputFolder();
  if (!text::EndsWithBackslash(folder, text::SystemLeadByte())) folder += '\\';
  // The files this run has written. With the delete option on, an entry
  // whose BMP would land on one of them (two captures named alike in two
  // folders) is refused: writing it would replace the BMP of a capture that
  // is already deleted.
  std::vector<sys::FileId> written;

  for (std::int32_t k = 0; k < FileListBox.ItemCount(); ++k) {
    const std::string source = EntryAt(k);
    if (!LoadPreview(source)) {
      GetDialogs().Beep(MB_OK);
      ++failures;
      continue;
    }
    bool saved = false;
    std::string target;
    bool had_pixels = false;
    try {
      CropToScreenRows();
      had_pixels = !Preview.Picture().Empty();
      target = folder + text::BmpName(source, text::SystemLeadByte());
      std::string refusal;
      if (IsOwnSource(target, source))
        refusal = "The target is the capture file being saved.";
      else if (SaveAfterDeleteCB.Checked() && WrittenBefore(written, target))
        refusal = "The target was written before in this run.";
      saved = SavePreview(target, refusal);
      if (!saved) ++failures;  // a framed save that failed: no beep
    } catch (...) {
      GetDialogs().Beep(MB_OK);
      ++failures;
      continue;
    }
    if (!saved) continue;
    ++successes;
    try {
      if (std::optional<sys::FileId> id = sys::IdentityOf(target)) written.push_back(*id);
      if (SaveAfterDeleteCB.Checked() && SourceMayGo(target, had_pixels)) DeleteSourceFile(k);
    } catch (...) {
      // The save stands; only the deletion is left undone.
    }
  }

  const std::string report = ReportText(successes, failures);
  ClearFileList();
  GetDialogs().ShowMessageBox(Handle(), report, "Report", 0);
}

void MainWindow::OutputFolderButtonClick(toolkit::Object* /*Sender*/) {
  // An empty name confirmed raises here and the exception goes on to the
  // standard error box; OutputFolderEdit keeps its text.
  std::optional<std::string> folder = toolkit::SelectDirectory(GetDialogs(), Handle(), OutputFolderEdit.Text());
  if (folder) OutputFolderEdit.SetText(*folder);
}

void MainWindow::DeleteSourceFile(std::int32_t index) {
  if (index == -1) return;
  // Missing, read-only or in use: the file simply stays.
  (void)sys::DeleteFileAt(EntryAt(index));
}

bool MainWindow::SaveFramedBitmap(const capture::Rgb24Image& picture, const std::string& path) {
  try {
    // A colour with a non-zero high byte comes only from a hand-edited
    // settings file; the frame takes its low three bytes as blue, green and
    // red, as the swatch paints it. The swatch keeps the value as read, so
    // the settings file gets it back unchanged.
    const std::uint32_t color = FrameColorShape.BrushColor() & 0x00FFFFFFu;
    const std::optional<capture::Rgb24Image> framed =
        output::MakeFramedCopy(picture, color, FrameWithinCB.Checked());
    if (!framed) return false;
    WriteBmpFile(*framed, path);
    return true;
  } catch (...) {
    return false;
  }
}

void MainWindow::CropToScreenRows() {
  if (!SaveOnScrOnlyCB.Checked()) return;
  if (Preview.Picture().height <= screen_rows_) return;
  // A negative ScreenRows leaves no rows at all, as 0 does: the save goes on
  // and writes an empty file (its source is then kept, see SourceMayGo).
  Preview.ModifyPicture([&](capture::Rgb24Image& p) { output::CropToRows(p, screen_rows_); });
}

void MainWindow::WriteBmpFile(const capture::Rgb24Image& picture, const std::string& path) {
  last_bmp_path_.clear();
  last_bmp_size_ = 0;
  const sys::WriteError error = output::WriteBmpFile(picture, path);
  // The core reports by result; this window's save raises, and its callers
  // turn that into silence, a beep or a count.
  if (error != sys::WriteError::None)
    throw toolkit::Exception("Cannot write \"" + path + "\": " + sys::WriteErrorText(error));
  last_bmp_path_ = path;
  last_bmp_size_ = output::BmpFileSize(picture.width, picture.height);
}

void MainWindow::FrameColorShapeMouseUp(toolkit::Object* /*Sender*/, toolkit::MouseButton /*Button*/,
                                        toolkit::ShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  FrameColorDialog.Color = FrameColorShape.BrushColor();
  if (FrameColorDialog.Execute()) FrameColorShape.SetBrushColor(FrameColorDialog.Color);
}
