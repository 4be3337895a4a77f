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
#include <map>
#include <new>
#include <optional>
#include <string>

#include "convert/file_store.h"
#include "convert/save_engine.h"
#include "output/bmp.h"
#include "text/path_rules.h"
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

// Save-all hands nothing back to the message loop, so the window is not
// repainted before the report box is up; each entry still goes into the
// preview in turn, but is not drawn there at once (drawing it cost more
// than reading and decoding it). The window is drawn again at the end.
class RedrawPaused {
 public:
  explicit RedrawPaused(HWND hwnd) : hwnd_(hwnd) { SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0); }
  ~RedrawPaused() {
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  RedrawPaused(const RedrawPaused&) = delete;
  RedrawPaused& operator=(const RedrawPaused&) = delete;

 private:
  HWND hwnd_;
};

std::string ReportText(std::int32_t successes, std::int32_t failures) {
  if (successes == 0) return "The conversion preservation of one was not able to be carried out.";
  if (failures == 0)
    return "Conversion preservation of the " + std::to_string(successes) + " files was carried out.";
  return "Although it failed in conversion preservation of " + std::to_string(failures) +
         " files, conversion preservation of the " + std::to_string(successes) +
         " files was carried out.";
}

}  // namespace

// One run of a save command: its batch, and the ledger of what the window
// counts. A job's outcome is known either when it is added (a failure found
// at once) or only when the batch settles it after its flush, which may
// happen while a later job is being added; the ledger counts each entry
// exactly once, whichever way its outcome comes.
struct MainWindow::SaveRun {
  // beep_failed_plain: save-all's rule, a plain save that fails beeps.
  SaveRun(MainWindow& form, bool beep_failed_plain)
      : form_(form), beep_failed_plain_(beep_failed_plain), batch(Settings()) {
    form_.save_run_ = this;
  }
  ~SaveRun() { form_.save_run_ = nullptr; }
  SaveRun(const SaveRun&) = delete;
  SaveRun& operator=(const SaveRun&) = delete;

  // A new entry: where its picture comes from and whether that capture
  // goes once its BMP stands.
  void BeginEntry(const std::string& source, bool delete_source) {
    source_ = source;
    delete_source_ = delete_source;
    entry_job_.reset();
    entry_counted_ = false;
    entry_outcome_.reset();
  }

  // Hands the entry's picture to the batch; returns what is known now.
  convert::Outcome Hand(const capture::Rgb24Image& picture, const std::string& target,
                        convert::JobOptions options) {
    options.delete_source = delete_source_;
    // The batch numbers its jobs from 0 in the order added, and may settle
    // this very job before AddPicture returns: the ledger holds it first.
    const std::size_t job = handed_++;
    entry_job_ = job;
    open_[job] = options.frame != convert::Frame::None;
    convert::Outcome now;
    try {
      now = batch.AddPicture(picture, source_, target, options);
    } catch (const std::bad_alloc&) {
      // The engine answers by value, but the memory for the BMP's bytes may
      // be missing: a write that failed like any other.
      now.job = job;
      now.status = convert::Status::Failed;
      now.reason = convert::Reason::WriteFailed;
      now.capture_error = capture::CaptureError::OutOfMemory;
      now.source = source_;
      now.target = target;
    }
    if (now.status != convert::Status::Pending) Count(now);
    return now;
  }

  // The current entry failed before its job had an outcome (it did not
  // load).
  void FailEntry(bool beep) {
    if (entry_counted_) return;
    if (entry_job_) open_.erase(*entry_job_);
    entry_counted_ = true;
    ++failures;
    if (beep) form_.GetDialogs().Beep(MB_OK);
  }

  // Settles every pending job; a job whose outcome never came counts as failed.
  void Finish() {
    try {
      batch.Finish();
    } catch (const std::bad_alloc&) {
      // No memory to settle the rest: those jobs count as failed below.
    }
    for (const auto& job : open_) {
      ++failures;
      if (beep_failed_plain_ && !job.second) form_.GetDialogs().Beep(MB_OK);
    }
    open_.clear();
  }

  // The current entry's final outcome, once it is known.
  const std::optional<convert::Outcome>& EntryOutcome() const { return entry_outcome_; }

  std::int32_t successes = 0;
  std::int32_t failures = 0;

 private:
  convert::BatchSettings Settings() {
    convert::BatchSettings settings;
    settings.on_settled = [this](const convert::Outcome& outcome) { Count(outcome); };
    settings.store = form_.file_store_;
    return settings;
  }

  void Count(const convert::Outcome& outcome) {
    const auto it = open_.find(outcome.job);
    if (it == open_.end()) return;  // counted already, when it was added
    const bool framed = it->second;
    open_.erase(it);
    if (entry_job_ && *entry_job_ == outcome.job) {
      entry_counted_ = true;
      entry_outcome_ = outcome;
    }
    if (outcome.status == convert::Status::Saved) {
      ++successes;
      return;
    }
    ++failures;
    if (beep_failed_plain_ && !framed) form_.GetDialogs().Beep(MB_OK);
  }

  MainWindow& form_;
  const bool beep_failed_plain_;
  std::string source_;
  bool delete_source_ = false;
  std::size_t handed_ = 0;
  // Jobs handed over and not counted yet, each with whether it is framed.
  std::map<std::size_t, bool> open_;
  std::optional<std::size_t> entry_job_;
  bool entry_counted_ = false;
  std::optional<convert::Outcome> entry_outcome_;

 public:
  // Last, so that it goes first: its destructor removes the temporary
  // files of jobs never placed, and nothing calls back into the ledger then.
  convert::Batch batch;
};

std::string MainWindow::OutputFolder() const {
  return text::ResolveFolder(OutputFolderEdit.Text(), program_dir_, text::SystemLeadByte());
}

convert::Outcome MainWindow::HandToBatch(const capture::Rgb24Image& picture, const std::string& target,
                                         const convert::JobOptions& options) {
  if (save_run_) return save_run_->Hand(picture, target, options);
  // Called on its own, outside a save command: a batch of one, with no
  // capture behind it.
  SaveRun run(*this, false);
  run.BeginEntry("", false);
  convert::Outcome outcome = run.Hand(picture, target, options);
  run.Finish();
  if (run.EntryOutcome()) return *run.EntryOutcome();
  outcome.status = convert::Status::Failed;
  return outcome;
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
    SaveRun run(*this, false);
    run.BeginEntry(source, SaveAfterDeleteCB.Checked());
    CropToScreenRows();
    HandPreview(target, format);
    run.Finish();
    outcome = run.EntryOutcome();
  }
  if (!outcome) return;
  if (outcome->status != convert::Status::Saved) {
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
  std::string folder = OutputFolder();
  if (!text::EndsWithBackslash(folder, text::SystemLeadByte())) folder += '\\';

  std::int32_t successes = 0;
  std::int32_t failures = 0;
  {
    // The batch lives for this loop only: no temporary file of it is left
    // once the report is up.
    const RedrawPaused paused(Handle());
    SaveRun run(*this, true);
    for (std::int32_t k = 0; k < FileListBox.ItemCount(); ++k) {
      const std::string source = EntryAt(k);
      run.BeginEntry(source, SaveAfterDeleteCB.Checked());
      if (!LoadPreview(source)) {
        run.FailEntry(true);
        continue;
      }
      CropToScreenRows();
      // The ledger counts the outcome and beeps for a failed plain save.
      HandPreview(folder + text::BmpName(source, text::SystemLeadByte()), convert::Format::Bmp);
    }
    // Outcomes that wait for the flush (placement, deletion) are counted
    // here, before the report is built.
    run.Finish();
    successes = run.successes;
    failures = run.failures;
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
  (void)file_store_->Remove(EntryAt(index));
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

void MainWindow::HandPreview(const std::string& target, convert::Format format) {
  convert::JobOptions options = SaveOnFrameCB.Checked() ? FrameOptions() : convert::JobOptions{};
  options.format = format;
  (void)HandToBatch(preview_, target, options);
}

bool MainWindow::SaveFramedBitmap(const capture::Rgb24Image& picture, const std::string& path) {
  return HandToBatch(picture, path, FrameOptions()).status != convert::Status::Failed;
}

void MainWindow::CropToScreenRows() {
  if (!SaveOnScrOnlyCB.Checked()) return;
  if (preview_.height <= screen_rows_) return;
  // A negative ScreenRows leaves no rows at all, as 0 does: the save goes on
  // and writes an empty file (the engine then keeps its capture).
  struct ShowAfter {
    MainWindow* self;
    ~ShowAfter() { self->ShowPreview(); }  // also when the crop throws: never a stale display
  } show_after{this};
  output::CropToRows(preview_, screen_rows_);
}

void MainWindow::WriteBmpFile(const capture::Rgb24Image& picture, const std::string& path) {
  const convert::Outcome outcome = HandToBatch(picture, path, convert::JobOptions{});
  // The engine reports by result; this operation raises, as its callers
  // outside the save commands expect (the save commands themselves take
  // the outcome as a value, through HandPreview).
  if (outcome.status == convert::Status::Failed)
    throw toolkit::Exception("Cannot write \"" + path + "\": " + convert::Describe(outcome));
}

void MainWindow::FrameColorShapeMouseUp(toolkit::Object* /*Sender*/, toolkit::MouseButton /*Button*/,
                                        toolkit::ShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  FrameColorDialog.Color = FrameColorShape.BrushColor();
  if (FrameColorDialog.Execute()) FrameColorShape.SetBrushColor(FrameColorDialog.Color);
}
