#include "cli/run.h"

#include <cstddef>
#include <string>
#include <utility>

#include "cli/inputs.h"
#include "cli/options.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace cli {

namespace {

void PrintHelp(std::ostream& out) {
  out << "usage: " << kUsageLine << "\n"
      << "\n"
      << "Converts handheld screen captures (.PDB, .BSV) into 24-bit BMP files named\n"
      << "NAME.BMP after each capture. A FOLDER contributes its ZTK*.PDB captures, then\n"
      << "its ZTK*.BSV captures.\n"
      << "\n"
      << "  --output DIR          write the BMP files into DIR (default: the current folder)\n"
      << "  --frame outside       add a one-pixel frame around the picture\n"
      << "  --frame inside        paint the frame over the picture's outermost pixels\n"
      << "  --frame-color RRGGBB  the frame's colour, red first, in hex (default 000000)\n"
      << "  --screen-only         keep only the rows that belong to the handheld's screen\n"
      << "  --delete-source       delete each capture once its BMP is safely written\n"
      << "  --help                show this text\n"
      << "\n"
      << "Exit status: 0 when every file was converted, 1 when some failed, 2 for a usage error.\n";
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
    line.append("] ").append(path);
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

convert::JobOptions JobOptionsFor(const Options& options) {
  convert::JobOptions job;
  job.frame = options.frame == FrameMode::Outside  ? convert::Frame::Outside
              : options.frame == FrameMode::Inside ? convert::Frame::Inside
                                                   : convert::Frame::None;
  job.frame_color = options.frame_color;
  job.screen_only = options.screen_only;
  job.delete_source = options.delete_source;
  return job;
}

}  // namespace

std::string TargetFor(const Options& options, const std::string& source) {
  // The name rule knows '\\' and ':'; a typed path may separate with '/'
  // as well, on Windows too. No double-byte character has 0x2F as its
  // second byte, so a search from the end is safe here.
  std::string bare = source;
  if (const auto slash = bare.rfind('/'); slash != std::string::npos) bare.erase(0, slash + 1);
  return sys::JoinPath(options.output_dir, text::BmpName(bare, text::SystemLeadByte()));
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool progress) {
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.ok()) {
    err << "pelltrim-cli: " << parsed.error << "\n"
        << "usage: " << kUsageLine << "\n";
    return kExitUsage;
  }
  if (parsed.options.help) {
    PrintHelp(out);
    return kExitAllConverted;
  }

  const std::vector<WorkItem> items = CollectInputs(parsed.options.inputs);
  ProgressLine line(err, progress && items.size() > 1);
  long converted = 0, failed = 0;
  // Outcomes arrive when the batch flushes: a failure, or a success with a
  // note (the source kept, and why).
  convert::BatchSettings settings;
  settings.on_settled = [&](const convert::Outcome& outcome) {
    const std::string text = convert::Describe(outcome);
    if (!text.empty()) {
      line.Clear();
      err << outcome.source << ": " << text << "\n";
    }
    if (outcome.status == convert::Status::Saved) ++converted;
    else ++failed;
  };
  convert::Batch batch(std::move(settings));
  const convert::JobOptions job = JobOptionsFor(parsed.options);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WorkItem& item = items[i];
    line.Show(i + 1, items.size(), item.path);
    if (!item.refused.empty()) {
      line.Clear();
      err << item.path << ": " << item.refused << "\n";
      ++failed;
      continue;
    }
    batch.AddCapture(item.path, TargetFor(parsed.options, item.path), job);
  }
  batch.Finish();
  line.Clear();
  out << converted << " converted, " << failed << " failed\n";
  return failed == 0 ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace cli
