// Dropped files: real drop handles sent to the real window.
#include <gtest/gtest.h>

#include "deletion_recorder.h"
#include "fixtures/capture_builder.h"
#include "gui_support.h"
#include "screen_shot.h"
#include "sys/folders.h"

namespace {

// Sends a drop to the window; true when the handle was given back (freed).
bool Drop(MainWindow& form, const std::vector<std::string>& names, bool outside = false) {
  HGLOBAL h = guitest::MakeDropHandle(names, POINT{60, 60}, outside);
  SendMessageA(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0);
  guitest::Pump();
  return GlobalFlags(h) == GMEM_INVALID_HANDLE;
}

TEST(DropIntake, ThreeFilesWithATextFileInTheMiddle) {
  guitest::TempDir dir;
  guitest::WriteFile(dir.File("ZTK0001.PDB"), guitest::SmallPdb());
  guitest::WriteFile(dir.File("notes.txt"), {'h', 'i'});
  guitest::WriteFile(dir.File("ZTK0002.BSV"), guitest::SmallBsv());
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  EXPECT_TRUE(Drop(*w, {dir.File("ZTK0001.PDB"), dir.File("notes.txt"), dir.File("ZTK0002.BSV")}));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), (std::vector<std::string>{"ZTK0001.PDB", "ZTK0002.BSV"}));
  // Listing changes neither the selection nor the preview.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), -1);
  EXPECT_TRUE(guitest::PreviewShows(*w).Empty());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled());
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());
  EXPECT_TRUE(w.dialogs.Calls().empty());
  // Each entry holds the path as dropped.
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), (std::vector<std::string>{dir.File("ZTK0001.PDB"), dir.File("ZTK0002.BSV")}));
}

TEST(DropIntake, WhatIsListedAndWhatIsPassedOver) {
  guitest::TempDir dir;
  // A PDB from another creator whose bytes begin like a BSV capture's payload.
  std::vector<std::uint8_t> foreign = guitest::SmallPdb(16, 8, "XXXX");
  foreign[0] = 'B';
  foreign[1] = 'D';
  guitest::WriteFile(dir.File("ZTK0001.PDB"), foreign);
  guitest::WriteFile(dir.File("picture.Bsv"), guitest::SmallBsv());
  guitest::WriteFile(dir.File("ZTK0003.pdb"), guitest::SmallPdb());
  guitest::WriteFile(dir.File("payload.pdb.txt"), guitest::SmallBsv());
  ASSERT_TRUE(CreateDirectoryA(dir.File("X.PDB").c_str(), nullptr));
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"ZTK0001.PDB", false},     // not "tqNW": not listed, not tried as BSV either
      {"picture.Bsv", true},      // any letter case
      {"ZTK0003.pdb", true},
      {"payload.pdb.txt", false},  // the name must end in the extension
      {"X.PDB", false},            // a folder
      {"missing.pdb", false},      // nothing there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TestWindow w;
    EXPECT_TRUE(Drop(*w, {dir.File(c.name)}));
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), c.listed ? 1 : 0);
    if (c.listed) {
      EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Item(0), c.name);
    }
    EXPECT_TRUE(w.dialogs.Calls().empty());
  }
}

TEST(DropIntake, TheSameFileTwiceIsListedTwice) {
  guitest::TempDir dir;
  guitest::WriteFile(dir.File("a.pdb"), guitest::SmallPdb());
  guitest::TestWindow w;
  EXPECT_TRUE(Drop(*w, {dir.File("a.pdb")}));
  EXPECT_TRUE(Drop(*w, {dir.File("a.pdb"), dir.File("a.pdb")}));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 3);
}

// A drop of many files draws the list once at the end: the window must then
// look as if each had been dropped on its own, scroll bar included, and the
// list must go on drawing what comes after (here a selection).
TEST(DropIntake, ManyFilesAtOnceLookAsDroppedOneByOne) {
  guitest::TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(dir.File("ZTK" + std::to_string(1000 + i) + ".PDB"));
    guitest::WriteFile(names.back(), guitest::SmallPdb());
  }
  // The list box as the screen shows it, its frame and scroll bar included.
  auto shot_after = [&](const std::vector<std::vector<std::string>>& drops) {
    guitest::TestWindow w;
    for (const auto& drop : drops) EXPECT_TRUE(Drop(*w, drop));
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 40);
    guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetItemIndex(38);
    guitest::Pump();
    guitest::Shot window;
    EXPECT_TRUE(guitest::Capture(w->Handle(), window));
    RECT box;
    GetWindowRect(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Handle(), &box);
    MapWindowPoints(nullptr, w->Handle(), reinterpret_cast<POINT*>(&box), 2);
    std::vector<COLORREF> list;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) list.push_back(window.At(x, y));
    return list;
  };
  std::vector<std::vector<std::string>> one_by_one;
  for (const std::string& name : names) one_by_one.push_back({name});
  const std::vector<COLORREF> expected = shot_after(one_by_one);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(shot_after({names}) == expected);
}

TEST(DropIntake, OutsideTheClientAreaListsNothingAndStillReleasesTheHandle) {
  guitest::TempDir dir;
  guitest::WriteFile(dir.File("a.pdb"), guitest::SmallPdb());
  guitest::TestWindow w;
  EXPECT_TRUE(Drop(*w, {dir.File("a.pdb")}, /*outside=*/true));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled());
}

TEST(DropIntake, AnEmptyDropReleasesTheHandle) {
  guitest::TestWindow w;
  EXPECT_TRUE(Drop(*w, {}));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
}

std::string ShortPath(const std::string& path) {
  char out[MAX_PATH] = "";
  DWORD n = GetShortPathNameA(path.c_str(), out, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(out, n) : std::string();
}

TEST(DropIntake, ShortPathsAreExpandedOnlyOffTheNtFamily) {
  guitest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("Long Folder Name").c_str(), nullptr));
  const std::string long_path = dir.File("Long Folder Name\\Capture Number 1.pdb");
  guitest::WriteFile(long_path, guitest::SmallPdb());
  const std::string short_path = ShortPath(long_path);
  ASSERT_FALSE(short_path.empty());
  ASSERT_NE(short_path, long_path);

  // The path an entry holds is the one its save-all deletes.
  guitest::DeletionRecorder store;
  MainWindowSetup consumer = store.Setup();
  consumer.platform_is_nt = false;
  guitest::TestWindow old_family(consumer);
  EXPECT_TRUE(Drop(*old_family, {short_path}));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*old_family, "FileListBox").Items(), (std::vector<std::string>{"Capture Number 1.pdb"}));
  // The temporary folder's own part may be short too: compare with its long form.
  EXPECT_EQ(guitest::DeletedBySaveAll(*old_family, store), (std::vector<std::string>{sys::ExpandLongPath(long_path)}));

  MainWindowSetup nt = store.Setup();
  nt.platform_is_nt = true;
  guitest::TestWindow nt_family(nt);
  EXPECT_TRUE(Drop(*nt_family, {short_path}));
  EXPECT_EQ(guitest::DeletedBySaveAll(*nt_family, store), (std::vector<std::string>{short_path}));
}

TEST(ExpandLongPath, WalksUpToTheFirstPrefixNotFound) {
  guitest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("Long Folder Name").c_str(), nullptr));
  const std::string file = dir.File("Long Folder Name\\Capture Number 1.pdb");
  guitest::WriteFile(file, guitest::SmallPdb());
  const std::string base = sys::ExpandLongPath(dir.Path());
  // The temporary folder's path holds long names only: it comes back as it
  // is (the search for the bare drive finds nothing and ends the walk).
  EXPECT_EQ(base, dir.Path());
  const std::string short_file = ShortPath(file);
  EXPECT_EQ(sys::ExpandLongPath(short_file), base + "\\Long Folder Name\\Capture Number 1.pdb");
  EXPECT_EQ(sys::ExpandLongPath(file), base + "\\Long Folder Name\\Capture Number 1.pdb");
  // A last component that does not exist: the path comes back unchanged.
  const std::string missing = ShortPath(dir.File("Long Folder Name")) + "\\nothing.pdb";
  EXPECT_EQ(sys::ExpandLongPath(missing), missing);
  EXPECT_EQ(sys::ExpandLongPath(""), "");
  EXPECT_EQ(sys::ExpandLongPath("relative-nothing.pdb"), "relative-nothing.pdb");
}

}  // namespace
