#include "cli/run.h"

#include <cstddef>
#include <string>

#include "cli/converter.h"
#include "cli/inputs.h"
#include "cli/options.h"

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

}  // namespace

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
  Converter converter(parsed.options);
  ProgressLine line(err, progress && items.size() > 1);
  long converted = 0, failed = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WorkItem& item = items[i];
    line.Show(i + 1, items.size(), item.path);
    std::string reason = item.refused;
    std::string note;
    if (reason.empty()) {
      const Outcome outcome = converter.Convert(item.path);
      if (!outcome.converted) reason = outcome.reason;
      note = outcome.note;
    }
    if (!reason.empty()) {
      line.Clear();
      err << item.path << ": " << reason << "\n";
      ++failed;
    } else {
      if (!note.empty()) {
        line.Clear();
        err << item.path << ": " << note << "\n";
      }
      ++converted;
    }
  }
  line.Clear();
  out << converted << " converted, " << failed << " failed\n";
  return failed == 0 ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace cli
