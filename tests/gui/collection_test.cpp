// The collection folders on the real MainWindow under Wine: real folders and
// capture files, the real folder search, the folder dialog and the question
// scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deletion_recorder.h"
#include "gui_support.h"
#include "settings/comma_text.h"
#include "sys/file_io.h"
#include "sys/ini_file.h"
#include "text/path_rules.h"

namespace {

using Kind = toolkit::ScriptedDialogs::Kind;
using Names = std::vector<std::string>;

// Makes one level only, so the folder above must exist already. The result of the creation is not
// looked at: the path comes back either way.
std::string Sub(const guitest::TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

// Puts the folders straight into the combo, past the window's own add handler, and sets the two
// buttons to match. An index of -1 leaves nothing selected and both buttons disabled, which is
// also the state of a new window. Each call replaces the earlier list, so a test can fill the same
// window again.
void Fill(MainWindow& f, const Names& folders, int selected) {
  guitest::Find<toolkit::ComboBox>(f, "CollectionCombo").ClearItems();
  for (const auto& folder : folders) guitest::Find<toolkit::ComboBox>(f, "CollectionCombo").AddItem(folder);
  guitest::Find<toolkit::ComboBox>(f, "CollectionCombo").SetItemIndex(selected);
  guitest::Find<toolkit::SpeedButton>(f, "CollectBtn").SetEnabled(selected >= 0);
  guitest::Find<toolkit::SpeedButton>(f, "DeleteCollectListBtn").SetEnabled(selected >= 0);
}

// ------------------------------------------------------------ collect

class Collect : public testing::Test {
 protected:
  // One entry for each rule of the collect. Besides the plain captures there are a name outside
  // ZTK*, the hidden, read-only and system attributes, a lower-case name, contents that are no
  // capture or one of the wrong kind, and a folder named like a capture. A new entry that should
  // be listed needs its name in Expected() as well.
  void SetUp() override {
    folder_ = Sub(dir_, "Sync");
    guitest::WriteFile(In("ZTK0002.BSV"), guitest::SmallBsv());
    guitest::WriteFile(In("ZTK0001.PDB"), guitest::SmallPdb());
    guitest::WriteFile(In("OTHER.PDB"), guitest::SmallPdb());
    guitest::WriteFile(In("ZTK0003.PDB"), guitest::SmallPdb());
    SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_HIDDEN);
    guitest::WriteFile(In("ztk0004.pdb"), guitest::SmallPdb());
    // The name fits the search pattern and the nine bytes do not make a capture, so a collect that
    // went by names alone would list it.
    guitest::WriteFile(In("ZTK0005.PDB"), {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'p'});
    guitest::WriteFile(In("ZTK0006.PDB"), guitest::SmallPdb());
    // The attribute comes after the write because a read-only file cannot be opened for writing.
    SetFileAttributesA(In("ZTK0006.PDB").c_str(), FILE_ATTRIBUTE_READONLY);
    guitest::WriteFile(In("ZTK0007.PDB"), guitest::SmallPdb());
    SetFileAttributesA(In("ZTK0007.PDB").c_str(), FILE_ATTRIBUTE_SYSTEM);
    guitest::WriteFile(In("ZTK0008.BSV"), guitest::SmallPdb());  // a PDB capture is no BSV capture
    // A folder matches the pattern just as a file does, so the collect has to look at the kind of
    // the entry too.
    CreateDirectoryA(In("ZTK0009.PDB").c_str(), nullptr);
  }
  // Runs while dir_ still exists. Windows refuses to delete a read-only file, so the attributes go
  // back to normal before the temporary folder is given up.
  void TearDown() override {
    for (const char* name : {"ZTK0003.PDB", "ZTK0006.PDB", "ZTK0007.PDB"})
      SetFileAttributesA(In(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Joins with a single backslash, the same form the window gives the full paths of collected
  // entries when the folder text has no trailing one.
  std::string In(const std::string& name) const { return folder_ + "\\" + name; }

  // What the collect must list: of the search's own order, the names that
  // are plain files and captures of the searched kind.
  Names Expected() const {
    // The order is taken from the same search call on the same folder, because the order of a
    // folder search belongs to the file system. Which names belong in the list is written out by
    // hand, so the expectation does not repeat the window's own checks.
    Names names;
    // The PDB pattern comes first, which puts every PDB name before the BSV name in the result.
    for (const char* pattern : {"ZTK*.PDB", "ZTK*.BSV"}) {
      std::vector<sys::DirEntry> entries;
      EXPECT_EQ(sys::ListFolderChecked(folder_, pattern, entries), 0);
      for (const auto& e : entries) {
        // Index 5 is the first letter of the extension: in "ZTK*.PDB" the characters 0 to 4 are Z,
        // T, K, * and the dot.
        const bool pdb = pattern[5] == 'P';
        // The folded copy serves the comparison alone. "ztk0004.pdb" is matched as "ZTK0004.PDB"
        // but goes into the result in the spelling found on disk, as the list box must show it.
        const std::string upper = [&] {
          std::string u = e.name;
          for (char& c : u) c = text::FoldAscii(c);
          return u;
        }();
        // ZTK0008.BSV is found by the second pattern and left out here, since its contents are a
        // PDB capture.
        const bool listed = pdb ? (upper == "ZTK0001.PDB" || upper == "ZTK0004.PDB" || upper == "ZTK0006.PDB")
                                : upper == "ZTK0002.BSV";
        if (listed) names.push_back(e.name);
      }
    }
    return names;
  }

  guitest::TempDir dir_;
  std::string folder_;
};

TEST_F(Collect, ListsTheCapturesOfTheSelectedFolder) {
  // Declared before the window because the setup hands the window a pointer to it. Locals are
  // destroyed in reverse order, so the recorder outlives the window that uses it.
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  // The second folder is the selected one, so a handler that took the first entry of the combo
  // would list nothing.
  Fill(*w, {"C:\\Elsewhere", folder_}, 1);
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  const Names expected = Expected();
  // Three PDB captures and one BSV capture. The check has to stop the test: with an empty list,
  // the back() and end() - 1 below would be undefined.
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), expected);
  // Every PDB capture before the BSV capture; the hidden, system, invalid,
  // folder and non-ZTK entries passed over; the lower-case and read-only ones listed.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items().back(), "ZTK0002.BSV");
  // Leaves off the last name, the BSV capture, and sorts the rest, since the order within one
  // pattern is not fixed.
  Names sorted_pdbs(expected.begin(), expected.end() - 1);
  std::sort(sorted_pdbs.begin(), sorted_pdbs.end());
  // The sort goes by byte value, where 'Z' (0x5A) comes before 'z' (0x7A), so the lower-case name
  // is last although its number lies between the other two.
  EXPECT_EQ(sorted_pdbs, (Names{"ZTK0001.PDB", "ZTK0006.PDB", "ztk0004.pdb"}));
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "ListClearBtn").Enabled());
  // Collecting fills the list without selecting an entry.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), -1);
  EXPECT_TRUE(w.dialogs.Calls().empty());  // no message, no beep

  // Collecting again lists everything a second time.
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  // Eight names: the four of the first run followed by the same four, with no filtering of
  // duplicates.
  Names twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), twice);
  // Each entry holds its capture's full path in the folder.
  for (std::string& name : twice) name = folder_ + "\\" + name;
  // Stays at the end because the save-all empties the list. The recorder refuses the deletions, so
  // both entries of one capture still find their file when their turn comes.
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), twice);
}

// The folder text gets a backslash whatever it ends with; the doubled one
// is handed to the search and into the listed paths as formed.
TEST_F(Collect, FolderWithTrailingBackslash) {
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  Fill(*w, {folder_ + "\\"}, 0);
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  ASSERT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), Expected());
  // A folder text ending in "Sync\" gives "Sync\\" and then the name. The at(0) raises if nothing
  // was recorded, where an index would read past the end.
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store).at(0), folder_ + "\\\\" + Expected()[0]);
}

// The first entry is added by hand and is the same capture that the collect finds again. The
// result is 1 + 4 = 5 entries with the old one still in front, so collecting neither clears the
// list nor skips what is in it.
TEST_F(Collect, KeepsWhatIsListedAlready) {
  guitest::TestWindow w;
  w->AddFileEntry(In("ZTK0001.PDB"));
  Fill(*w, {folder_}, 0);
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 5);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Item(0), "ZTK0001.PDB");
}

TEST_F(Collect, NothingSelectedOrNoFolderListsNothing) {
  guitest::TestWindow w;
  Fill(*w, {folder_}, -1);
  // Fill has disabled the button for an index of -1, so the handler is run through ClickHandler to
  // reach its own case for no selection.
  guitest::ClickHandler(*w, "CollectBtn");
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
  // Index 0 names a folder that does not exist. The search has nothing to return and the handler
  // keeps quiet about it.
  Fill(*w, {dir_.File("gone"), dir_.Path()}, 0);
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  // The captures lie one level down, in the Sync folder. The count stays at 0, which shows that
  // the collect does not go into subfolders.
  Fill(*w, {dir_.File("gone"), dir_.Path()}, 1);  // a folder with no capture in it
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Click();
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled());
  EXPECT_TRUE(w.dialogs.Calls().empty());
}

// ------------------------------------------------------------ add

TEST(AddCollectFolder, ExistingFolderInOtherCaseIsSelected) {
  guitest::TempDir dir;
  const std::string a = Sub(dir, "Alpha"), b = Sub(dir, "Beta");
  guitest::TestWindow w;
  // Beta is selected at first, so the index of 0 expected below can only come from the handler
  // moving the selection.
  Fill(*w, {a, b}, 1);
  std::string other_case = a;
  // Swaps the case of every ASCII letter by the distance of 32 between the two alphabets: 'a' (97)
  // becomes 'A' (65) and the reverse. The drive letter and the rest of the path are swapped too,
  // and other bytes stay as they are.
  for (char& c : other_case) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
  // The answer has to be queued before the click, because the dialog is asked for while the click
  // is being handled.
  w.dialogs.QueueFolder(other_case);
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  // The match adds no entry and leaves the stored spelling alone: the list still has the text of
  // a, not the swapped one.
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), (Names{a, b}));
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 0);
  // The dialog opened at the selected folder.
  ASSERT_EQ(w.dialogs.CallsOf(Kind::SelectFolder).size(), 1u);
  EXPECT_EQ(w.dialogs.CallsOf(Kind::SelectFolder)[0].preset, b);
}

TEST(AddCollectFolder, NewFolderIsAppendedAndSelected) {
  guitest::TempDir dir;
  const std::string a = Sub(dir, "Alpha"), b = Sub(dir, "Beta");
  guitest::TestWindow w;
  Fill(*w, {a, b}, 0);
  // A trailing backslash makes another folder text.
  w.dialogs.QueueFolder(b + "\\");
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  // The comparison that finds an existing folder ignores letter case but not a trailing backslash,
  // so both spellings of Beta stand in the list.
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), (Names{a, b, b + "\\"}));
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 2);
  // A folder that does not exist yet is created by the dialog's last step.
  const std::string fresh = dir.File("New\\Deeper");
  // Neither New nor Deeper exists yet, so both levels have to be created.
  w.dialogs.QueueFolder(fresh);
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  // Index 3 follows from the three entries already there: Alpha, Beta and Beta with its backslash.
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 3);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Item(3), fresh);
  EXPECT_TRUE(sys::IsFolder(fresh));
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled());
}

TEST(AddCollectFolder, FirstFolderEnablesTheButtons) {
  guitest::TempDir dir;
  const std::string a = Sub(dir, "Alpha");
  guitest::TestWindow w;
  // A new window has no folders and a disabled button. Without this check the enabled state below
  // would prove nothing.
  ASSERT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  w.dialogs.QueueFolder(a);
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), (Names{a}));
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 0);
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled());
}

TEST(AddCollectFolder, StartFolder) {
  guitest::TempDir dir;
  const std::string a = Sub(dir, "Alpha"), out = Sub(dir, "Out");
  // One row for each way the start folder is chosen. The program folder of the window under test
  // is known only once that window exists, so an empty preset stands for it until the comparison.
  struct {
    Names folders;
    int selected;
    std::string edit;
    std::string preset;  // empty: ProgramDir
  } cases[] = {
      {{}, -1, out, out},                            // nothing selected: the output folder
      {{}, -1, dir.File("missing"), ""},             // ... unless it does not exist
      {{}, -1, "", ""},                              // or is empty
      {{a}, 0, out, a},                              // the selected folder
      {{dir.File("missing")}, 0, out, ""},           // a selected folder that is gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit + " / " + std::to_string(c.selected));
    // A new window for each row, so that exactly one dialog call is recorded and no selection
    // carries over.
    guitest::TestWindow w;
    Fill(*w, c.folders, c.selected);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(c.edit);
    guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();  // nothing queued: cancelled
    ASSERT_EQ(w.dialogs.CallsOf(Kind::SelectFolder).size(), 1u);
    EXPECT_EQ(w.dialogs.CallsOf(Kind::SelectFolder)[0].preset, c.preset.empty() ? w.home.Path() : c.preset);
    // The cancelled dialog must leave both the list and the selection as Fill set them.
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), c.folders);
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), c.selected);
  }
}

// The list is stored as one value of at most kMaxWriteBytes: a folder that
// would make it longer is refused with a beep, one that still fits is added.
TEST(AddCollectFolder, FolderThatWouldNotFitInTheFileIsRefused) {
  guitest::TempDir dir;
  const std::string fresh = Sub(dir, "Fresh");
  // Measures a list as the length of its comma text after the quotes are protected, the value that
  // the limit applies to.
  auto stored = [](const Names& folders) {
    return settings::ProtectQuotes(settings::WriteCommaText(folders)).size();
  };
  // Adds one-letter folders for as long as the list, one comma and the new folder still fit. The
  // loop therefore ends on the first list that leaves no room, and taking its last entry off gives
  // back a list for which the condition held. The two sides of the limit are thus one entry apart.
  Names folders;
  while (stored(folders) + 1 + fresh.size() <= sys::IniFile::kMaxWriteBytes) folders.push_back("Z");
  // The refused case must run first: the list starts out one entry too long, and the second pass
  // shortens it for good.
  for (bool fits : {false, true}) {
    SCOPED_TRACE(fits);
    if (fits) folders.pop_back();
    guitest::TestWindow w;
    Fill(*w, folders, 0);
    w.dialogs.QueueFolder(fresh);
    guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
    if (fits) {
      EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemCount(), static_cast<int>(folders.size()) + 1);
      // The new folder is appended and selected, so its index equals the number of folders before
      // it.
      EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), static_cast<int>(folders.size()));
      EXPECT_TRUE(w.dialogs.Beeps().empty());
    } else {
      EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemCount(), static_cast<int>(folders.size()));
      // A refusal leaves the selection on the first folder, where Fill put it.
      EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 0);
      EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
    }
  }
}

// An empty name confirmed: the folder creation raises, the application's
// error box shows it, and the list stays as it was.
TEST(AddCollectFolder, EmptyNameShowsTheErrorBox) {
  guitest::TestWindow w;
  Fill(*w, {"C:\\One"}, 0);
  // An empty string is a confirmed answer, unlike std::nullopt, which stands for a cancelled
  // dialog.
  w.dialogs.QueueFolder(std::string());
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  EXPECT_EQ(w.dialogs.ErrorBoxes().size(), 1u);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), (Names{"C:\\One"}));
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 0);
}

TEST(AddCollectFolder, CancelChangesNothing) {
  guitest::TestWindow w;
  w.dialogs.QueueFolder(std::nullopt);
  guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click();
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemCount(), 0);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), -1);
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled());
  // The queued cancel was used up, which shows that the dialog did open. Without this, a click
  // that did nothing would pass as well.
  EXPECT_EQ(w.dialogs.UnusedAnswers(), 0u);
}

// ------------------------------------------------------------ delete

TEST(DeleteCollectFolder, NewSelectionAndButtons) {
  const Names three = {"C:\\One", "C:\\Two", "C:\\Three"};
  // After a deletion the entry before the deleted one is selected, or the new first one when the
  // first was deleted. Of three folders, deleting index 2 selects 1, deleting 1 selects 0, and
  // deleting 0 stays at 0. An emptied list has no selection, and both buttons go off.
  struct {
    Names folders;
    int selected;
    Names left;
    int now_selected;
  } cases[] = {
      {three, 2, {"C:\\One", "C:\\Two"}, 1},
      {three, 0, {"C:\\Two", "C:\\Three"}, 0},
      {three, 1, {"C:\\One", "C:\\Three"}, 0},
      {{"C:\\Only"}, 0, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    guitest::TestWindow w;
    Fill(*w, c.folders, c.selected);
    w.dialogs.QueueMessageBox(IDOK);
    guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), c.left);
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), c.now_selected);
    EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled(), c.now_selected >= 0);
    EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled(), c.now_selected >= 0);
  }
}

TEST(DeleteCollectFolder, TheQuestion) {
  guitest::TestWindow w;
  Fill(*w, {"C:\\Handheld\\Backup", "D:"}, 0);
  w.dialogs.QueueMessageBox(IDOK);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  // A path relative to a drive has no backslash, so its bare name begins after the colon. The
  // refill also replaces the "D:" entry that the first deletion left.
  Fill(*w, {"D:Pictures"}, 0);
  w.dialogs.QueueMessageBox(IDOK);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  const auto calls = w.dialogs.CallsOf(Kind::Message);
  ASSERT_EQ(calls.size(), 2u);
  // The wording is compared letter for letter, so a change to the window's text has to be made
  // here too.
  EXPECT_EQ(calls[0].text, "'Backup' is deleted from an one-touch collection list. Is it all right?");
  EXPECT_EQ(calls[0].caption, "Confirmation");
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(calls[0].owner, w->Handle());
  EXPECT_EQ(calls[1].text, "'Pictures' is deleted from an one-touch collection list. Is it all right?");
}

TEST(DeleteCollectFolder, BareNameIsMultiByteAware) {
  // The handler asks the system's lead-byte test; here it answers as code
  // page 932 (Shift-JIS) would, whatever this machine's code page is.
  struct ShiftJis {
    // The old function is saved in the initialiser, before the body replaces it.
    ShiftJis() : saved(text::SystemLeadByte()) { text::SetSystemLeadByte(text::ShiftJisLeadByte); }
    // Restores the setting even when an ASSERT leaves the test early, so later tests do not run
    // with the Shift-JIS rule.
    ~ShiftJis() { text::SetSystemLeadByte(saved); }
    text::LeadByteFn saved;
  } shift_jis;
  guitest::TestWindow w;
  // The last character is a double-byte one whose second byte is 0x5C.
  Fill(*w, {"C:\\Data\\\x83\x5C", "C:\\Data\\A\x83\x5C"}, 0);
  // Cancelling keeps both folders in the list, so index 1 still names the second one below.
  w.dialogs.QueueMessageBox(IDCANCEL);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").SetItemIndex(1);
  w.dialogs.QueueMessageBox(IDCANCEL);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  const auto calls = w.dialogs.CallsOf(Kind::Message);
  ASSERT_EQ(calls.size(), 2u);
  // A search for the last backslash byte by byte would stop at the 0x5C inside the character and
  // leave an empty name in the question.
  EXPECT_EQ(calls[0].text, "'\x83\x5C' is deleted from an one-touch collection list. Is it all right?");
  EXPECT_EQ(calls[1].text, "'A\x83\x5C' is deleted from an one-touch collection list. Is it all right?");
}

TEST(DeleteCollectFolder, CancelChangesNothing) {
  guitest::TestWindow w;
  Fill(*w, {"C:\\One", "C:\\Two"}, 1);
  w.dialogs.QueueMessageBox(IDCANCEL);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").Items(), (Names{"C:\\One", "C:\\Two"}));
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemIndex(), 1);
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled());
}

TEST(DeleteCollectFolder, NothingSelectedDisablesOnlyItself) {
  guitest::TestWindow w;
  Fill(*w, {"C:\\One"}, -1);
  // Both buttons are switched on by hand, since Fill left them off for -1. That lets the click
  // reach the handler and makes the disabled state below the handler's doing.
  guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").SetEnabled(true);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").SetEnabled(true);
  guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Click();
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "DeleteCollectListBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "CollectBtn").Enabled());
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo").ItemCount(), 1);
  // With nothing selected the question is not asked, and no beep sounds either.
  EXPECT_TRUE(w.dialogs.Calls().empty());
}

}  // namespace
