// The main window: save all. The output folder is asked once before
// anything is saved; then every entry goes to the engine as one batch, each
// shown in the preview as the engine decoded it. Esc stops the run between
// entries. Afterwards the entries that were not saved stay listed, in their
// order, and the report names each failure with its reason.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/capture_file.h"
#include "convert/output_folder.h"
#include "convert/save_engine.h"
#include "text/path_rules.h"
#include "toolkit/busy_progress.h"
#include "toolkit/dialogs.h"
#include "ui/main_window.h"

namespace {

// Failures named one by one in the report; the rest are counted.
constexpr std::size_t kNamedFailures = 10;

std::string CountsText(std::int32_t successes, std::int32_t failures) {
  if (successes == 0) return "The conversion preservation of one was not able to be carried out.";
  if (failures == 0)
    return "Conversion preservation of the " + std::to_string(successes) + " files was carried out.";
  return "Although it failed in conversion preservation of " + std::to_string(failures) +
         " files, conversion preservation of the " + std::to_string(successes) +
         " files was carried out.";
}

// A failure of the capture itself beeps whatever the frame option says; a
// failed save beeps only when it was a plain one.
bool FailedToLoad(const convert::Outcome& o) {
  return o.reason == convert::Reason::NotACapture || o.reason == convert::Reason::CannotRead ||
         (o.reason == convert::Reason::CannotDecode && o.capture_error != capture::CaptureError::TooLarge);
}

// A saved job whose capture was to be deleted and stays.
bool KeptAlthoughSaved(const convert::Outcome& o, bool deleting) {
  return deleting && o.status == convert::Status::Saved && !o.source_deleted &&
         o.reason != convert::Reason::SourceGone;
}

// The reason a saved job kept its capture, without the words that say so.
std::string KeptReason(const convert::Outcome& o) {
  std::string text = convert::Describe(o);
  constexpr std::string_view kLead = "source kept: ";
  if (text.compare(0, kLead.size(), kLead) == 0) text.erase(0, kLead.size());
  return text;
}

}  // namespace

struct MainWindow::SaveAllRun {
  std::int32_t successes = 0;
  std::int32_t failures = 0;
  // Per entry: it stays listed (it failed, or was not saved at all).
  std::vector<bool> stays;
  std::vector<std::string> failure_lines;  // "NAME: reason", in entry order
  std::size_t not_saved = 0;               // entries the stop left
  std::size_t kept = 0;                    // saved, capture kept
  std::string kept_reason;                 // their one reason; empty when they differ

  // Counts one job's outcome (name: its entry's); true for a failure.
  bool Count(const convert::Outcome& o, bool deleting, const std::string& name) {
    if (o.status == convert::Status::Failed && o.reason == convert::Reason::Interrupted) {
      stays[o.job] = true;
      ++not_saved;
      return false;
    }
    if (!convert::CountsAsFailed(o)) {
      ++successes;
      if (KeptAlthoughSaved(o, deleting)) {
        const std::string reason = KeptReason(o);
        kept_reason = kept == 0 || kept_reason == reason ? reason : std::string();
        ++kept;
      }
      return false;
    }
    // Failed, or saved while its capture changed: listed again, its capture kept.
    stays[o.job] = true;
    ++failures;
    failure_lines.push_back(name + ": " + convert::Describe(o));
    return true;
  }
};

bool MainWindow::OutputFolderUsable(const std::string& folder) {
  const std::string problem = convert::OutputFolderProblem(folder, *file_store_);
  if (problem.empty()) return true;
  // The box's own sound is the one beep: nothing was tried.
  GetDialogs().ShowMessageBox(
      Handle(), "Nothing was saved: the output folder \"" + folder + "\" cannot be used (" + problem + ").",
      "Pelltrim", MB_ICONWARNING);
  return false;
}

void MainWindow::SaveAllBtnClick(toolkit::Object* /*Sender*/) {
  if (FileListBox.ItemCount() == 0) {
    GetDialogs().Beep(MB_OK);
    return;
  }
  const std::string folder = OutputFolder();
  if (!OutputFolderUsable(folder)) return;
  SaveAllRun run;
  run.stays.assign(entry_paths_.size(), false);
  RunSaveAll(run, folder);
  ReportSaveAll(run);
}

// One batch for the whole list: its temporary files are gone once it is.
// Esc is the engine's stop: no entry is added after it, and every file
// written before it is settled whole (flushed, placed, its capture deleted
// as asked); the entries not reached stay listed.
void MainWindow::RunSaveAll(SaveAllRun& run, const std::string& folder) {
  const std::size_t total = entry_paths_.size();
  const convert::JobOptions options = SaveOptions();
  const bool beep_plain = options.frame == convert::Frame::None;
  // The window is drawn and shows its progress while it works; it takes no
  // other input until the report is up.
  toolkit::BusyProgress progress(*this, static_cast<std::int64_t>(total), "Esc stops");
  bool stop = false, decoded = false;

  convert::BatchSettings settings;
  settings.on_decoded = [&](std::size_t, const capture::Rgb24Image& picture) {
    decoded = true;
    ShowDecoded(picture);
  };
  settings.on_settled = [&](const convert::Outcome& o) {
    progress.Pulse();
    const std::string name = text::BareName(entry_paths_[o.job], text::SystemLeadByte());
    if (run.Count(o, options.delete_source, name) && (beep_plain || FailedToLoad(o))) GetDialogs().Beep(MB_OK);
  };
  settings.should_stop = [&] {
    progress.Pulse();
    return stop = stop || progress.TakeEscape();
  };
  settings.store = file_store_;
  convert::Batch batch(std::move(settings));

  std::size_t k = 0;
  for (; k < total; ++k) {
    progress.Step(static_cast<std::int64_t>(k));
    if ((stop = stop || progress.TakeEscape())) break;
    const std::string& path = entry_paths_[k];
    decoded = false;
    const convert::Added added = batch.Add(
        convert::OpenSource(path, capture::FormOfName(path), convert::TargetPath(folder, path, options.format)),
        options);
    // As a load would: the button says whether this entry's picture decoded.
    if (added.status == convert::Status::Failed && !decoded) SaveOneBtn.SetEnabled(false);
  }
  for (std::size_t rest = k; rest < total; ++rest) run.stays[rest] = true;
  run.not_saved += total - k;
  progress.Step(static_cast<std::int64_t>(k));
  batch.Finish();
}

void MainWindow::ReportSaveAll(const SaveAllRun& run) {
  std::string report = CountsText(run.successes, run.failures);
  for (std::size_t i = 0; i < run.failure_lines.size() && i < kNamedFailures; ++i)
    report.append("\n").append(run.failure_lines[i]);
  if (run.failure_lines.size() > kNamedFailures)
    report.append("\n... and ").append(std::to_string(run.failure_lines.size() - kNamedFailures)).append(" more.");
  if (run.kept > 0) {
    report.append("\n")
        .append(run.kept == 1 ? "1 capture was" : std::to_string(run.kept) + " captures were")
        .append(" kept although saved");
    report.append(run.kept_reason.empty() ? "." : ": " + run.kept_reason + ".");
  }
  if (run.not_saved > 0)
    report.append("\nStopped: ").append(std::to_string(run.not_saved)).append(" entries were not saved.");

  // The entries that were not saved stay, in their order, for another try.
  std::vector<std::string> staying;
  for (std::size_t i = 0; i < entry_paths_.size(); ++i)
    if (run.stays[i]) staying.push_back(entry_paths_[i]);
  ClearFileList();
  {
    toolkit::ItemList::Filling filling(FileListBox);
    for (const std::string& path : staying) AddFileEntry(path);
  }
  GetDialogs().ShowMessageBox(Handle(), report, "Report", 0);
}
