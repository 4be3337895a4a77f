// pelltrim-cli as a function, so that tests run it in-process.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeFailed = 1;
// A usage error, or an output folder that cannot take the BMP files.
inline constexpr int kExitUsage = 2;
// Stopped by signal n: 128 + n.
inline constexpr int kExitSignalBase = 128;

// args excludes the program name. The usage text of --help, the version of
// --version and the final count line go to out; every other line goes to
// err: "pelltrim-cli: PATH: reason" for a file that failed, "pelltrim-cli:
// PATH: warning: ..." for something the user should know, and, when
// progress is true (err is a terminal), a progress line rewritten in place.
//
// stop, when given, is polled between files and between the steps of the
// final flush: a nonzero value is the number of the signal that asked the
// run to stop. The run then removes its temporary files and returns 128 plus
// that number.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool progress, const std::atomic<int>* stop = nullptr);

}  // namespace cli
