#include "cli/options.h"

namespace cli {

const char kUsageLine[] =
    "pelltrim-cli [--output DIR] [--frame outside|inside] [--frame-color RRGGBB] "
    "[--screen-only] [--delete-source] [--format bmp|png] FILE|FOLDER...";

const char kVersionLine[] = "pelltrim-cli " PELLTRIM_VERSION;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseColor(const std::string& rrggbb, std::uint32_t* bbggrr) {
  if (rrggbb.size() != 6) return false;
  std::uint32_t rgb = 0;
  for (char c : rrggbb) {
    const int d = HexDigit(c);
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
  bool only_inputs = false;
  bool frame_color_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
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
    bool has_inline_value = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_inline_value = true;
    }
    const bool takes_value = arg == "--output" || arg == "--frame" || arg == "--frame-color" ||
                             arg == "--format" || arg == "-f";
    if (takes_value && !has_inline_value) {
      if (i + 1 >= args.size()) {
        result.error = "option " + arg + " needs a value";
        return result;
      }
      value = args[++i];
    } else if (!takes_value && has_inline_value) {
      result.error = "option " + arg + " takes no value";
      return result;
    }

    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--output") {
      o.output_dir = value;
    } else if (arg == "--frame") {
      if (value == "outside") o.frame = FrameMode::Outside;
      else if (value == "inside") o.frame = FrameMode::Inside;
      else {
        result.error = "--frame takes outside or inside, not '" + value + "'";
        return result;
      }
    } else if (arg == "--frame-color") {
      if (!ParseColor(value, &o.frame_color)) {
        result.error = "--frame-color takes six hex digits RRGGBB, not '" + value + "'";
        return result;
      }
      frame_color_given = true;
    } else if (arg == "--format" || arg == "-f") {
      if (value == "bmp") o.format = FileFormat::Bmp;
      else if (value == "png") o.format = FileFormat::Png;
      else {
        result.error = "--format takes bmp or png, not '" + value + "'";
        return result;
      }
    } else if (arg == "--screen-only") {
      o.screen_only = true;
    } else if (arg == "--delete-source") {
      o.delete_source = true;
    } else {
      result.error = "unknown option " + arg;
      return result;
    }
  }
  if (!o.help && !o.version && o.inputs.empty()) result.error = "no FILE or FOLDER given";
  if (frame_color_given && o.frame == FrameMode::None)
    result.warnings.push_back("--frame-color has no effect without --frame");
  return result;
}

}  // namespace cli
