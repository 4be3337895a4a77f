// pelltrim-cli as a function, so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// args excludes the program name. Failure lines, notes and progress go to
// err, the usage text of --help and the final count line to out. progress
// is true when err is a terminal: a batch then shows a progress line.
struct Options;
// The BMP path for a capture: its BMP name in the output folder.
std::string TargetFor(const Options& options, const std::string& source);

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool progress);

}  // namespace cli
