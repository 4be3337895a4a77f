// pelltrim-cli.exe run as a process on a Windows console: Ctrl+C in the
// middle of a batch stops it between steps with the status a POSIX shell
// gives SIGINT, and leaves no temporary file. The test gives itself a
// console of its own, so that the event reaches only it and the program.
// (Ctrl+Break takes the same path in the program; Wine delivers only Ctrl+C
// events between processes, so it is not sent here.)
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture_builder.h"
#include "tests/core/scratch_folder.h"

namespace {

using scratch::ReadAll;
using scratch::ScratchFolder;

// The program as Windows names it (the build knows its POSIX path, which
// Wine shows as drive Z:).
std::string CliPath() {
  std::string path = "Z:" PELLTRIM_CLI_PATH;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

BOOL WINAPI LetCtrlCPass(DWORD event) { return event == CTRL_C_EVENT; }

// A console shared by this test and the programs it starts; this process
// takes no notice of Ctrl+C while it lasts.
class OwnConsole {
 public:
  OwnConsole() {
    ::FreeConsole();
    ready_ = ::AllocConsole() && ::SetConsoleCtrlHandler(&LetCtrlCPass, TRUE);
  }
  OwnConsole(const OwnConsole&) = delete;
  OwnConsole& operator=(const OwnConsole&) = delete;
  ~OwnConsole() {
    ::SetConsoleCtrlHandler(&LetCtrlCPass, FALSE);
    ::FreeConsole();
  }
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::vector<std::string> TempFiles(const ScratchFolder& folder) {
  std::vector<std::string> temps;
  for (const std::string& name : folder.Names())
    if (name.rfind("~pt", 0) == 0) temps.push_back(name);
  return temps;
}

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

TEST(CliConsole, CtrlCInTheMiddleOfABatchLeavesNoTemporaryFile) {
  constexpr int kCaptures = 400;
  ScratchFolder in;
  const std::vector<std::uint8_t> pdb =
      fixtures::WrapPdb(fixtures::TestCardPayload(160, 160, 16, 16, 16));
  for (int i = 0; i < kCaptures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ZTK%04d.PDB", i);
    ASSERT_TRUE(fixtures::WriteBytes(in / name, pdb));
  }
  // The event's handlers run on a thread of their own in each process, which
  // a 32-bit process under qemu-i386 cannot run (test.sh says so).
  if (std::getenv("PELLTRIM_ONE_THREAD"))
    GTEST_SKIP() << "a second thread cannot run in these processes (32-bit Wine under qemu-i386)";
  OwnConsole console;
  // Where no console host starts there is nothing to send the event through.
  if (!console.ready()) GTEST_SKIP() << "no console here: error " << ::GetLastError();

  // A loaded machine may let the batch end before this process looks: such
  // a try proves nothing, and the next one starts afresh.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ScratchFolder out, logs;
    const HANDLE out_file = InheritableFile(logs / "out");
    const HANDLE err_file = InheritableFile(logs / "err");
    ASSERT_NE(out_file, INVALID_HANDLE_VALUE);
    ASSERT_NE(err_file, INVALID_HANDLE_VALUE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out_file;
    si.hStdError = err_file;
    std::string command = "\"" + CliPath() + "\" --output \"" + out.path() + "\" \"" + in.path() + "\"";
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &si, &pi);
    const DWORD start_error = ::GetLastError();
    ::CloseHandle(out_file);
    ::CloseHandle(err_file);
    ASSERT_TRUE(started) << command << ": error " << start_error;
    ::CloseHandle(pi.hThread);

    // Send the event once the batch has written its first temporary file.
    bool caught = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!caught && ::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < give_up) {
      caught = !TempFiles(out).empty();
      if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (caught) {
      ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    }
    const bool ended = ::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(pi.hProcess, 1);
    DWORD status = 0;
    ::GetExitCodeProcess(pi.hProcess, &status);
    ::CloseHandle(pi.hProcess);
    ASSERT_TRUE(ended) << "the program did not stop";
    if (status == 0 && out.Names().size() == kCaptures) continue;  // ended before the event
    ASSERT_TRUE(caught) << "no temporary file appeared; status " << status;
    EXPECT_EQ(status, 130u) << Text(logs / "err");
    EXPECT_EQ(TempFiles(out), std::vector<std::string>{});
    EXPECT_NE(Text(logs / "err").find("pelltrim-cli: stopped by signal 2"), std::string::npos)
        << Text(logs / "err");
    EXPECT_LT(out.Names().size(), static_cast<std::size_t>(kCaptures));
    return;
  }
  FAIL() << "every batch ended before it could be stopped";
}

}  // namespace
