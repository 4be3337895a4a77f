// pelltrim-cli as a process over real folders: killed at random moments of a
// batch, and two runs at once over captures that share their BMP names. No
// picture may be lost: each stays as its capture or as its exact BMP, and an
// earlier BMP holds its old bytes or complete new ones.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/rgb24_image.h"
#include "fixtures/capture_builder.h"
#include "fixtures/quiet_spawn.h"
#include "output/bmp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// A 32 by 32 picture told apart by its number: three pixels in its middle
// take colours from other places of the test card, whose every colour is
// exact at 16 bits per pixel, so the BMP of its capture is known without
// decoding.
capture::Rgb24Image NumberedPicture(int n) {
  capture::Rgb24Image p = fixtures::MakeTestCard(32, 32, 16);
  const capture::Rgb24Image card = p;
  for (int k = 0; k < 3; ++k) {
    const int pick = (n >> (3 * k)) % 8;
    const std::uint8_t* from = card.Row(4 * pick + 1) + 3 * (4 * pick + 2);
    std::copy(from, from + 3, p.Row(16) + 3 * (10 + k));
  }
  return p;
}

Bytes BmpOf(const capture::Rgb24Image& p) {
  Bytes out;
  output::EncodeBmp(p, out);
  return out;
}

std::string Name(int i) { return "ZTK" + std::to_string(1000 + i); }

// Starts pelltrim-cli with its output thrown away.
pid_t Start(const std::vector<std::string>& args) {
  return fixtures::SpawnQuietly(PELLTRIM_CLI_PATH, args);
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pelltrim-process-" + std::to_string(getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Fresh() {
    fs::remove_all(root_);
    fs::create_directories(in());
    fs::create_directories(out());
  }
  fs::path in() const { return root_ / "in"; }
  fs::path out() const { return root_ / "out"; }

  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out())) names.push_back(e.path().filename());
    return names;
  }

  fs::path root_;
};

// ---------------------------------------------------------- killed runs

TEST_F(CliProcessTest, KilledAtRandomMomentsLosesNothing) {
  constexpr int kCaptures = 100;
  std::vector<Bytes> captures, bmps;
  for (int i = 0; i < kCaptures; ++i) {
    const capture::Rgb24Image p = NumberedPicture(i);
    captures.push_back(fixtures::WrapPdb(fixtures::EncodePayload(p, 16, 32, 16)));
    bmps.push_back(BmpOf(p));
  }
  for (int i = 1; i < kCaptures; ++i) ASSERT_NE(bmps[i], bmps[i - 1]) << "pictures not told apart";
  // Every third name has an earlier BMP of other bytes; every fifth one of
  // exactly the new bytes.
  auto old_bytes = [](int i) -> std::optional<Bytes> {
    if (i % 3 == 0) return Bytes{'o', 'l', 'd', static_cast<std::uint8_t>(i)};
    return std::nullopt;
  };
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 12; ++trial) {
    const bool del = trial % 2 == 0;
    SCOPED_TRACE("trial " + std::to_string(trial) + (del ? " deleting" : " keeping"));
    Fresh();
    for (int i = 0; i < kCaptures; ++i) {
      ASSERT_TRUE(fixtures::WriteBytes(in() / (Name(i) + ".PDB"), captures[i]));
      if (old_bytes(i)) {
        fixtures::WriteBytes(out() / (Name(i) + ".BMP"), *old_bytes(i));
      } else if (i % 5 == 0) {
        fixtures::WriteBytes(out() / (Name(i) + ".BMP"), bmps[i]);
      }
    }
    std::vector<std::string> args = {"--output", out().string(), in().string()};
    if (del) args.push_back("--delete-source");

    const pid_t pid = Start(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400000));
    kill(pid, SIGKILL);
    Wait(pid);

    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      for (int i = 0; i < kCaptures; ++i) {
        const fs::path source = in() / (Name(i) + ".PDB"), target = out() / (Name(i) + ".BMP");
        const bool source_there = fs::exists(source);
        const Bytes bmp = ReadAll(target);
        if (source_there) {
          EXPECT_EQ(ReadAll(source), captures[i]) << Name(i);
        }
        if (!source_there) {
          EXPECT_EQ(bmp, bmps[i]) << Name(i) << ": capture gone, BMP not its picture";
        }
        if (old_bytes(i)) {
          // Guarantee 1, and with deletion guarantee 3: never replaced.
          if (del) {
            EXPECT_EQ(bmp, *old_bytes(i)) << Name(i);
          }
          else EXPECT_TRUE(bmp == *old_bytes(i) || bmp == bmps[i]) << Name(i);
        } else if (fs::exists(target)) {
          EXPECT_EQ(bmp, bmps[i]) << Name(i);
        }
      }
    };
    check("after the kill");
    // A full run afterwards finishes the work and removes the killed run's
    // temporary files.
    const int code = Wait(Start(args));
    EXPECT_EQ(code, del ? 1 : 0);  // deleting: the earlier BMPs of other bytes are refused
    check("after a full run");
    for (const std::string& name : OutNames())
      EXPECT_EQ(name.substr(name.size() - 4), ".BMP") << name;
    for (int i = 0; i < kCaptures; ++i) {
      if (del) {
        EXPECT_EQ(fs::exists(in() / (Name(i) + ".PDB")), old_bytes(i).has_value()) << i;
      } else {
        EXPECT_EQ(ReadAll(out() / (Name(i) + ".BMP")), bmps[i]) << i;
      }
    }
  }
}

// ------------------------------------------------------ two at once

TEST_F(CliProcessTest, TwoRunsAtOnceOverPairsOfOneNameLoseNothing) {
  constexpr int kPairs = 40;
  Fresh();
  std::vector<Bytes> pdb, bsv, pdb_bmp, bsv_bmp;
  for (int i = 0; i < kPairs; ++i) {
    const capture::Rgb24Image a = NumberedPicture(2 * i), b = NumberedPicture(2 * i + 1);
    pdb.push_back(fixtures::WrapPdb(fixtures::EncodePayload(a, 16, 32, 16), 2));
    bsv.push_back(fixtures::WrapBsv(fixtures::EncodePayload(b, 16, 16, 16)));
    pdb_bmp.push_back(BmpOf(a));
    bsv_bmp.push_back(BmpOf(b));
    ASSERT_TRUE(fixtures::WriteBytes(in() / (Name(i) + ".PDB"), pdb[i]));
    ASSERT_TRUE(fixtures::WriteBytes(in() / (Name(i) + ".BSV"), bsv[i]));
  }
  const std::vector<std::string> args = {"--delete-source", "--output", out().string(),
                                         in().string()};
  const pid_t first = Start(args), second = Start(args);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(Wait(first), -1);
  EXPECT_NE(Wait(second), -1);
  Wait(Start(args));
  Wait(Start(args));
  int as_bmp = 0;
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(Name(i));
    const Bytes bmp = ReadAll(out() / (Name(i) + ".BMP"));
    const bool pdb_kept = fs::exists(in() / (Name(i) + ".PDB"));
    const bool bsv_kept = fs::exists(in() / (Name(i) + ".BSV"));
    if (pdb_kept) {
      EXPECT_EQ(ReadAll(in() / (Name(i) + ".PDB")), pdb[i]);
    }
    if (bsv_kept) {
      EXPECT_EQ(ReadAll(in() / (Name(i) + ".BSV")), bsv[i]);
    }
    EXPECT_TRUE(pdb_kept || bmp == pdb_bmp[i]) << "the PDB's picture is lost";
    EXPECT_TRUE(bsv_kept || bmp == bsv_bmp[i]) << "the BSV's picture is lost";
    as_bmp += !pdb_kept || !bsv_kept;
  }
  EXPECT_EQ(as_bmp, kPairs);  // one of each pair did convert
  for (const std::string& name : OutNames()) EXPECT_EQ(name.substr(name.size() - 4), ".BMP");
}

// ------------------------------------------- runs in other PID namespaces

// Starts a program in a process group of its own, its output thrown away.
pid_t StartInGroup(const std::vector<std::string>& argv_text) {
  std::vector<char*> argv;
  for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool PidNamespacesAvailable() {
  return Wait(StartInGroup({"unshare", "--pid", "--fork", "--mount-proc", "true"})) == 0;
}

// A run in its own PID namespace is stopped while its temporaries wait for
// their flush; a second run into the same folder (whose clean-up sees a
// process id that means nothing here) must leave them, and both finish.
TEST_F(CliProcessTest, ARunInAnotherPidNamespaceKeepsItsTemporaries) {
  if (!PidNamespacesAvailable())
    GTEST_SKIP() << "unshare --pid needs root (or user namespaces) here: not tested";
  constexpr int kCaptures = 400;
  for (int attempt = 0; attempt < 5; ++attempt) {
    Fresh();
    fs::create_directories(root_ / "in2");
    for (int i = 0; i < kCaptures; ++i)
      ASSERT_TRUE(fixtures::WriteBytes(in() / (Name(i) + ".PDB"),
                                       fixtures::WrapPdb(fixtures::EncodePayload(
                                           NumberedPicture(i), 16, 32, 16))));
    ASSERT_TRUE(fixtures::WriteBytes(root_ / "in2" / "ZTK9999.PDB",
                                     fixtures::WrapPdb(fixtures::EncodePayload(
                                         NumberedPicture(1), 16, 32, 16))));
    const pid_t first = StartInGroup({"unshare", "--pid", "--fork", "--mount-proc", PELLTRIM_CLI_PATH, "-o",
                                      out().string(), in().string()});
    ASSERT_GT(first, 0);
    const auto temps_now = [&] {
      std::vector<std::string> temps;
      for (const std::string& name : OutNames())
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") temps.push_back(name);
      return temps;
    };
    // Stopped once it has written a few temporaries (the first one may be
    // its probe of the folder).
    int status = 0;
    bool ended = false;
    while (temps_now().size() < 10 && !(ended = waitpid(first, &status, WNOHANG) == first)) {
    }
    if (!ended) kill(-first, SIGSTOP);
    if (ended || waitpid(first, &status, WNOHANG) == first) continue;  // too quick: again
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> temps = temps_now();
    if (temps.empty()) {
      // Stopped between its writing and its placing: again.
      kill(-first, SIGCONT);
      Wait(first);
      continue;
    }
    EXPECT_EQ(Wait(Start({"-o", out().string(), (root_ / "in2").string()})), 0);
    for (const std::string& name : temps) EXPECT_TRUE(fs::exists(out() / name)) << name << " lost";
    kill(-first, SIGCONT);
    EXPECT_EQ(Wait(first), 0);
    for (int i = 0; i < kCaptures; ++i)
      EXPECT_EQ(ReadAll(out() / (Name(i) + ".BMP")), BmpOf(NumberedPicture(i))) << Name(i);
    EXPECT_EQ(OutNames().size(), static_cast<std::size_t>(kCaptures) + 1) << "something left";
    return;
  }
  FAIL() << "the first run always ended before its temporaries could be seen";
}

}  // namespace
