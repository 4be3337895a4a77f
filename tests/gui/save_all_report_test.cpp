// Save-all's outcome as the user reads it: the output folder asked before
// anything is saved, failures named in the report and kept in the list for
// another try, and Esc that stops a long run with what is saved kept whole.
#include <set>

#include "save_test_support.h"
#include "tests/core/failing_store.h"

namespace {

using savetest::Capture;
using Kind = toolkit::ScriptedDialogs::Kind;

using savetest::Lines;

std::vector<std::string> ListItems(MainWindow& w) { return guitest::Find<toolkit::ListBox>(w, "FileListBox").Items(); }

// Twelve damaged captures among two good ones: the counts' sentence as
// always, the first ten named with their reasons in list order, then how
// many more; the damaged entries stay listed, in order, the good ones go.
TEST(SaveAllReport, FailuresAreNamedAndStayListed) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture first = savetest::MakeCapture(src.File("GOOD1.PDB"), 16, 8);
  w->AddFileEntry(first.path);
  std::vector<std::string> damaged;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "BAD" + std::to_string(10 + i) + (i == 0 ? ".BSV" : ".PDB");
    if (i == 0) {
      guitest::WriteFile(src.File(name), std::vector<std::uint8_t>(7, 0x42));  // no capture at all
    } else {
      savetest::MakeBrokenCapture(src.File(name));
    }
    w->AddFileEntry(src.File(name));
    damaged.push_back(name);
  }
  const Capture last = savetest::MakeCapture(src.File("GOOD2.BSV"), 16, 8);
  w->AddFileEntry(last.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

  const std::vector<std::string> lines = Lines(savetest::LastReport(w.dialogs)->text);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0],
            "Although it failed in conversion preservation of 12 files, conversion preservation of the 2 files was "
            "carried out.");
  EXPECT_EQ(lines[1], "BAD10.BSV: not a capture file (its content is not that of a .BSV capture)");
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i) + 1].rfind(damaged[static_cast<std::size_t>(i)] + ": ", 0), 0u)
        << lines[static_cast<std::size_t>(i) + 1];
    EXPECT_GT(lines[static_cast<std::size_t>(i) + 1].size(), damaged[static_cast<std::size_t>(i)].size() + 2);
  }
  EXPECT_EQ(lines[11], "... and 2 more.");
  EXPECT_EQ(ListItems(*w), damaged);
  EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"GOOD1.BMP", "GOOD2.BMP"}));
  EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>(12, MB_OK));
  // The entries left can be saved again at once.
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled());
}

// Captures kept although saved: one line, with the reason when they share one.
TEST(SaveAllReport, CapturesKeptAlthoughSavedAreCounted) {
  guitest::TempDir src, out;
  teststore::FailingStore store;
  guitest::TestWindow w(savetest::WithStore(store));
  std::vector<std::string> sources;
  for (const char* name : {"K1.PDB", "K2.PDB", "K3.BSV"}) {
    sources.push_back(savetest::MakeCapture(src.File(name), 16, 8).path);
    w->AddFileEntry(sources.back());
  }
  store.Fail(teststore::Step::Remove, sources[0]);
  store.Fail(teststore::Step::Remove, sources[2]);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  EXPECT_EQ(savetest::LastReport(w.dialogs)->text,
            "Conversion preservation of the 3 files was carried out.\n"
            "2 captures were kept although saved: it could not be deleted: Permission denied.");
  EXPECT_TRUE(savetest::Exists(sources[0]));
  EXPECT_FALSE(savetest::Exists(sources[1]));
  EXPECT_TRUE(savetest::Exists(sources[2]));
  EXPECT_TRUE(ListItems(*w).empty());
}

// An output folder that cannot take the files: one message naming it and
// the system's reason, nothing saved, the list as it was, no beep of ours
// (the message box sounds its own).
TEST(SaveAllReport, AnUnusableOutputFolderIsNamedBeforeAnythingIsSaved) {
  struct Case {
    const char* title;
    std::string (*folder)(const guitest::TempDir& out);
    bool store_refuses;
    const char* reason;
  } cases[] = {
      {"missing", [](const guitest::TempDir& out) { return out.File("missing"); }, false,
       "No such file or directory"},
      {"a file", [](const guitest::TempDir& out) {
         guitest::WriteFile(out.File("plain.txt"), {1, 2, 3});
         return out.File("plain.txt");
       }, false, "not a folder"},
      {"no files can be made there", [](const guitest::TempDir& out) { return out.Path(); }, true,
       "cannot create files in this folder: Permission denied"},
  };
  for (const Case& c : cases) {
    for (const bool frame : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (frame ? " framed" : " plain"));
      guitest::TempDir src, out;
      teststore::FailingStore store;
      if (c.store_refuses) store.Fail(teststore::Step::Create);
      guitest::TestWindow w(savetest::WithStore(store));
      const Capture a = savetest::MakeCapture(src.File("A.PDB"), 16, 8);
      const Capture b = savetest::MakeCapture(src.File("B.BSV"), 16, 8);
      w->AddFileEntry(a.path);
      w->AddFileEntry(b.path);
      const std::string folder = c.folder(out);
      const std::vector<std::string> before_out = savetest::NamesIn(out.Path());
      guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(folder);
      guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(frame);
      guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
      savetest::SelectEntry(*w, 1);
      guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

      const auto boxes = w.dialogs.CallsOf(Kind::Message);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Nothing was saved: the output folder \"" + folder + "\" cannot be used (" +
                                   c.reason + ").");
      EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_TRUE(w.dialogs.Beeps().empty());
      EXPECT_EQ(ListItems(*w), (std::vector<std::string>{"A.PDB", "B.BSV"}));
      EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), 1);
      EXPECT_EQ(savetest::NamesIn(out.Path()), before_out);
      EXPECT_TRUE(savetest::Exists(a.path));
      EXPECT_TRUE(savetest::Exists(b.path));
    }
  }
}

// A file layer that clicks a button of the window (posted as the mouse
// would) once the run has written a given number of files, and presses Esc
// (posted as the keyboard would) after a later number.
class EscAfter : public teststore::FailingStore {
 public:
  EscAfter(int click_at, int esc_at) : click_at_(click_at), esc_at_(esc_at) {}
  void SetWindows(HWND window, HWND button) {
    window_ = window;
    button_ = button;
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data, sys::TempFile& out) override {
    ++writes_;
    if (writes_ == click_at_) {
      PostMessageA(button_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageA(button_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    if (writes_ == esc_at_) PostMessageA(window_, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    return FailingStore::WriteTemp(target, data, out);
  }

 private:
  HWND window_ = nullptr, button_ = nullptr;
  int click_at_, esc_at_, writes_ = 0;
};

// Esc during a save-all of 1,000 entries: what was saved before it stands
// complete, the rest stays listed in order, no temporary file is left, and
// the report says how many were not saved. A click made during the run
// waits until the report is up, and then does what it does.
TEST(SaveAllReport, EscStopsALongRunBetweenEntries) {
  constexpr int kEntries = 1000;
  guitest::TempDir src, out;
  EscAfter store(100, 300);
  guitest::TestWindow w(savetest::WithStore(store));
  store.SetWindows(w->Handle(), guitest::Find<toolkit::SpeedButton>(*w, "ListClearBtn").Handle());
  std::vector<Capture> caps;
  std::vector<std::string> names;
  for (int i = 0; i < kEntries; ++i) {
    names.push_back("E" + std::to_string(1000 + i) + (i % 2 ? ".BSV" : ".PDB"));
    caps.push_back(savetest::MakeCapture(src.File(names.back()), 16, 8 + i % 5));
  }
  {
    toolkit::ItemList::Filling filling(guitest::Find<toolkit::ListBox>(*w, "FileListBox"));
    for (const Capture& c : caps) w->AddFileEntry(c.path);
  }
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  EXPECT_TRUE(w.dialogs.CallsOf(Kind::Warning).empty());
  guitest::Pump();
  // The click on "All Clear..." came through after the run: its question
  // (answered Cancel by the script) leaves the list as the run left it.
  EXPECT_EQ(w.dialogs.CallsOf(Kind::Warning).size(), 1u);

  const std::vector<std::string> saved = savetest::NamesIn(out.Path());
  const int n = static_cast<int>(saved.size());
  // At least every entry before the one being written when Esc came.
  ASSERT_GE(n, 299);
  ASSERT_LT(n, kEntries);
  // The first n entries, each complete; nothing else in the folder (no
  // temporary file).
  std::vector<std::string> first_bmps;
  for (int i = 0; i < n; ++i) {
    const std::string bmp = names[static_cast<std::size_t>(i)].substr(0, 5) + ".BMP";
    first_bmps.push_back(bmp);
    EXPECT_EQ(savetest::ReadAll(out.File(bmp)), savetest::ExpectedBmp(caps[static_cast<std::size_t>(i)].picture)) << bmp;
  }
  EXPECT_EQ(saved, first_bmps);
  EXPECT_EQ(ListItems(*w), std::vector<std::string>(names.begin() + n, names.end()));
  const std::vector<std::string> lines = Lines(savetest::LastReport(w.dialogs)->text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Conversion preservation of the " + std::to_string(n) + " files was carried out.");
  EXPECT_EQ(lines[1], "Stopped: " + std::to_string(kEntries - n) + " entries were not saved.");
  // No beep of the run's; the one there is the clear's warning.
  EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_ICONWARNING});
  // The Esc was taken by the run, not left for the report box.
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
}

}  // namespace
