// pelltrim-cli: converts capture files and folders into BMP files.
#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/stop_signals.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/console_win32.h"
#include "sys/path_text.h"

// The arguments come as UTF-16 and stay whole as UTF-8 inside: a name
// outside the ANSI code page (Cyrillic on a Japanese system, an emoji
// anywhere) reaches the file system as it was typed. UTF-8 has no byte
// that could hide a separator, so the path rules need no lead-byte test.
int wmain(int argc, wchar_t** argv) {
  sys::SetPathText(sys::PathText::Utf8);
  cli::CatchStopSignals();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(sys::NarrowPath(argv[i]));
  cli::StandardHandleBuf out_buf(STD_OUTPUT_HANDLE), err_buf(STD_ERROR_HANDLE);
  std::ostream out(&out_buf), err(&err_buf);
  // Each failure shows as it happens, as standard error does.
  err.setf(std::ios::unitbuf);
  const bool progress = ::_isatty(::_fileno(stderr)) != 0;
  return cli::Run(args, out, err, progress, &cli::StopSignal());
}
#else
#include <unistd.h>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  cli::CatchStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0, &cli::StopSignal());
}
#endif
