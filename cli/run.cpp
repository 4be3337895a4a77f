#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/help.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/shown.h"
#include "cli/target.h"
#include "convert/output_folder.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "sys/processors.h"
#include "text/path_rules.h"

namespace cli {

namespace {

constexpr char kProgram[] = "pelltrim-cli: ";

// One line on a terminal, rewritten in place; cleared before any other line.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  void Show(std::size_t done, std::size_t total, const std::string& path) {
    if (!enabled_) return;
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
    std::string line;
    line.append("[").append(std::to_string(done)).append("/").append(std::to_string(total));
    line.append("] ").append(Shown(path));
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    Clear();
    err_ << line << std::flush;
    shown_ = line.size();
  }
  void Clear() {
    if (shown_ == 0) return;
    err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
    shown_ = 0;
  }

 private:
  static constexpr std::size_t kWidth = 79;
  std::ostream& err_;
  bool enabled_;
  std::size_t shown_ = 0;
};

// Every line of err but the progress line goes through here.
class Report {
 public:
  Report(std::ostream& err, ProgressLine& progress) : err_(err), progress_(progress) {}
  void Line(const std::string& path, const std::string& text) {
    progress_.Clear();
    err_ << kProgram << Shown(path) << ": " << text << "\n";
  }
  void Warning(const std::string& path, const std::string& text) {
    Line(path, "warning: " + text);
  }

 private:
  std::ostream& err_;
  ProgressLine& progress_;
};

// The engine's workers for -j N: N threads beside this one, or none for one
// thread. Without -j, PELLTRIM_JOBS when it holds a number, else what the
// platform can keep busy (one per core).
unsigned WorkersFor(unsigned threads) {
  if (threads == 0) {
    if (const char* jobs = std::getenv("PELLTRIM_JOBS")) {
      const ParseResult given = ParseArgs({"-j", jobs, "-"});
      if (given.ok()) threads = given.options.threads;
    }
  }
  if (threads == 0) threads = sys::ProcessorsForWork();
  return threads > 1 ? threads : 0;
}

bool OutputSide(convert::Reason reason) {
  switch (reason) {
    case convert::Reason::TargetIsSource:
    case convert::Reason::TargetDiffers:
    case convert::Reason::TargetIsFolder:
    case convert::Reason::TargetIsSpecial:
    case convert::Reason::TargetIsBrokenLink:
    case convert::Reason::TargetReadOnly:
    case convert::Reason::CannotCreate:
    case convert::Reason::WriteFailed:
    case convert::Reason::FlushFailed:
    case convert::Reason::PlaceFailed:
    case convert::Reason::DateFailed:
      return true;
    default:
      return false;
  }
}

std::string ReasonText(const convert::Outcome& outcome) {
  // A capture that cannot be opened: the system's own words say why.
  if (outcome.reason == convert::Reason::CannotRead && outcome.system_error != 0)
    return sys::SystemErrorText(outcome.system_error);
  return convert::Describe(outcome);
}

// Counts the outcomes and says what the user should know of each.
class Tally {
 public:
  // note_replacements: two jobs of the run may write one name (--collision
  // replace), and the later one's warning says so.
  Tally(Report& report, bool delete_source, bool note_replacements)
      : report_(report), delete_source_(delete_source), note_replacements_(note_replacements) {}

  void Refused(const std::string& path, const std::string& text) {
    report_.Line(path, text);
    ++failed_;
  }

  void Settled(const convert::Outcome& o) {
    if (!o.left_behind.empty()) {
      report_.Warning(o.target, convert::DescribeLeftBehind(o));
      left_behind_ = true;
    }
    switch (o.status) {
      case convert::Status::Saved:
        if (convert::CountsAsFailed(o)) {
          // Placed, yet its source is not the capture it was made from, or
          // its folder's flush failed (said once per folder).
          ++failed_;
          if (o.reason != convert::Reason::FlushFailed) {
            report_.Line(o.source, ReasonText(o));
          } else if (flush_failed_.insert(text::FileFolderOf(o.target)).second) {
            report_.Line(text::FileFolderOf(o.target),
                         ReasonText(o) + (delete_source_ ? " (its captures are kept)" : ""));
          }
          NoteReplacement(o);
          break;
        }
        ++converted_;
        if (o.reason != convert::Reason::None) report_.Warning(o.source, ReasonText(o));
        if (o.date_note != convert::DateNote::None)
          report_.Warning(o.target, convert::DescribeDate(o));
        NoteReplacement(o);
        break;
      case convert::Status::Failed:
        if (o.reason == convert::Reason::Interrupted) {
          ++interrupted_;
        } else if (OutputSide(o.reason)) {
          ++failed_;
          report_.Line(o.target, ReasonText(o) + " (capture " + Shown(o.source) +
                                     (delete_source_ ? ", kept)" : ")"));
        } else {
          ++failed_;
          report_.Line(o.source, ReasonText(o));
        }
        break;
      case convert::Status::Pending:
        break;
    }
  }

  long converted() const { return converted_; }
  long failed() const { return failed_; }
  long interrupted() const { return interrupted_; }
  // A file of the run's own stayed behind: the status says so.
  bool left_behind() const { return left_behind_; }

 private:
  // Two captures of one run with one BMP name: the later BMP replaces the
  // earlier one, which the user should not learn from a missing picture.
  void NoteReplacement(const convert::Outcome& o) {
    if (!note_replacements_) return;
    auto [it, first] = saved_.try_emplace(TargetKey(o.target), o.source);
    if (first) return;
    // With sources deleted, a second save of one name only confirmed the
    // same bytes: nothing was replaced.
    if (o.replaced)
      report_.Warning(o.source, "its " + convert::FormatName(o.format) + " " + Shown(o.target) +
                                    " replaces the one made from " + Shown(it->second) +
                                    " in this run");
    it->second = o.source;
  }

  Report& report_;
  bool delete_source_, note_replacements_;
  long converted_ = 0, failed_ = 0, interrupted_ = 0;
  bool left_behind_ = false;
  std::map<std::string, std::string> saved_;  // target key -> the capture saved there
  std::set<std::string> flush_failed_;        // folders whose flush failure was said
};

// Makes each capture of the walk a job of the batch, or says why not.
class Intake {
 public:
  Intake(const Options& options, convert::Batch& batch, Tally& tally, Report& report,
         ProgressLine& line, std::size_t jobs)
      : options_(options), job_(JobOptionsFor(options)), targets_(options), batch_(batch),
        tally_(tally), report_(report), line_(line), jobs_(jobs) {}

  // False when item is passed over: a folder's entry that is no capture.
  bool Take(const WorkItem& item);
  long skipped() const { return skipped_; }
  void FolderDone(const WorkItem& end) { targets_.FolderDone(end); }

 private:
  // Not a capture, or gone since the folder was listed: nothing to convert.
  // A folder's entry is passed over; a named file fails.
  bool NothingHere(const WorkItem& item, const convert::Source& source) const {
    return !source.is_capture &&
           (source.file ||
            (item.kind == WorkItem::Kind::Found && sys::IsNoSuchFile(source.open_error)));
  }
  bool PassOver(const WorkItem& item, convert::Source& source) {
    Uncount();
    if (item.kind == WorkItem::Kind::Found) return false;
    if (source.target.empty())
      source.target = convert::TargetPath(options_.output_dir, item.path, job_.format);
    batch_.Add(std::move(source), job_);
    return true;
  }
  // A file the progress line counted that it will not show.
  void Uncount() { jobs_ -= jobs_ != 0; }
  bool Refuse(const std::string& path, const std::string& text) {
    Uncount();
    tally_.Refused(path, text);
    return true;
  }

  const Options& options_;
  const convert::JobOptions job_;
  Targets targets_;
  convert::Batch& batch_;
  Tally& tally_;
  Report& report_;
  ProgressLine& line_;
  std::size_t jobs_, done_ = 0;
  long skipped_ = 0;
};

bool Intake::Take(const WorkItem& item) {
  // One open serves the content test, the identity, the date a name may
  // need and the read; a capture that cannot be opened (a named one, or a
  // folder's that is there but refused: no access, held open elsewhere)
  // goes to the batch with the cause of that open: never a silent skip.
  std::optional<convert::Source> source;
  if (targets_.NeedsDate()) {
    source = convert::OpenSource(item.path, item.form, {});
    if (NothingHere(item, *source)) return PassOver(item, *source);
    if (!source->file) {
      convert::Outcome failed;
      failed.reason = convert::Reason::CannotRead;
      failed.capture_error = capture::CaptureError::CannotOpen;
      failed.system_error = source->open_error;
      return Refuse(item.path, ReasonText(failed));
    }
  }
  const Targets::Plan plan = targets_.For(item, source ? &*source->file : nullptr);
  if (!plan.refusal.empty()) return Refuse(item.path, plan.refusal);
  // Before the capture is read: a resumed batch costs a few bytes of each
  // done file; one cut short or empty is converted over.
  if (options_.skip_existing && convert::IsCompleteOutput(plan.target, job_.format)) {
    targets_.Claim(plan, item.path);
    Uncount();
    ++skipped_;
    return true;
  }
  if (!source) source = convert::OpenSource(item.path, item.form, {});
  source->target = plan.target;
  if (NothingHere(item, *source)) return PassOver(item, *source);
  if (const std::string problem = targets_.MakeFolderFor(item); !problem.empty())
    return Refuse(plan.target, problem + " (capture " + Shown(item.path) +
                                   (options_.delete_source ? ", kept)" : ")"));
  targets_.Claim(plan, item.path);
  if (!plan.note.empty()) report_.Warning(item.path, plan.note);
  line_.Show(++done_, jobs_, item.path);
  batch_.Add(std::move(*source), job_);
  return true;
}


// The progress line's count: a walk of its own, by the folder as the run's,
// where a terminal shows it.
std::size_t CountJobs(const Options& options) {
  std::size_t jobs = 0;
  Inputs counting(options.inputs, options.recursive, options.output_dir);
  for (WorkItem item; counting.Next(item);)
    jobs += item.kind == WorkItem::Kind::Convert || item.kind == WorkItem::Kind::Found;
  return jobs;
}

// Walks the inputs into one batch and settles it, also after a stop; how
// many captures were passed over as done already.
long ConvertAll(const Options& options, const std::function<int()>& stop_signal, Tally& tally,
                Report& report, ProgressLine& line, std::size_t jobs) {
  convert::BatchSettings settings;
  settings.on_settled = [&tally](const convert::Outcome& o) { tally.Settled(o); };
  settings.should_stop = [&stop_signal] { return stop_signal() != 0; };
  settings.workers = WorkersFor(options.threads);
  convert::Batch batch(std::move(settings));
  Intake intake(options, batch, tally, report, line, jobs);
  Inputs inputs(options.inputs, options.recursive, options.output_dir);
  bool yielded_in_folder = false;
  for (WorkItem item; !stop_signal() && inputs.Next(item);) {
    switch (item.kind) {
      case WorkItem::Kind::Refused: tally.Refused(item.path, item.text); break;
      case WorkItem::Kind::FolderEnd:
        if (const std::string warning = FolderWarning(item, yielded_in_folder); !warning.empty())
          report.Warning(item.path, warning);
        yielded_in_folder = false;
        // Its tree is the last input: nothing later can reach its output folder.
        if (!inputs.MoreInputs()) intake.FolderDone(item);
        break;
      case WorkItem::Kind::Convert:
      case WorkItem::Kind::Found:
        yielded_in_folder |= intake.Take(item);
        break;
    }
  }
  // Also after a stop: the jobs written settle whole, the rest as
  // interrupted, and their temporary files go.
  batch.Finish();
  return intake.skipped();
}

// The count line on standard output; false when it did not reach its file
// (a full disk, a closed pipe), which is then said on standard error.
bool PrintCount(std::ostream& out, std::ostream& err, const Tally& tally, long skipped) {
  out << tally.converted() << " converted, ";
  if (skipped != 0) out << skipped << " skipped, ";
  out << tally.failed() << " failed\n";
  errno = 0;
  out.flush();
  if (out) return true;
  const int cause = errno;
  err << kProgram << "cannot write the count to standard output"
      << (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()) << "\n";
  err.flush();
  return false;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool progress, const std::atomic<int>* stop) {
  const std::function<int()> stop_signal = [stop] { return stop ? stop->load() : 0; };
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.ok()) {
    err << kProgram << Shown(parsed.error) << "\n"
        << "usage: " << kUsageLine << "\n";
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    if (options.help) PrintHelp(out);
    else out << kVersionLine << "\n";
    out.flush();
    return stop_signal() ? kExitSignalBase + stop_signal() : kExitAllConverted;
  }
  for (const std::string& warning : parsed.warnings)
    err << kProgram << "warning: " << Shown(warning) << "\n";
  if (const std::string problem = convert::OutputFolderProblem(options.output_dir);
      !problem.empty()) {
    err << kProgram << "output folder "
        << Shown(options.output_dir.empty() ? "." : options.output_dir) << ": " << problem << "\n";
    return kExitUsage;
  }

  const std::size_t jobs = progress ? CountJobs(options) : 0;
  ProgressLine line(err, progress && jobs > 1);
  Report report(err, line);
  Tally tally(report, options.delete_source, options.collision == Collision::Replace);
  const long skipped = ConvertAll(options, stop_signal, tally, report, line, jobs);
  line.Clear();
  if (const int signal_number = stop_signal()) {
    err << kProgram << "stopped by signal " << signal_number << "; "
        << "the files not counted below were not converted\n";
  }
  const bool nothing = tally.converted() + tally.failed() + tally.interrupted() + skipped == 0;
  if (nothing && !stop_signal()) err << kProgram << "nothing to convert\n";
  const bool count_written = PrintCount(out, err, tally, skipped);
  // A signal during the count line (SIGPIPE from a closed pipe) counts too.
  if (const int signal_number = stop_signal()) return kExitSignalBase + signal_number;
  return tally.failed() == 0 && !tally.left_behind() && count_written && !nothing
             ? kExitAllConverted
             : kExitSomeFailed;
}

}  // namespace cli
