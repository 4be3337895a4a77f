// The main window: save one, save all, the output folder, the framed save,
// the crop and the frame colour.
//
// Every BMP goes to disk through the save engine (convert::Batch), where the
// rules that keep pictures safe live: the own capture file refused, an
// existing BMP that may be the only copy of another picture kept, bytes made
// durable before a name changes, a capture deleted only once its BMP stands.
// Save-all is one batch, save-one a batch of one. The window keeps what the
// user sees: each entry loaded into the preview in turn, the beeps, the
// counts, the report and the list.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "capture/capture_file.h"
#include "convert/file_store.h"
#include "convert/save_engine.h"
#include "text/path_rules.h"
#include "toolkit/busy_progress.h"
#include "toolkit/dialogs.h"
#include "toolkit/exception.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"

namespace {

// The save dialog's second file type writes PNG. An extension the name
// carries (typed, or added by the dialog for the chosen type) decides
// between the two; any other name takes the chosen type.
convert::Format SavedFormat(const std::string& path, int filter_index) {
  const std::string ext = text::ExtensionOf(path, text::SystemLeadByte());
  if (text::EqualsFolded(ext, ".png")) return convert::Format::Png;
  if (text::EqualsFolded(ext, ".bmp")) return convert::Format::Bmp;
  return filter_index == 2 ? convert::Format::Png : convert::Format::Bmp;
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

std::string MainWindow::OutputFolder() const {
  return text::ResolveFolder(OutputFolderEdit.Text(), program_dir_, text::SystemLeadByte());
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
  SaveBmpDialog.FilterIndex = 1;
  if (!SaveBmpDialog.Execute()) return;
  const std::string target = SaveBmpDialog.FileName;
  const convert::Format format = SavedFormat(target, SaveBmpDialog.FilterIndex);

  // From here on a failure ends the command silently, leaving things as
  // they are at that moment (a crop already done stays done); only a
  // refusal to replace another picture's BMP beeps, since nothing else
  // would tell the user that the file was not saved.
  std::optional<convert::Outcome> outcome;
  {
    convert::BatchSettings settings;
    settings.on_settled = [&outcome](const convert::Outcome& o) { outcome = o; };
    settings.store = file_store_;
    convert::Batch batch(std::move(settings));
    CropToScreenRows();
    convert::JobOptions options = PreviewOptions();
    options.format = format;
    batch.Add(convert::NamedSource(source, target), preview_, options);
    batch.Finish();
  }
  if (!outcome) return;
  if (outcome->status != convert::Status::Saved ||
      outcome->reason == convert::Reason::SourceChanged) {
    if (outcome->reason == convert::Reason::TargetDiffers) GetDialogs().Beep(MB_OK);
    return;
  }
  // With the delete option the engine has deleted the capture file, or
  // kept it for a reason of its own; the entry goes either way.
  if (SaveAfterDeleteCB.Checked() || SaveAfterClearCB.Checked()) RemoveFileEntry(FileListBox.ItemIndex());
}

void MainWindow::SaveAllBtnClick(toolkit::Object* /*Sender*/) {
  if (FileListBox.ItemCount() == 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  const std::string folder = OutputFolder();
  // A failed plain save beeps, a framed one does not; the checkbox cannot
  // change while the command runs.
  const bool beep_failures = !SaveOnFrameCB.Checked();
  std::int32_t successes = 0;
  std::int32_t failures = 0;
  {
    // The batch lives for this loop only: no temporary file of it is left
    // once the report is up.
    // The window is drawn and shows its progress while it works; it takes
    // no input until the report is up.
    toolkit::BusyProgress progress(*this, FileListBox.ItemCount());
    convert::BatchSettings settings;
    settings.on_settled = [&](const convert::Outcome& o) {
      progress.Pulse();
      // A capture that changed while it was converted stays, as a failure.
      if (o.status == convert::Status::Saved && o.reason != convert::Reason::SourceChanged) {
        ++successes;
        return;
      }
      ++failures;
      // A failure Add reported has had its beep.
      if (beep_failures && !o.failed_at_add) GetDialogs().Beep(MB_OK);
    };
    // The engine asks between the files of its flush and placement whether
    // to stop; the window never stops a run, but draws itself there, so
    // that the last step of a long batch does not leave it blank.
    settings.should_stop = [&progress] {
      progress.Pulse();
      return false;
    };
    settings.store = file_store_;
    convert::Batch batch(std::move(settings));
    for (std::int32_t k = 0; k < FileListBox.ItemCount(); ++k) {
      progress.Step(k);
      const std::string& path = EntryAt(k);
      convert::Source source =
          convert::OpenSource(path, capture::FormOfName(path), convert::TargetPath(folder, path));
      if (!LoadPreview(source)) {
        ++failures;
        GetDialogs().Beep(MB_OK);
        continue;
      }
      CropToScreenRows();
      if (batch.Add(std::move(source), preview_, PreviewOptions()).status ==
              convert::Status::Failed &&
          beep_failures)
        GetDialogs().Beep(MB_OK);
    }
    progress.Step(FileListBox.ItemCount());
    // Outcomes that wait for the flush (placement, deletion) are counted
    // here, before the report is built.
    batch.Finish();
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

convert::JobOptions MainWindow::FrameOptions() const {
  convert::JobOptions options;
  options.frame = FrameWithinCB.Checked() ? convert::Frame::Inside : convert::Frame::Outside;
  // A colour with a non-zero high byte comes only from a hand-edited
  // settings file; the frame takes its low three bytes as blue, green and
  // red, as the swatch paints it. The swatch keeps the value as read, so
  // the settings file gets it back unchanged.
  options.frame_color = FrameColorShape.BrushColor() & 0x00FFFFFFu;
  return options;
}

convert::JobOptions MainWindow::PreviewOptions() const {
  convert::JobOptions options = SaveOnFrameCB.Checked() ? FrameOptions() : convert::JobOptions{};
  options.delete_source = SaveAfterDeleteCB.Checked();
  return options;
}

void MainWindow::CropToScreenRows() {
  if (!SaveOnScrOnlyCB.Checked()) return;
  if (preview_.height <= screen_rows_) return;
  // A negative screen_rows_ leaves no rows at all, as 0 does: the save goes on
  // and writes an empty file (the engine then keeps its capture).
  struct ShowAfter {
    MainWindow* self;
    ~ShowAfter() { self->ShowPreview(); }  // also when the crop throws: never a stale display
  } show_after{this};
  capture::CropToRows(preview_, screen_rows_);
}

void MainWindow::FrameColorShapeMouseUp(toolkit::Object* /*Sender*/, toolkit::MouseButton /*Button*/,
                                        toolkit::ShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  FrameColorDialog.Color = FrameColorShape.BrushColor();
  if (FrameColorDialog.Execute()) FrameColorShape.SetBrushColor(FrameColorDialog.Color);
}
