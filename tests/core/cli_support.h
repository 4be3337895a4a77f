// What the in-process tests of pelltrim-cli share: a run with its streams
// caught, the lines it prints, the time zone a test reads dates in, and a
// capture with a known date.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/shown.h"
#include "fixtures/capture_builder.h"
#include "tests/core/time_zone.h"

namespace clitest {

struct CliResult {
  int code = -1;
  std::string out, err;
};

inline CliResult RunCli(const std::vector<std::string>& args, bool progress = false,
                        const std::atomic<int>* stop = nullptr) {
  std::ostringstream out, err;
  CliResult r;
  r.code = cli::Run(args, out, err, progress, stop);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// One line of standard error about path.
inline std::string Line(const std::string& path, const std::string& text) {
  return "pelltrim-cli: " + cli::Shown(path) + ": " + text + "\n";
}

using scratch::TimeZone;

// A PDB capture of a w by h test card whose header creation date (offset
// 36, big-endian) is palm.
inline std::vector<std::uint8_t> PdbDated(std::uint32_t palm, int w = 16, int h = 16) {
  std::vector<std::uint8_t> pdb = fixtures::WrapPdb(fixtures::TestCardPayload(w, h, 16, 16, 16));
  for (int i = 0; i < 4; ++i) pdb[36 + i] = static_cast<std::uint8_t>(palm >> (24 - 8 * i));
  return pdb;
}

}  // namespace clitest
