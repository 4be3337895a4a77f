// The command line of pelltrim-cli, parsed into options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/save_engine.h"

namespace cli {

extern const char kUsageLine[];
// "pelltrim-cli" and the project's version.
extern const char kVersionLine[];

enum class FrameMode { None, Outside, Inside };
enum class FileFormat { Bmp, Png };

struct Options {
  std::string output_dir;  // empty: the current folder
  FrameMode frame = FrameMode::None;
  std::uint32_t frame_color = 0;  // 0x00BBGGRR, as the window keeps it
  bool screen_only = false;
  bool delete_source = false;
  // Each BMP's modification time is its capture's own date.
  bool keep_date = false;
  // A capture whose BMP name exists in the output folder is passed over.
  bool skip_existing = false;
  FileFormat format = FileFormat::Bmp;
  convert::PngEffort png_effort = convert::PngEffort::Default;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;  // files and folders, in command-line order
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
  // Options that are accepted but do nothing as given.
  std::vector<std::string> warnings;
  bool ok() const { return error.empty(); }
};

// args excludes the program name. Long options take their value as
// "--name value" or "--name=value", short ones as "-o value".
ParseResult ParseArgs(const std::vector<std::string>& args);

// "RRGGBB" or "#RRGGBB" (hex digits, either case) to 0x00BBGGRR; false when
// malformed.
bool ParseColor(const std::string& rrggbb, std::uint32_t* bbggrr);

}  // namespace cli
