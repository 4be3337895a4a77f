#include "cli/options.h"

#include <cstddef>
#include <utility>

#include "capture/enlarge.h"
#include "cli/naming.h"
#include "text/hex_digit.h"

namespace cli {

const char kUsageLine[] =
    "pelltrim-cli [-o DIR] [-r] [--name PATTERN] [--collision suffix|replace|fail] "
    "[--frame outside|inside] [--frame-color RRGGBB] [--screen-only] [--scale N] "
    "[--delete-source | --skip-existing] [--keep-date] [-f bmp|png] "
    "[--png-effort default|max] [-j N] FILE|FOLDER...";

const char kVersionLine[] = "pelltrim-cli " PELLTRIM_VERSION;

namespace {

// What an option's value did: empty when it was taken, else the usage
// error's text.
using Apply = std::string (*)(const std::string& value, Options& o);

std::string Output(const std::string& v, Options& o) {
  o.output_dir = v;
  return {};
}

// One of a few words, each naming a value: set into into, or the error
// that lists the words ("--frame takes outside or inside, not 'x'").
template <typename T, std::size_t N>
std::string Choose(const char* option, const std::pair<const char*, T> (&words)[N],
                   const std::string& v, T& into) {
  std::string list;
  for (std::size_t i = 0; i < N; ++i) {
    if (v == words[i].first) {
      into = words[i].second;
      return {};
    }
    list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i].first);
  }
  return std::string(option) + " takes " + list + ", not '" + v + "'";
}

std::string Frame(const std::string& v, Options& o) {
  static const std::pair<const char*, convert::Frame> kWords[] = {
      {"outside", convert::Frame::Outside}, {"inside", convert::Frame::Inside}};
  return Choose("--frame", kWords, v, o.frame);
}

std::string Format(const std::string& v, Options& o) {
  static const std::pair<const char*, convert::Format> kWords[] = {
      {"bmp", convert::Format::Bmp}, {"png", convert::Format::Png}};
  return Choose("--format", kWords, v, o.format);
}

std::string PngEffort(const std::string& v, Options& o) {
  static const std::pair<const char*, convert::PngEffort> kWords[] = {
      {"default", convert::PngEffort::Default}, {"max", convert::PngEffort::Max}};
  return Choose("--png-effort", kWords, v, o.png_effort);
}

std::string Collide(const std::string& v, Options& o) {
  static const std::pair<const char*, Collision> kWords[] = {
      {"suffix", Collision::Suffix}, {"replace", Collision::Replace}, {"fail", Collision::Fail}};
  return Choose("--collision", kWords, v, o.collision);
}

std::string FrameColor(const std::string& v, Options& o) {
  if (ParseColor(v, &o.frame_color)) return {};
  return "--frame-color takes six hex digits RRGGBB or #RRGGBB, not '" + v + "'";
}

std::string Scale(const std::string& v, Options& o) {
  if (v.size() == 1 && v[0] >= '1' && v[0] - '0' <= capture::kMaxScale) {
    o.scale = v[0] - '0';
    return {};
  }
  return "--scale takes a whole number from 1 to " + std::to_string(capture::kMaxScale) +
         ", not '" + v + "'";
}

// Up to 256 threads: more than any machine's cores, fewer than a typo's.
std::string Jobs(const std::string& v, Options& o) {
  unsigned n = 0;
  for (std::size_t k = 0; k < v.size() && k < 4; ++k) {
    if (v[k] < '0' || v[k] > '9') return "--jobs takes a number of threads from 1 to 256, not '" + v + "'";
    n = n * 10 + static_cast<unsigned>(v[k] - '0');
  }
  if (v.empty() || v.size() > 3 || n == 0 || n > 256)
    return "--jobs takes a number of threads from 1 to 256, not '" + v + "'";
  o.threads = n;
  return {};
}

std::string Name(const std::string& v, Options& o) {
  std::string problem;
  if (!ParseNamePattern(v, &problem)) return "--name '" + v + "': " + problem;
  o.name_pattern = v;
  return {};
}

// Every option once: its long name, its short letter (0: none), and what it
// sets, through apply when it takes a value, else through flag.
struct Spelling {
  const char* name;
  char letter;
  Apply apply;
  bool Options::*flag;
};
const Spelling kSpellings[] = {
    {"--output", 'o', Output, nullptr},
    {"--recursive", 'r', nullptr, &Options::recursive},
    {"--name", 0, Name, nullptr},
    {"--collision", 0, Collide, nullptr},
    {"--frame", 0, Frame, nullptr},
    {"--frame-color", 0, FrameColor, nullptr},
    {"--screen-only", 0, nullptr, &Options::screen_only},
    {"--scale", 0, Scale, nullptr},
    {"--delete-source", 0, nullptr, &Options::delete_source},
    {"--skip-existing", 0, nullptr, &Options::skip_existing},
    {"--keep-date", 0, nullptr, &Options::keep_date},
    {"--format", 'f', Format, nullptr},
    {"--png-effort", 0, PngEffort, nullptr},
    {"--jobs", 'j', Jobs, nullptr},
    {"--help", 'h', nullptr, &Options::help},
    {"--version", 'V', nullptr, &Options::version},
};

// The option arg spells, and the value it carries attached: "--name=value",
// or "-xvalue" for a short option that takes a value. Nothing when unknown.
const Spelling* Find(const std::string& arg, std::string& value, bool& attached) {
  attached = false;
  const bool is_long = arg.rfind("--", 0) == 0;
  const std::size_t eq = is_long ? arg.find('=') : std::string::npos;
  const std::string name = arg.substr(0, eq);
  for (const Spelling& s : kSpellings) {
    if (is_long && name == s.name) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        attached = true;
      }
      return &s;
    }
    if (is_long || s.letter == 0 || arg.size() < 2 || arg[1] != s.letter) continue;
    if (arg.size() == 2) return &s;
    // "-ovalue" as getopt takes it; "-o=value" is taken for a slip of
    // "--output=value" rather than a folder named "=value".
    if (!s.apply || arg[2] == '=') return nullptr;
    value = arg.substr(2);
    attached = true;
    return &s;
  }
  return nullptr;
}

// The refusals that need the whole command line.
std::string Conflicts(const Options& o) {
  if (o.inputs.empty()) return "no FILE or FOLDER given";
  // A skipped capture's existing output may hold another picture: deleting
  // the capture could lose its only copy.
  if (o.skip_existing && o.delete_source)
    return "--skip-existing cannot be used with --delete-source";
  return {};
}

}  // namespace

bool ParseColor(const std::string& text, std::uint32_t* bbggrr) {
  // "#" is the form colour pickers and style sheets hand out.
  const std::size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
  if (text.size() - start != 6) return false;
  std::uint32_t rgb = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const int d = text::HexDigitValue(text[i]);
    if (d < 0) return false;
    rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
  }
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *bbggrr = (b << 16) | (g << 8) | r;
  return true;
}

ParseResult ParseArgs(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  bool only_inputs = false, frame_color_given = false, collision_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_inputs || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_inputs = true;
      continue;
    }
    std::string value;
    bool attached = false;
    const Spelling* spelling = Find(arg, value, attached);
    const bool is_long = arg.rfind("--", 0) == 0;
    const std::string shown = spelling ? (is_long ? spelling->name : arg.substr(0, 2))
                                       : (is_long ? arg.substr(0, arg.find('=')) : arg);
    if (!spelling) {
      result.error = "unknown option " + shown;
      return result;
    }
    if (!spelling->apply) {
      if (attached) {
        result.error = "option " + shown + " takes no value";
        return result;
      }
      o.*spelling->flag = true;
      continue;
    }
    if (!attached) {
      if (i + 1 >= args.size()) {
        result.error = "option " + shown + " needs a value";
        return result;
      }
      value = args[++i];
    }
    if (std::string error = spelling->apply(value, o); !error.empty()) {
      result.error = std::move(error);
      return result;
    }
    frame_color_given |= spelling->apply == FrameColor;
    collision_given |= spelling->apply == Collide;
  }
  if (o.help || o.version) return result;
  result.error = Conflicts(o);
  // A tree or a pattern brings the same names together far more often than
  // a list of files: there the second one gets a name of its own.
  if (!collision_given && (o.recursive || !o.name_pattern.empty())) o.collision = Collision::Suffix;
  if (frame_color_given && o.frame == convert::Frame::None)
    result.warnings.push_back("--frame-color has no effect without --frame");
  return result;
}

convert::JobOptions JobOptionsFor(const Options& options) {
  convert::JobOptions job;
  job.frame = options.frame;
  job.frame_color = options.frame_color;
  job.screen_only = options.screen_only;
  job.delete_source = options.delete_source;
  job.keep_date = options.keep_date;
  job.format = options.format;
  job.scale = options.scale;
  job.png_effort = options.png_effort;
  return job;
}

}  // namespace cli
