// pelltrim-cli with --delete-source on the file systems users save to, real
// ones where this machine allows them (else each test says why it skips):
// a folder in memory, a user-space file system (a passthrough that logs
// each request it serves), and a BMP name that links to another file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture_builder.h"
#include "tests/core/scratch_folder.h"

namespace {

using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

constexpr std::uint32_t kTmpfs = 0x01021994u;
constexpr std::uint32_t kFuse = 0x65735546u;

std::uint32_t KindOf(const std::string& path) {
  struct statfs st {};
  return ::statfs(path.c_str(), &st) == 0 ? static_cast<std::uint32_t>(st.f_type) : 0;
}

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

// Runs pelltrim-cli to the end; its status, with stderr in err.
int RunCli(const std::vector<std::string>& args, std::string& err) {
  ScratchFolder logs;
  std::vector<std::string> text = {PELLTRIM_CLI_PATH};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = logs / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, STDERR_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  err = Text(err_path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

// count captures ZTK0000.PDB onward in folder; their paths.
std::vector<std::string> WriteCaptures(const std::string& folder, int count) {
  const std::vector<std::uint8_t> pdb =
      fixtures::WrapPdb(fixtures::TestCardPayload(32, 32, 16, 16, 16));
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/ZTK%04d.PDB", i);
    paths.push_back(folder + name);
    EXPECT_TRUE(fixtures::WriteBytes(paths.back(), pdb));
  }
  return paths;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A folder in memory: every BMP is made, every capture stays.
TEST(CliRealFileSystems, AnOutputFolderInMemoryKeepsEveryCapture) {
  if (KindOf("/dev/shm") != kTmpfs) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  ScratchFolder in;
  const std::string out =
      "/dev/shm/pelltrim-test-" + std::to_string(::getpid()) + "-memory";
  std::filesystem::remove_all(out);
  ASSERT_TRUE(std::filesystem::create_directory(out));
  const std::vector<std::string> captures = WriteCaptures(in.path(), 3);
  std::string err;
  EXPECT_EQ(RunCli({"--delete-source", "--output", out, in.path()}, err), 0) << err;
  for (const std::string& c : captures) {
    EXPECT_TRUE(Exists(c)) << c;
    const std::string bmp = out + "/" + std::filesystem::path(c).stem().string() + ".BMP";
    EXPECT_TRUE(Exists(bmp)) << bmp;
  }
  EXPECT_EQ(Count(err, "source kept: the output folder is in memory and does not outlive a "
                       "restart\n"),
            3)
      << err;
  std::filesystem::remove_all(out);
}

#ifdef PELLTRIM_RECORDING_FS_PATH
// The passthrough file system, run in the foreground by the test.
class RecordingMount {
 public:
  RecordingMount(const std::string& backing, const std::string& log, const std::string& at,
                 const char* mode = nullptr)
      : at_(at) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(PELLTRIM_RECORDING_FS_PATH, PELLTRIM_RECORDING_FS_PATH, backing.c_str(),
              log.c_str(), at.c_str(), mode, static_cast<char*>(nullptr));
      ::_exit(121);
    }
    for (int i = 0; i < 100 && !mounted_; ++i) {
      mounted_ = KindOf(at) == kFuse;
      if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~RecordingMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};
#endif

// Each temporary reaches the server's fsync before it is renamed into
// place, and the folder's before any capture goes.
TEST(CliRealFileSystems, OnAUserSpaceFileSystemEachBmpIsFlushedBeforeItIsPlaced) {
#ifndef PELLTRIM_RECORDING_FS_PATH
  GTEST_SKIP() << "built without the FUSE library: no passthrough file system";
#else
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  ScratchFolder in, backing, mount_point, logs;
  const std::string log = logs / "requests";
  RecordingMount mount(backing.path(), log, mount_point.path());
  if (!mount.mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const std::vector<std::string> captures = WriteCaptures(in.path(), 4);
  // One BMP there before, of the same bytes: verified, flushed, not placed.
  std::string err;
  ASSERT_EQ(RunCli({"--output", mount_point.path(), captures[3]}, err), 0) << err;
  ASSERT_EQ(RunCli({"--delete-source", "--output", mount_point.path(), in.path()}, err), 0)
      << err;
  for (const std::string& c : captures) EXPECT_FALSE(Exists(c)) << c;
  std::istringstream lines(Text(log));
  std::map<std::string, int> flushed_at;  // path -> line of its last fsync
  std::string line;
  int n = 0, renames = 0, last_rename = -1, folder_flush = -1;
  bool second_run = false;
  while (std::getline(lines, line)) {
    ++n;
    std::istringstream words(line);
    std::string op, a, b;
    words >> op >> a >> b;
    if (op == "fsync" || op == "fdatasync") flushed_at[a] = n;
    // The first run ends with its folder's flush.
    if (op == "fsyncdir") {
      if (second_run) folder_flush = n;
      second_run = true;
    }
    if (op == "rename" || op == "rename-noreplace" || op == "link") {
      SCOPED_TRACE(line);
      EXPECT_TRUE(flushed_at.count(a)) << "placed without its own flush";
      if (second_run) ++renames, last_rename = n;
    }
  }
  EXPECT_EQ(renames, 3) << Text(log);
  EXPECT_TRUE(flushed_at.count("/ZTK0003.BMP")) << "the BMP found in place was not flushed";
  EXPECT_GT(folder_flush, last_rename);
#endif
}

// The BMP's name links to a file on another file system: the capture stays.
TEST(CliRealFileSystems, ABmpNameThatLinksElsewhereKeepsTheCapture) {
  ScratchFolder in, out, other;
  const std::string elsewhere =
      "/dev/shm/pelltrim-test-" + std::to_string(::getpid()) + "-linked";
  struct stat a {}, b {};
  if (::stat("/dev/shm", &a) != 0 || ::stat(out.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm here";
  std::filesystem::remove_all(elsewhere);
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
  const std::vector<std::string> captures = WriteCaptures(in.path(), 1);
  std::string err;
  ASSERT_EQ(RunCli({"--output", elsewhere, captures[0]}, err), 0) << err;
  std::filesystem::create_symlink(elsewhere + "/ZTK0000.BMP", out / "ZTK0000.BMP");
  EXPECT_EQ(RunCli({"--delete-source", "--output", out.path(), captures[0]}, err), 0);
  EXPECT_TRUE(Exists(captures[0]));
  EXPECT_EQ(err, "pelltrim-cli: " + captures[0] +
                     ": warning: source kept: the BMP's name is a link, and the file it leads to is not "
                     "flushed by this run\n");
  std::filesystem::remove_all(elsewhere);
}

// BSV captures whose file times lie before 1970, at the epoch, past 2038
// and past 2262: each BMP gets its capture's time, on this disk, with no
// word.
TEST(CliRealFileSystems, KeptDatesOverTheWholeRange) {
  ScratchFolder in, out;
  const std::vector<std::uint8_t> bsv =
      fixtures::WrapBsv(fixtures::TestCardPayload(16, 16, 16, 16, 16));
  const std::int64_t times[] = {-14182940, 0, 2147483648, 10413792000};
  for (std::size_t i = 0; i < std::size(times); ++i) {
    const std::string path = in / ("ZTK000" + std::to_string(i) + ".BSV");
    ASSERT_TRUE(fixtures::WriteBytes(path, bsv));
    timespec t[2] = {};
    t[0].tv_nsec = UTIME_OMIT;
    t[1].tv_sec = static_cast<time_t>(times[i]);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (st.st_mtim.tv_sec != times[i]) GTEST_SKIP() << "this disk does not keep " << times[i];
  }
  std::string err;
  EXPECT_EQ(RunCli({"--keep-date", "-o", out.path(), in.path()}, err), 0) << err;
  EXPECT_EQ(err, "");
  for (std::size_t i = 0; i < std::size(times); ++i) {
    struct stat st {};
    ASSERT_EQ(::stat((out / ("ZTK000" + std::to_string(i) + ".BMP")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[i]);
  }
}

#ifdef PELLTRIM_RECORDING_FS_PATH
// A file system that takes a time's setting and keeps nothing: each BMP is
// converted, with a warning that names the file system's refusal.
TEST(CliRealFileSystems, AFileSystemThatIgnoresTimesIsNamed) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  ScratchFolder in, backing, mount_point, logs;
  RecordingMount mount(backing.path(), logs / "requests", mount_point.path(), "--drop-times");
  if (!mount.mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  WriteCaptures(in.path(), 4);
  std::string err;
  EXPECT_EQ(RunCli({"--keep-date", "-o", mount_point.path(), in.path()}, err), 0) << err;
  EXPECT_EQ(Count(err, "BMP: warning: the file system did not keep the BMP's date: asked for "),
            4)
      << err;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Exists(mount_point / ("ZTK000" + std::to_string(i) + ".BMP")));
}
#endif

#ifdef PELLTRIM_RECORDING_FS_PATH
// A file system without an atomic rename that refuses to replace, where a
// placement goes by link, and which then refuses to remove the temporary
// name: each BMP is placed, each name left behind is a warning, status 1.
TEST(CliRealFileSystems, ATemporaryNameLeftAfterPlacementIsAWarningAndStatusOne) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  ScratchFolder in, backing, mount_point, logs;
  RecordingMount mount(backing.path(), logs / "requests", mount_point.path(),
                       "--fail-temp-unlink");
  if (!mount.mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  WriteCaptures(in.path(), 3);
  std::string err;
  EXPECT_EQ(RunCli({"--delete-source", "-o", mount_point.path(), in.path()}, err), 1) << err;
  EXPECT_EQ(Count(err, ".BMP: warning: cannot remove the temporary file " + mount_point.path() +
                           "/~pt"),
            3)
      << err;
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Exists(mount_point / ("ZTK000" + std::to_string(i) + ".BMP")));
}
#endif

}  // namespace
