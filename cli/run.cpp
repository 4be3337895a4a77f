#include "cli/run.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/shown.h"
#include "cli/target.h"
#include "convert/output_folder.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"

namespace cli {

namespace {

constexpr char kProgram[] = "pelltrim-cli: ";

void PrintHelp(std::ostream& out) {
  out << "usage: " << kUsageLine << "\n"
      << "\n"
      << "Converts handheld screen captures (.PDB, .BSV) into 24-bit BMP files named\n"
      << "NAME.BMP after each capture (or PNG files named NAME.PNG with -f png). A\n"
      << "FOLDER contributes its ZTK*.PDB captures, then its ZTK*.BSV captures, each in\n"
      << "name order; its other .PDB and .BSV files are passed over with one warning\n"
      << "(name such a file to convert it).\n"
      << "\n"
      << "  -o, --output DIR      write the BMP files into DIR (default: the current folder)\n"
      << "  --frame outside       add a one-pixel frame around the picture\n"
      << "  --frame inside        paint the frame over the picture's outermost pixels\n"
      << "  --frame-color RRGGBB  the frame's colour, red first, in hex, with or without a\n"
      << "                        leading # (default 000000)\n"
      << "  --screen-only         keep only the rows that belong to the handheld's screen\n"
      << "  --delete-source       delete each capture once its BMP is safely on disk; a\n"
      << "                        different BMP of the same name is then never replaced\n"
      << "  --skip-existing       pass over a capture whose BMP already exists, complete, in\n"
      << "                        the output folder, without reading it (resumes a stopped\n"
      << "                        batch); not with --delete-source\n"
      << "  --keep-date           give each BMP its capture's date as its modification\n"
      << "                        time: a .PDB capture's creation date from its header\n"
      << "                        (read as local time), else the capture file's own\n"
      << "                        modification time\n"
      << "  -f, --format bmp|png  the files' format (default bmp); with png each file is\n"
      << "                        NAME.PNG, and every rule above holds for it as for BMP\n"
      << "  -h, --help            show this help text\n"
      << "  -V, --version         show the version\n"
      << "\n"
      << "The final count goes to standard output, \"N converted, M skipped, K failed\"\n"
      << "(without the skipped part when nothing was skipped); each failure and warning\n"
      << "goes to standard error as one line, \"pelltrim-cli: PATH: reason\".\n"
      << "\n"
      << "Exit status:\n"
      << "  0        every file was converted (or skipped)\n"
      << "  1        some files failed\n"
      << "  2        a usage error, or an output folder that cannot take the BMP files\n"
      << "  128 + N  stopped by signal N (130 for Ctrl+C); no temporary file is left\n";
}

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

convert::JobOptions JobOptionsFor(const Options& options) {
  convert::JobOptions job;
  job.frame = options.frame == FrameMode::Outside  ? convert::Frame::Outside
              : options.frame == FrameMode::Inside ? convert::Frame::Inside
                                                   : convert::Frame::None;
  job.frame_color = options.frame_color;
  job.screen_only = options.screen_only;
  job.delete_source = options.delete_source;
  job.keep_date = options.keep_date;
  job.format = options.format == FileFormat::Png ? convert::Format::Png : convert::Format::Bmp;
  return job;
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
  Tally(Report& report, bool delete_source) : report_(report), delete_source_(delete_source) {}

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
          } else if (flush_failed_.insert(sys::FolderOf(o.target)).second) {
            report_.Line(sys::FolderOf(o.target),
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
  bool delete_source_;
  long converted_ = 0, failed_ = 0, interrupted_ = 0;
  bool left_behind_ = false;
  std::map<std::string, std::string> saved_;  // target key -> the capture saved there
  std::set<std::string> flush_failed_;        // folders whose flush failure was said
};

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool progress, const std::atomic<int>* stop) {
  const auto stop_signal = [stop] { return stop ? stop->load() : 0; };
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
  if (const std::string problem = convert::OutputFolderProblem(options.output_dir); !problem.empty()) {
    err << kProgram << "output folder "
        << Shown(options.output_dir.empty() ? "." : options.output_dir) << ": " << problem << "\n";
    return kExitUsage;
  }

  const std::vector<WorkItem> items = CollectInputs(options.inputs);
  // The files that may be converted; one that turns out to be no capture
  // leaves the count when it is opened.
  std::size_t jobs = 0;
  for (const WorkItem& item : items)
    jobs += item.kind == WorkItem::Kind::Convert || item.kind == WorkItem::Kind::Found;
  ProgressLine line(err, progress && jobs > 1);
  Report report(err, line);
  Tally tally(report, options.delete_source);
  long skipped = 0;
  {
    convert::BatchSettings settings;
    settings.on_settled = [&tally](const convert::Outcome& o) { tally.Settled(o); };
    settings.should_stop = [&stop_signal] { return stop_signal() != 0; };
    convert::Batch batch(std::move(settings));
    const convert::JobOptions job = JobOptionsFor(options);
    std::size_t done = 0, captures_in_folder = 0;
    for (const WorkItem& item : items) {
      if (stop_signal()) break;
      switch (item.kind) {
        case WorkItem::Kind::Refused: tally.Refused(item.path, item.text); break;
        case WorkItem::Kind::Warning: report.Warning(item.path, item.text); break;
        case WorkItem::Kind::FolderEnd:
          if (captures_in_folder == 0) report.Warning(item.path, item.text);
          captures_in_folder = 0;
          break;
        case WorkItem::Kind::Convert:
        case WorkItem::Kind::Found: {
          std::string target = convert::TargetPath(options.output_dir, item.path, job.format);
          // Before the capture is read: a resumed batch costs a few bytes of
          // each done file; one cut short or empty is converted over.
          if (options.skip_existing && convert::IsCompleteOutput(target, job.format)) {
            --jobs;
            ++skipped;
            break;
          }
          // One open serves the content test, the identity and the read; a
          // capture that cannot be opened (a named one, or a folder's that
          // is there but refused: no access, held open elsewhere) goes to
          // the batch with the cause of that open: never a silent skip.
          convert::Source source = convert::OpenSource(item.path, item.form, std::move(target));
          if (!source.is_capture &&
              (source.file || (item.kind == WorkItem::Kind::Found &&
                               sys::IsNoSuchFile(source.open_error)))) {
            // Not a capture, or gone since the folder was listed: nothing to
            // convert. A folder's entry is passed over; a named file fails.
            --jobs;
            if (item.kind == WorkItem::Kind::Convert) batch.Add(std::move(source), job);
            break;
          }
          ++captures_in_folder;
          line.Show(++done, jobs, item.path);
          batch.Add(std::move(source), job);
          break;
        }
      }
    }
    // Also after a stop: the jobs not yet placed settle as interrupted and
    // their temporary files go.
    batch.Finish();
  }
  line.Clear();
  if (const int signal_number = stop_signal()) {
    err << kProgram << "stopped by signal " << signal_number << "; "
        << "the files not counted below were not converted\n";
  }
  out << tally.converted() << " converted, ";
  if (skipped != 0) out << skipped << " skipped, ";
  out << tally.failed() << " failed\n";
  errno = 0;
  out.flush();
  // A count line that did not reach its file (a full disk, a closed pipe)
  // is said where it can be, and the run did not do all it was asked.
  const bool count_lost = !out;
  if (count_lost) {
    const int cause = errno;
    err << kProgram << "cannot write the count to standard output"
        << (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()) << "\n";
    err.flush();
  }
  // A signal during the count line (SIGPIPE from a closed pipe) counts too.
  if (const int signal_number = stop_signal()) return kExitSignalBase + signal_number;
  return tally.failed() == 0 && !tally.left_behind() && !count_lost ? kExitAllConverted
                                                                      : kExitSomeFailed;
}

}  // namespace cli
