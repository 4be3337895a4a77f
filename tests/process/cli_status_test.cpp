// pelltrim-cli run as a process: stopped by signals, writing into a closed
// pipe, and refused by the system's access rights (run as an unprivileged
// user when the tests run as root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture_builder.h"
#include "tests/core/scratch_folder.h"

namespace {

using scratch::ReadAll;
using scratch::ScratchFolder;

constexpr uid_t kNobody = 65534;

constexpr int kNoMountHere = 122;

struct Child {
  pid_t pid = -1;
};

// A small file system of its own at a folder, seen by the child alone.
struct Mount {
  std::string at;
  unsigned long flags = 0;  // MS_RDONLY for a read-only one
  const char* options = "size=64k";
};

// Starts pelltrim-cli with args; stdout and stderr go to the given
// descriptors. as_nobody: with the rights of an unprivileged user.
Child Start(const std::vector<std::string>& args, int out_fd, int err_fd, bool as_nobody,
            const Mount* mount = nullptr) {
  std::vector<std::string> argv_text = {PELLTRIM_CLI_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // The test runner's own dispositions must not reach the program.
    ::signal(SIGPIPE, SIG_DFL);
    if (mount && (::unshare(CLONE_NEWNS) != 0 ||
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  ::mount("tmpfs", mount->at.c_str(), "tmpfs", mount->flags, mount->options) != 0))
      ::_exit(kNoMountHere);
    if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                      ::setuid(kNobody) != 0))
      ::_exit(120);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  return child;
}

int Wait(const Child& child) {
  int status = 0;
  if (::waitpid(child.pid, &status, 0) != child.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Whether the child has ended, without collecting its status.
bool Ended(const Child& child) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child.pid;
}

int OpenFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

// Starts pelltrim-cli with its stdout and stderr in logs' "stdout" and "stderr".
Child StartLogged(const std::vector<std::string>& args, const ScratchFolder& logs,
                  bool as_nobody = false, const Mount* mount = nullptr) {
  const int out_fd = OpenFile(logs / "stdout"), err_fd = OpenFile(logs / "stderr");
  const Child child = Start(args, out_fd, err_fd, as_nobody, mount);
  ::close(out_fd);
  ::close(err_fd);
  return child;
}

// Runs pelltrim-cli to its end with its output in logs; gives its status,
// stdout and stderr.
int RunToEnd(const std::vector<std::string>& args, const ScratchFolder& logs, std::string& out,
             std::string& err, bool as_nobody = false, const Mount* mount = nullptr) {
  const int status = Wait(StartLogged(args, logs, as_nobody, mount));
  out = Text(logs / "stdout");
  err = Text(logs / "stderr");
  return status;
}

std::vector<std::string> TempFiles(const ScratchFolder& folder) {
  std::vector<std::string> temps;
  for (const std::string& name : folder.Names())
    if (name.rfind("~pt", 0) == 0) temps.push_back(name);
  return temps;
}

// count captures of side by side pixels, ZTK0000.PDB onward.
void WriteCaptures(const std::string& folder, int count, int side = 160) {
  const std::vector<std::uint8_t> pdb =
      fixtures::WrapPdb(fixtures::TestCardPayload(side, side, 16, 16, 16));
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/ZTK%04d.PDB", i);
    ASSERT_TRUE(fixtures::WriteBytes(folder + name, pdb));
  }
}

TEST(CliProcess, SigtermInTheMiddleOfABatchLeavesNoTemporaryFile) {
  ScratchFolder in;
  WriteCaptures(in.path(), 400);
  // A machine under load may let the batch end before this process looks:
  // such a try proves nothing, and the next one starts afresh.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ScratchFolder out, logs;
    const Child child = StartLogged({"--output", out.path(), in.path()}, logs);

    // Signal once the batch has written its first temporary file.
    bool caught = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && !Ended(child) && std::chrono::steady_clock::now() < give_up) {
      caught = !TempFiles(out).empty();
      if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (caught) {
      ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    }
    const int status = Wait(child);
    if (status == 0 && out.Names().size() == 400) continue;  // ended before the signal
    ASSERT_TRUE(caught) << "no temporary file appeared; status " << status;
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(TempFiles(out), std::vector<std::string>{});
    EXPECT_NE(Text(logs / "stderr").find("pelltrim-cli: stopped by signal 15"), std::string::npos)
        << Text(logs / "stderr");
    EXPECT_LT(out.Names().size(), 400u);
    return;
  }
  FAIL() << "every batch ended before it could be stopped";
}

// A batch stopped halfway through its placements, run again with
// --skip-existing: the BMPs already there stay the very files they are, and
// only the missing ones are converted.
TEST(CliProcess, ABatchStoppedBySigtermResumesWithSkipExisting) {
  constexpr int kCaptures = 1000;
  ScratchFolder in;
  WriteCaptures(in.path(), kCaptures, 16);
  // The placements take a few milliseconds: a try that misses them proves
  // nothing, and the next one starts afresh.
  for (int attempt = 0; attempt < 10; ++attempt) {
    ScratchFolder out, logs;
    const Child child = StartLogged({"-o", out.path(), in.path()}, logs);
    const std::string first = out / "ZTK0000.BMP";
    struct stat st{};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool placing = false;
    while (!placing && !Ended(child) && std::chrono::steady_clock::now() < give_up)
      placing = ::stat(first.c_str(), &st) == 0;
    if (placing) {
      ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    }
    const int status = Wait(child);
    std::vector<std::string> bmps;
    for (const std::string& name : out.Names())
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BMP") == 0) bmps.push_back(name);
    if (status != 128 + SIGTERM || bmps.empty() || bmps.size() == kCaptures) continue;
    EXPECT_EQ(TempFiles(out), std::vector<std::string>{});

    // Who each placed BMP is, to see that the second run leaves it alone.
    std::vector<ino_t> inodes;
    for (const std::string& name : bmps) {
      ASSERT_EQ(::stat((out / name).c_str(), &st), 0);
      inodes.push_back(st.st_ino);
    }
    std::string out_text, err_text;
    EXPECT_EQ(RunToEnd({"--skip-existing", "-o", out.path(), in.path()}, logs, out_text, err_text),
              0)
        << err_text;
    EXPECT_EQ(out_text, std::to_string(kCaptures - bmps.size()) + " converted, " +
                            std::to_string(bmps.size()) + " skipped, 0 failed\n");
    EXPECT_EQ(err_text, "");
    EXPECT_EQ(out.Names().size(), static_cast<std::size_t>(kCaptures));
    for (std::size_t i = 0; i < bmps.size(); ++i) {
      ASSERT_EQ(::stat((out / bmps[i]).c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, inodes[i]) << bmps[i];
    }
    EXPECT_EQ(ReadAll(out / "ZTK0999.BMP"), ReadAll(out / "ZTK0000.BMP"));
    return;
  }
  GTEST_SKIP() << "no try was stopped between its placements";
}

std::vector<std::string> Bmps(const ScratchFolder& folder) {
  std::vector<std::string> bmps;
  for (const std::string& name : folder.Names())
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BMP") == 0) bmps.push_back(name);
  return bmps;
}

// Starts a 1,000-capture batch and signals it once it has written at least
// `written` temporaries, before its flush; false when it ended first.
bool StopWhileWritten(const Child& child, const ScratchFolder& out, std::size_t written) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Ended(child) && std::chrono::steady_clock::now() < give_up) {
    if (TempFiles(out).size() >= written) return ::kill(child.pid, SIGINT) == 0;
  }
  return false;
}

// Ctrl+C amid a batch keeps what is written: each capture written by then
// is placed, complete, and counted; nothing else is there; a second run
// with --skip-existing converts exactly the rest.
TEST(CliProcess, SigintKeepsWhatIsWrittenAndTheNextRunDoesTheRest) {
  constexpr int kCaptures = 1000;
  ScratchFolder in;
  WriteCaptures(in.path(), kCaptures, 48);
  for (int attempt = 0; attempt < 5; ++attempt) {
    ScratchFolder out, logs;
    const Child child = StartLogged({"-o", out.path(), in.path()}, logs);
    const bool stopped = StopWhileWritten(child, out, 100);
    const int status = Wait(child);
    if (!stopped || status == 0) continue;  // it ended before the signal: again
    EXPECT_EQ(status, 128 + SIGINT);
    const std::vector<std::string> bmps = Bmps(out);
    EXPECT_GE(bmps.size(), 100u) << "the written captures were thrown away";
    EXPECT_LT(bmps.size(), static_cast<std::size_t>(kCaptures));
    EXPECT_EQ(out.Names(), bmps) << "a temporary or another file is left";
    const std::vector<std::uint8_t> whole = ReadAll(out / "ZTK0000.BMP");
    EXPECT_EQ(whole.size(), 54u + 48u * 48u * 3u);
    for (const std::string& name : bmps) EXPECT_EQ(ReadAll(out / name), whole) << name;
    EXPECT_EQ(Text(logs / "stdout"), std::to_string(bmps.size()) + " converted, 0 failed\n");

    std::string out_text, err_text;
    EXPECT_EQ(RunToEnd({"--skip-existing", "-o", out.path(), in.path()}, logs, out_text, err_text),
              0)
        << err_text;
    EXPECT_EQ(out_text, std::to_string(kCaptures - bmps.size()) + " converted, " +
                            std::to_string(bmps.size()) + " skipped, 0 failed\n");
    EXPECT_EQ(Bmps(out).size(), static_cast<std::size_t>(kCaptures));
    return;
  }
  FAIL() << "every batch ended before it could be stopped";
}

// A second Ctrl+C during the settling ends the run at once: no capture is
// lost (each is still there or its BMP is complete), and what it leaves the
// next run removes.
TEST(CliProcess, ASecondSigintDuringTheSettlingLosesNoCapture) {
  constexpr int kCaptures = 1000;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ScratchFolder in, out, logs;
    WriteCaptures(in.path(), kCaptures, 48);
    const std::vector<std::uint8_t> capture = ReadAll(in / "ZTK0000.PDB");
    const Child child = StartLogged({"--delete-source", "-o", out.path(), in.path()}, logs);
    if (!StopWhileWritten(child, out, 200)) {
      Wait(child);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child.pid, SIGINT);
    Wait(child);
    std::vector<std::uint8_t> whole;
    for (int i = 0; i < kCaptures; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "ZTK%04d", i);
      const std::string pdb = in / (std::string(name) + ".PDB");
      const std::vector<std::uint8_t> bmp = ReadAll(out / (std::string(name) + ".BMP"));
      if (!bmp.empty() && whole.empty()) whole = bmp;
      if (::access(pdb.c_str(), F_OK) == 0) {
        EXPECT_EQ(ReadAll(pdb), capture) << name;
      } else {
        EXPECT_EQ(bmp.size(), 54u + 48u * 48u * 3u) << name << ": capture lost";
        EXPECT_EQ(bmp, whole) << name;
      }
    }
    // The next run removes whatever the one ended at once left.
    std::string out_text, err_text;
    EXPECT_EQ(RunToEnd({"--delete-source", "-o", out.path(), in.path()}, logs, out_text, err_text),
              0)
        << err_text;
    EXPECT_EQ(TempFiles(out), std::vector<std::string>{});
    EXPECT_EQ(in.Names(), std::vector<std::string>{});
    return;
  }
  FAIL() << "every batch ended before it could be stopped";
}

// Standard output on a full disk: the count line cannot be written, which
// standard error says, and the status is 1, the work done all the same.
TEST(CliProcess, AFullStandardOutputIsSaidOnStandardError) {
  ScratchFolder in, out, logs;
  WriteCaptures(in.path(), 2, 16);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  const int err_fd = OpenFile(logs / "stderr");
  const Child child = Start({"-o", out.path(), in.path()}, full, err_fd, false);
  ::close(full);
  ::close(err_fd);
  EXPECT_EQ(Wait(child), 1);
  EXPECT_EQ(Text(logs / "stderr"),
            "pelltrim-cli: cannot write the count to standard output: No space left on device\n");
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"ZTK0000.BMP", "ZTK0001.BMP"}));
}

TEST(CliProcess, AClosedPipeEndsTheRunWithItsStatusAfterTheWork) {
  ScratchFolder in, out, logs;
  WriteCaptures(in.path(), 3);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // nobody will read the count line
  const int err_fd = OpenFile(logs / "err");
  const Child child = Start({"--output", out.path(), in.path()}, pipe_fds[1], err_fd, false);
  ::close(pipe_fds[1]);
  ::close(err_fd);
  EXPECT_EQ(Wait(child), 128 + SIGPIPE);
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"ZTK0000.BMP", "ZTK0001.BMP", "ZTK0002.BMP"}));
}

class CliAccessRights : public ::testing::Test {
 protected:
  void SetUp() override {
    as_nobody_ = ::geteuid() == 0;
    // The unprivileged user must reach the scratch folders.
    ::chmod(dir_.path().c_str(), 0755);
  }
  // Runs pelltrim-cli without privileges; gives its status, stdout, stderr.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunToEnd(args, dir_, out, err, as_nobody_);
  }

  ScratchFolder dir_;
  bool as_nobody_ = false;
};

TEST_F(CliAccessRights, AFolderThatCannotBeListedIsOneFailureWithItsCause) {
  const std::string locked = dir_ / "locked", out = dir_ / "out";
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
  WriteCaptures(locked, 1);
  ASSERT_EQ(::chmod(locked.c_str(), as_nobody_ ? 0711 : 0311), 0);  // searchable, not listable
  std::string stdout_text, stderr_text;
  EXPECT_EQ(Run({"--output", out, locked}, stdout_text, stderr_text), 1);
  EXPECT_EQ(stderr_text, "pelltrim-cli: " + locked + ": Permission denied\n");
  EXPECT_EQ(stdout_text, "0 converted, 1 failed\n");
  ::chmod(locked.c_str(), 0755);
}

// A folder's capture that is there but cannot be read is a failure with its
// cause, never passed over in silence: the count must not say all is done.
TEST_F(CliAccessRights, AFoldersCaptureThatCannotBeReadIsAFailureWithItsCause) {
  const std::string in = dir_ / "in", out = dir_ / "out";
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
  WriteCaptures(in, 2);
  ASSERT_EQ(::chmod((in + "/ZTK0001.PDB").c_str(), 0), 0);
  std::string stdout_text, stderr_text;
  EXPECT_EQ(Run({"--output", out, in}, stdout_text, stderr_text), 1);
  EXPECT_EQ(stderr_text, "pelltrim-cli: " + in + "/ZTK0001.PDB: Permission denied\n");
  EXPECT_EQ(stdout_text, "1 converted, 1 failed\n");
  ::chmod(out.c_str(), 0755);
}

TEST_F(CliAccessRights, AnOutputFolderWithoutWriteAccessIsRefusedOnce) {
  const std::string in = dir_ / "in", out = dir_ / "out";
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(out.c_str(), 0555), 0);
  WriteCaptures(in, 3);
  std::string stdout_text, stderr_text;
  EXPECT_EQ(Run({"--output", out, in}, stdout_text, stderr_text), 2);
  EXPECT_EQ(stderr_text,
            "pelltrim-cli: output folder " + out +
                ": cannot create files in this folder: Permission denied\n");
  EXPECT_EQ(stdout_text, "");
  ::chmod(out.c_str(), 0755);
}

// A full disk and a read-only one, each a small file system of the child's
// own (a mount namespace; skipped where the tests may not mount).
class CliFileSystems : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args, const Mount& mount, std::string& out,
          std::string& err) {
    return RunToEnd(args, logs_, out, err, false, &mount);
  }
  ScratchFolder in_, out_, logs_;
};

TEST_F(CliFileSystems, AFullDiskNamesTheBmpAndItsCause) {
  const std::vector<std::uint8_t> pdb =
      fixtures::WrapPdb(fixtures::TestCardPayload(320, 480, 16, 16, 16));
  const std::string src = in_ / "ZTK0001.PDB";
  ASSERT_TRUE(fixtures::WriteBytes(src, pdb));
  std::string out, err;
  const int status = Run({"--output", out_.path(), src}, {out_.path()}, out, err);
  if (status == kNoMountHere) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "0 converted, 1 failed\n");
  EXPECT_EQ(err.rfind("pelltrim-cli: " + (out_ / "ZTK0001.BMP") + ": ", 0), 0u) << err;
  EXPECT_NE(err.find(": No space left on device (capture " + src + ")\n"), std::string::npos)
      << err;
}

TEST_F(CliFileSystems, AReadOnlyOutputFolderIsRefusedOnce) {
  const std::string src = in_ / "ZTK0001.PDB";
  ASSERT_TRUE(fixtures::WriteBytes(
      src, fixtures::WrapPdb(fixtures::TestCardPayload(16, 16, 16, 16, 16))));
  std::string out, err;
  const int status = Run({"--output", out_.path(), src, src}, {out_.path(), MS_RDONLY}, out, err);
  if (status == kNoMountHere) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "pelltrim-cli: output folder " + out_.path() +
                     ": cannot create files in this folder: Read-only file system\n");
}

}  // namespace
