// The window's process terminated in the middle of a long save-all: what is
// left must keep every picture. Each earlier BMP holds its old bytes or the
// complete new ones; no capture is gone whose BMP is not complete; with
// deletion on, an earlier BMP with other bytes keeps them; and a later
// save-all removes the dead run's temporary files.
//
// The run to kill is this test program itself, started again with one test
// selected (SaveAllKilled.Child) and told its folders through the
// environment.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "save_test_support.h"

namespace {

using savetest::Capture;

constexpr char kChildVariable[] = "PELLTRIM_KILL_TEST_CHILD";
constexpr int kEntries = 300;

// When the run is killed: at the first temporary file, at the first BMP
// placed, at the first capture deleted.
enum class Moment { FirstTemporary, FirstPlaced, FirstDeleted };

const char* Name(Moment m) {
  switch (m) {
    case Moment::FirstTemporary: return "first temporary file";
    case Moment::FirstPlaced: return "first BMP placed";
    case Moment::FirstDeleted: return "first capture deleted";
  }
  return "?";
}

// The folders of one trial and what they held before the run.
struct Trial {
  guitest::TempDir src, out;
  std::vector<Capture> caps;
  std::vector<std::string> bmp_names;
  // Earlier BMPs by name, as they were before the run.
  std::map<std::string, std::vector<std::uint8_t>> earlier;

  Trial() {
    for (int i = 0; i < kEntries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "K%03d", i);
      // Pictures of a few sizes, so that equal names never mean equal bytes.
      caps.push_back(savetest::MakeCapture(src.File(std::string(name) + ".PDB"), 160, 80 + 16 * (i % 3)));
      bmp_names.push_back(std::string(name) + ".BMP");
      std::vector<std::uint8_t> bytes;
      if (i % 3 == 0) bytes = savetest::ExpectedBmp(savetest::Pattern(40, 8 + i % 7));  // other bytes
      if (i % 3 == 1) bytes = Expected(i);                                               // the very bytes
      if (!bytes.empty()) {
        guitest::WriteFile(out.File(bmp_names.back()), bytes);
        earlier[bmp_names.back()] = bytes;
      }
    }
  }
  std::vector<std::uint8_t> Expected(int i) const { return savetest::ExpectedBmp(caps[i].picture); }

  int SourcesGone() const {
    int gone = 0;
    for (const Capture& c : caps) gone += savetest::Exists(c.path) ? 0 : 1;
    return gone;
  }
  static bool IsBmp(const std::string& n) { return n.size() >= 4 && n.compare(n.size() - 4, 4, ".BMP") == 0; }
  bool HasTemporary() const {
    for (const std::string& n : savetest::NamesIn(out.Path()))
      if (!IsBmp(n)) return true;
    return false;
  }
  int Bmps() const {
    int n = 0;
    for (const std::string& name : savetest::NamesIn(out.Path())) n += IsBmp(name) ? 1 : 0;
    return n;
  }

  // Guarantees 1 to 3 on what is in the folders now.
  void ExpectNothingLost(bool del) const {
    for (int i = 0; i < kEntries; ++i) {
      SCOPED_TRACE(bmp_names[i]);
      const auto now = savetest::ReadAll(out.File(bmp_names[i]));
      const auto was = earlier.find(bmp_names[i]);
      if (now) {
        const bool old_bytes = was != earlier.end() && *now == was->second;
        EXPECT_TRUE(old_bytes || *now == Expected(i)) << "neither the old bytes nor the complete new ones";
        if (del && was != earlier.end() && i % 3 == 0) {
          EXPECT_TRUE(old_bytes) << "a differing BMP was replaced";
        }
      } else {
        EXPECT_TRUE(was == earlier.end()) << "an earlier BMP is gone";
      }
      if (!savetest::Exists(caps[i].path)) {
        EXPECT_TRUE(del) << "a capture was deleted without the delete option";
        EXPECT_EQ(now, Expected(i)) << "a capture is gone whose BMP is not complete";
      }
    }
  }
};

// Starts this program again running the child test over the trial's folders.
PROCESS_INFORMATION StartChild(const Trial& t, bool del) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string value = t.src.Path() + "|" + t.out.Path() + "|" + (del ? "1" : "0");
  SetEnvironmentVariableA(kChildVariable, value.c_str());
  std::string cmd = "\"" + std::string(exe) + "\" --gtest_filter=SaveAllKilled.Child";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(exe, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  EXPECT_TRUE(started) << "CreateProcess failed: " << GetLastError();
  return pi;
}

// The child: the real window saving every capture of the source folder.
TEST(SaveAllKilled, Child) {
  const char* value = std::getenv(kChildVariable);
  if (!value) GTEST_SKIP() << "runs only as the child of the kill test";
  const std::string text = value;
  const std::size_t a = text.find('|'), b = text.rfind('|');
  const std::string src = text.substr(0, a), out = text.substr(a + 1, b - a - 1);
  guitest::TestWindow w;
  for (const std::string& name : savetest::NamesIn(src)) w->AddFileEntry(src + "\\" + name);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(text.substr(b + 1) == "1");
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
}

TEST(SaveAllKilled, WhatIsLeftLosesNoPictureAndALaterRunCleansUp) {
  struct Row {
    Moment moment;
    bool del;
  };
  const std::vector<Row> rows = {{Moment::FirstTemporary, true},
                                 {Moment::FirstPlaced, true},
                                 {Moment::FirstDeleted, true},
                                 {Moment::FirstPlaced, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(Name(row.moment)) + (row.del ? ", delete" : ", keep"));
    Trial t;
    const int bmps_before = t.Bmps();
    PROCESS_INFORMATION child = StartChild(t, row.del);
    ASSERT_TRUE(child.hProcess);
    bool reached = false;
    for (int polls = 0; polls < 300000 && !reached; ++polls) {
      if (WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0) break;
      switch (row.moment) {
        case Moment::FirstTemporary: reached = t.HasTemporary(); break;
        case Moment::FirstPlaced: reached = t.Bmps() > bmps_before; break;
        case Moment::FirstDeleted: reached = t.SourcesGone() > 0; break;
      }
      // Not too eager: the poll must not starve the run it watches.
      if (!reached) Sleep(2);
    }
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(reached) << "the run ended before the moment came";
    std::printf("killed at the %s: %d BMPs (%d before), %d captures gone, temporary file left: %s\n",
                Name(row.moment), t.Bmps(), bmps_before, t.SourcesGone(), t.HasTemporary() ? "yes" : "no");
    t.ExpectNothingLost(row.del);

    // A later run over what is left, in this process: it removes the dead
    // run's temporary files and leaves nothing but BMPs.
    std::vector<std::string> left;
    for (const Capture& c : t.caps)
      if (savetest::Exists(c.path)) left.push_back(c.path);
    guitest::TestWindow w;
    for (const std::string& s : left) w->AddFileEntry(s);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(t.out.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(row.del);
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    EXPECT_FALSE(t.HasTemporary());
    EXPECT_EQ(t.Bmps(), kEntries);
    t.ExpectNothingLost(row.del);
    if (row.del) {
      // Every capture is gone but those whose earlier BMP had other bytes.
      for (int i = 0; i < kEntries; ++i) EXPECT_EQ(savetest::Exists(t.caps[i].path), i % 3 == 0) << i;
    }
  }
}

}  // namespace
