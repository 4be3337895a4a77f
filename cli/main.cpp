// pelltrim-cli: converts capture files and folders into BMP files.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/stop_signals.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "text/path_rules.h"

namespace {
bool SystemCodePageLeadByte(unsigned char b) { return ::IsDBCSLeadByte(b) != 0; }
bool StderrIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }
}  // namespace
#else
#include <unistd.h>

namespace {
bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Paths arrive in the ANSI code page; its lead bytes decide where a name starts.
  text::SetSystemLeadByte(&SystemCodePageLeadByte);
#endif
  std::ios::sync_with_stdio(false);
  cli::CatchStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Run(args, std::cout, std::cerr, StderrIsTerminal(), &cli::StopSignal());
}
