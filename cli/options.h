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

// What a second job of one run whose output name is taken does.
enum class Collision {
  Replace,  // it replaces the first one's file (with a warning)
  Suffix,   // it is written as NAME-2.EXT, NAME-3.EXT and so on
  Fail,     // it fails
};

struct Options {
  std::string output_dir;  // empty: the current folder
  convert::Frame frame = convert::Frame::None;
  std::uint32_t frame_color = 0;  // 0x00BBGGRR, as the window keeps it
  bool screen_only = false;
  bool delete_source = false;
  // Each output's modification time is its capture's own date.
  bool keep_date = false;
  // A capture whose output name exists in the output folder is passed over.
  bool skip_existing = false;
  convert::Format format = convert::Format::Bmp;
  convert::PngEffort png_effort = convert::PngEffort::Default;
  int scale = 1;
  // Folders walked with their sub-folders, mirrored below the output folder.
  bool recursive = false;
  // The output name's pattern (NamePattern); empty: the capture's name.
  std::string name_pattern;
  // Replace unless --collision says otherwise or --name or -r is given.
  Collision collision = Collision::Replace;
  // Threads that decode and encode (-j); 0: one per core.
  unsigned threads = 0;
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
// "--name value" or "--name=value", short ones as "-o value" or "-ovalue".
ParseResult ParseArgs(const std::vector<std::string>& args);

// "RRGGBB" or "#RRGGBB" (hex digits, either case) to 0x00BBGGRR; false when
// malformed.
bool ParseColor(const std::string& rrggbb, std::uint32_t* bbggrr);

// The job options the engine takes from these.
convert::JobOptions JobOptionsFor(const Options& options);

}  // namespace cli
