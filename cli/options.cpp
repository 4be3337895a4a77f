/*
 * Turns the argument list into options, stopping at the first argument it cannot accept. ParseArgs
 * walks the list once, looks each option up with Find in a single table that also says whether a
 * value must follow, then branches on the long name, so a short letter and its long form share one
 * path. Rules between options are checked after the walk, so their order does not matter. Nothing
 * is printed here: errors and warnings go back in the ParseResult.
 */
#include "cli/options.h"

#include <cstddef>

#include "text/hex_digit.h"

namespace cli {

const char kUsageLine[] =
    "pelltrim-cli [-o DIR] [--frame outside|inside] [--frame-color RRGGBB] "
    "[--screen-only] [--delete-source | --skip-existing] [--keep-date] [-f bmp|png] "
    "[--png-effort default|max] "
    "FILE|FOLDER...";

const char kVersionLine[] = "pelltrim-cli " PELLTRIM_VERSION;

namespace {

// Every option once: its long name, its short letter (0: none), whether it
// takes a value.
struct Spelling {
  const char* name;
  char letter;
  bool takes_value;
};
// A new option needs a row here and a branch in ParseArgs; with the row alone it would be accepted
// and do nothing.
constexpr Spelling kSpellings[] = {
    {"--output", 'o', true},        {"--frame", 0, true},
    {"--frame-color", 0, true},     {"--screen-only", 0, false},
    {"--delete-source", 0, false},  {"--skip-existing", 0, false},
    {"--keep-date", 0, false},      {"--format", 'f', true},
    {"--png-effort", 0, true},
    {"--help", 'h', false},         {"--version", 'V', false},
};

// Matches the whole argument, so a value glued to a letter ("-fpng") or joined letters find
// nothing. Null when unknown.
const Spelling* Find(const std::string& arg) {
  for (const Spelling& s : kSpellings) {
    if (arg == s.name) return &s;
    if (s.letter != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == s.letter) return &s;
  }
  return nullptr;
}

}  // namespace

bool ParseColor(const std::string& text, std::uint32_t* bbggrr) {
  // "#" is the form colour pickers and style sheets hand out.
  const std::size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
  // start is 1 only for non-empty text, so the subtraction cannot wrap; a lone "#" leaves 0 digits
  // and is refused.
  if (text.size() - start != 6) return false;
  std::uint32_t rgb = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const int d = text::HexDigitValue(text[i]);
    if (d < 0) return false;
    rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
  }
  // "FF8000" gives r 0xFF, g 0x80, b 0x00, stored as 0x0080FF. A malformed text returns earlier
  // and leaves *bbggrr as it was.
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *bbggrr = (b << 16) | (g << 8) | r;
  return true;
}

ParseResult ParseArgs(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  bool only_inputs = false;
  bool frame_color_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" and an empty argument count as inputs.
    if (only_inputs || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_inputs = true;
      continue;
    }
    // "--name=value" is taken as well as "--name value".
    std::string value;
    // Kept apart from value because "--output=" gives an empty value that must not pull in the
    // next argument.
    bool has_inline_value = false;
    // Splits at the first '=' only: "--output=a=b" yields "a=b". Short options are not split, so
    // "-o=x" is unknown.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_inline_value = true;
    }
    const Spelling* spelling = Find(arg);
    if (!spelling) {
      result.error = "unknown option " + arg;
      return result;
    }
    if (spelling->takes_value && !has_inline_value) {
      if (i + 1 >= args.size()) {
        result.error = "option " + arg + " needs a value";
        return result;
      }
      // Takes the next argument even if it starts with '-', and steps past it.
      value = args[++i];
    } else if (!spelling->takes_value && has_inline_value) {
      result.error = "option " + arg + " takes no value";
      return result;
    }

    const std::string name = spelling->name;
    if (name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--output") {
      o.output_dir = value;
    } else if (name == "--frame") {
      if (value == "outside") o.frame = FrameMode::Outside;
      else if (value == "inside") o.frame = FrameMode::Inside;
      else {
        result.error = "--frame takes outside or inside, not '" + value + "'";
        return result;
      }
    } else if (name == "--frame-color") {
      if (!ParseColor(value, &o.frame_color)) {
        result.error = "--frame-color takes six hex digits RRGGBB or #RRGGBB, not '" + value + "'";
        return result;
      }
      // The colour itself cannot tell: black is 0, the default too.
      frame_color_given = true;
    } else if (name == "--screen-only") {
      o.screen_only = true;
    } else if (name == "--delete-source") {
      o.delete_source = true;
    } else if (name == "--skip-existing") {
      o.skip_existing = true;
    } else if (name == "--keep-date") {
      o.keep_date = true;
    } else if (name == "--format") {
      if (value == "bmp") o.format = FileFormat::Bmp;
      else if (value == "png") o.format = FileFormat::Png;
      else {
        result.error = "--format takes bmp or png, not '" + value + "'";
        return result;
      }
    } else if (name == "--png-effort") {
      if (value == "default") o.png_effort = convert::PngEffort::Default;
      else if (value == "max") o.png_effort = convert::PngEffort::Max;
      else {
        result.error = "--png-effort takes default or max, not '" + value + "'";
        return result;
      }
    }
  }
  // Help and version need no inputs, but an error met during the walk has already returned.
  if (o.help || o.version) return result;
  if (o.inputs.empty()) result.error = "no FILE or FOLDER given";
  // A skipped capture's existing BMP may hold another picture: deleting the
  // capture could lose its only copy.
  else if (o.skip_existing && o.delete_source)
    result.error = "--skip-existing cannot be used with --delete-source";
  if (frame_color_given && o.frame == FrameMode::None)
    result.warnings.push_back("--frame-color has no effect without --frame");
  return result;
}

}  // namespace cli
