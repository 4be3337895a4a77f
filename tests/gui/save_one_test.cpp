// Save-one on the real window: the save dialog's proposal, cancel, the
// after-save options, and the failures that must cost nothing.
#include "save_test_support.h"
#include "tests/core/failing_store.h"
#include "tests/core/held_file.h"

namespace {

using savetest::Capture;
using Kind = toolkit::ScriptedDialogs::Kind;

// A window with three listed captures, the middle one selected and loaded.
struct ThreeEntries {
  // The folders are declared before the window, so they are destroyed after it and still exist
  // while the window shuts down.
  guitest::TempDir src, out;
  guitest::TestWindow w;
  // caps[i] is the capture listed in row i, because the constructor adds the entries in this
  // order. Tests rely on caps[1] being the selected one, so keep both orders the same.
  std::vector<Capture> caps;
  // store: the window's file layer; nullptr: the real one.
  explicit ThreeEntries(convert::FileStore* store = nullptr) : w(Setup(store)) {
    // The three pictures differ in size (16x8, 24x16, 32x8), so a preview or a BMP made from the
    // wrong entry cannot compare equal by chance.
    caps.push_back(savetest::MakeCapture(src.File("ZTK0001.PDB"), 16, 8));
    caps.push_back(savetest::MakeCapture(src.File("ZTK0002.PDB"), 24, 16));
    caps.push_back(savetest::MakeCapture(src.File("ZTK0003.BSV"), 32, 8));
    for (const Capture& c : caps) w->AddFileEntry(c.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    // Selecting comes last since row 1 exists only after the entries have been added.
    savetest::SelectEntry(*w, 1);
  }
  // Static because it runs in the constructor's initializer list, before the window and caps
  // exist. The store is handed on as a plain pointer and not owned here, so a test that passes one
  // declares it before the fixture and thereby destroys it later.
  static MainWindowSetup Setup(convert::FileStore* store) {
    MainWindowSetup setup;
    setup.file_store = store;
    return setup;
  }
  // Gives the paths as they were made, including one whose file the save may have deleted since;
  // the files themselves are not looked at.
  std::vector<std::string> Sources() const { return {caps[0].path, caps[1].path, caps[2].path}; }
  // No beep, no message box, no error box.
  void ExpectSilence() {
    EXPECT_TRUE(w.dialogs.Beeps().empty());
    EXPECT_TRUE(w.dialogs.CallsOf(Kind::Message).empty());
  }
};

// The capture is listed but no row is selected, so there is nothing to save. Comparing the whole
// beep list checks the number of beeps as well as their kind: exactly one.
TEST(SaveOne, NoSelectionBeepsAndOpensNoDialog) {
  guitest::TempDir src;
  guitest::TestWindow w;
  w->AddFileEntry(savetest::MakeCapture(src.File("A.PDB"), 16, 8).path);
  guitest::ClickHandler(*w, "SaveOneBtn");
  EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
  EXPECT_TRUE(w.dialogs.CallsOf(Kind::SavePicture).empty());
}

TEST(SaveOne, TheDialogProposesTheBmpNameInTheOutputFolder) {
  struct Row {
    std::string path, proposed;
  };
  // Only the last extension is replaced (A.B.BSV gives A.B.BMP), and a name without one gets .BMP
  // added. The dot in the folder Sync.d must not be taken for an extension, and in D:ZTK0009.pdb
  // the folder part ends at the colon, with no backslash to look for.
  const std::vector<Row> rows = {{"C:\\Sync\\ZTK0001.PDB", "ZTK0001.BMP"},
                                 {"C:\\Sync\\A.B.BSV", "A.B.BMP"},
                                 {"C:\\Sync\\NOTE", "NOTE.BMP"},
                                 {"C:\\Sync.d\\NOTE", "NOTE.BMP"},
                                 {"D:ZTK0009.pdb", "ZTK0009.BMP"}};
  guitest::TempDir out;
  guitest::TestWindow w;
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  for (const Row& row : rows) w->AddFileEntry(row.path);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetItemIndex(static_cast<int>(i));
    guitest::ClickHandler(*w, "SaveOneBtn");
    const auto calls = w.dialogs.CallsOf(Kind::SavePicture);
    // The scripted dialogs keep the calls of earlier rounds, so after row i there are i + 1 of
    // them and back() is the newest. The assertion is fatal because back() on an empty list is
    // undefined.
    ASSERT_EQ(calls.size(), i + 1);
    EXPECT_EQ(calls.back().save.file_name, rows[i].proposed) << rows[i].path;
    EXPECT_EQ(calls.back().save.initial_folder, out.Path());
    EXPECT_EQ(calls.back().save.default_ext, "bmp");
    // Labels and patterns alternate, split by '|'. BMP is the first pair, in line with the default
    // extension checked above.
    EXPECT_EQ(calls.back().save.filter, "ビットマップ (*.bmp)|*.bmp|PNG (*.png)|*.png");
    EXPECT_EQ(calls.back().owner, w->Handle());
  }
  EXPECT_TRUE(w.dialogs.Beeps().empty());
}

TEST(SaveOne, TheDialogOpensInTheResolvedOutputFolder) {
  guitest::TestWindow w;
  w->AddFileEntry("C:\\Sync\\ZTK0001.PDB");
  guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetItemIndex(0);
  // Empty text stands for the window's home folder itself, and a relative name for a folder below
  // it. The third row expects a typed trailing backslash to be carried through to the dialog, not
  // trimmed.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", w.home.Path()}, {"rel", w.home.File("rel")}, {"rel\\", w.home.File("rel\\")}};
  for (const auto& [folder_text, folder] : rows) {
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(folder_text);
    guitest::ClickHandler(*w, "SaveOneBtn");
    EXPECT_EQ(w.dialogs.CallsOf(Kind::SavePicture).back().save.initial_folder, folder) << folder_text;
  }
}

TEST(SaveOne, CancelChangesNothingEvenWithCropAndAfterSaveOptions) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  // The picture is 480 rows high, and the crop option keeps the top 320 of them, as the save at
  // the end of the test shows. The two heights must differ, or a crop applied too early would go
  // unnoticed.
  const Capture cap = savetest::MakeCapture(src.File("ZTK0001.PDB"), 320, 480, 160);
  w->AddFileEntry(cap.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  savetest::SelectEntry(*w, 0);
  // Fatal, because the same comparison after the cancel means nothing unless the full picture was
  // on show before it.
  ASSERT_EQ(guitest::PreviewShows(*w), cap.picture);
  // With all three options on, each effect that slipped past the cancel would leave a trace: a cut
  // preview, a missing capture file or a missing list entry.
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnScrOnlyCB").SetChecked(true);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").SetChecked(true);
  // An empty optional is the scripted answer for a cancelled dialog.
  w.dialogs.QueueSavePicture(std::nullopt);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
  EXPECT_EQ(guitest::PreviewShows(*w), cap.picture);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 1);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), 0);
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());
  EXPECT_TRUE(savetest::Exists(cap.path));
  EXPECT_TRUE(savetest::NamesIn(out.Path()).empty());
  EXPECT_TRUE(w.dialogs.Beeps().empty());
  // Shows that the click really opened the dialog and used up the cancel. Without this check the
  // test would also pass if the button did nothing.
  EXPECT_EQ(w.dialogs.UnusedAnswers(), 0u);
  // The picture still knows its screen: the next save cuts it to those rows.
  w.dialogs.QueueSavePicture(out.File("saved.bmp"));
  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
  EXPECT_EQ(savetest::ReadAll(out.File("saved.bmp")), savetest::ExpectedBmp(savetest::TopRows(cap.picture, 320)));
}

// One combination of the options. The title becomes the test's name, so it must be unique and made
// of letters and digits only, as googletest demands.
struct AfterSaveCase {
  std::string title;
  bool del, clear, frame;
};
// Lets googletest print the title for a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const AfterSaveCase& c) { return os << c.title; }

class SaveOneAfterSave : public testing::TestWithParam<AfterSaveCase> {};

// Saves the middle entry once under the case's options, then compares the file, the folders, the
// list and the buttons with what those options call for. It ends by loading a remaining entry, to
// see that rows and captures still belong together.
TEST_P(SaveOneAfterSave, AppliesTheOptionsOnce) {
  const AfterSaveCase& c = GetParam();
  ThreeEntries t;
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(c.del);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterClearCB").SetChecked(c.clear);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(c.frame);
  // The colour is set in the unframed cases too, where it must have no influence on the saved
  // bytes.
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00336699);
  const std::string target = t.out.File("chosen.bmp");
  t.w.dialogs.QueueSavePicture(target);
  guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();

  const savetest::Rgb24Image& pic = t.caps[1].picture;
  const auto expected = savetest::ExpectedBmp(c.frame ? savetest::Framed(pic, 0x00336699, false) : pic);
  const auto got = savetest::ReadAll(target);
  // Fatal, since got is dereferenced from here on and is empty when the file could not be read.
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, expected);
  // A single name means that no temporary file stayed behind and that nothing was also written
  // under the proposed name ZTK0002.BMP.
  EXPECT_EQ(savetest::NamesIn(t.out.Path()), std::vector<std::string>{"chosen.bmp"});
  // Only the delete option touches the capture file; clearing alone must leave it on disk.
  EXPECT_EQ(savetest::Exists(t.caps[1].path), !c.del);
  EXPECT_TRUE(savetest::Exists(t.caps[0].path));
  EXPECT_TRUE(savetest::Exists(t.caps[2].path));
  // Either option takes the entry off the list, so delete without clear still leaves two rows.
  const bool removed = c.del || c.clear;
  if (removed) {
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").Items(), (std::vector<std::string>{"ZTK0001.PDB", "ZTK0003.BSV"}));
    // No neighbour is selected in place of the removed row. Hence the preview is empty and
    // save-one is disabled, while save-all stays enabled for the two entries left.
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemIndex(), -1);
    EXPECT_TRUE(guitest::PreviewShows(*t.w).Empty());
    EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Enabled());
    EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*t.w, "SaveAllBtn").Enabled());
  } else {
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 3);
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemIndex(), 1);
    EXPECT_EQ(guitest::PreviewShows(*t.w), pic);
    EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Enabled());
  }
  t.ExpectSilence();
  EXPECT_TRUE(t.w.dialogs.ErrorBoxes().empty());
  // The byte comparison above is not fatal, so this line also runs after a wrong save and then
  // passes 0 instead of 1.
  savetest::ExpectNoPictureLost(t.Sources(), *got == expected ? 1 : 0);
  if (removed) {
    // The entries left keep their own files: the second is the third capture.
    savetest::SelectEntry(*t.w, 1);
    // Row 1 held caps[1] before the removal. If the visible name were removed but not the path
    // behind it, the wrong picture would load here.
    EXPECT_EQ(guitest::PreviewShows(*t.w), t.caps[2].picture);
  }
}

// All four pairings of delete and clear are covered unframed, and the frame is added to delete
// alone and to clear alone.
INSTANTIATE_TEST_SUITE_P(Options, SaveOneAfterSave,
                         testing::Values(AfterSaveCase{"BothDeleteWins", true, true, false},
                                         AfterSaveCase{"DeleteOnlyRemovesTheEntryToo", true, false, false},
                                         AfterSaveCase{"ClearOnlyKeepsTheFile", false, true, false},
                                         AfterSaveCase{"ClearOnlyFramed", false, true, true},
                                         AfterSaveCase{"DeleteOnlyFramed", true, false, true},
                                         AfterSaveCase{"NeitherKeepsEverything", false, false, false}),
                         [](const testing::TestParamInfo<AfterSaveCase>& info) { return info.param.title; });

TEST(SaveOne, OverwritesALongerFileWithoutAQuestion) {
  ThreeEntries t;
  const std::string target = t.out.File("ZTK0002.BMP");
  // 1 << 20 is 1,048,576 bytes, far more than a 24x16 BMP needs. If the old file were written over
  // without being cut to the new length, its 0xEE tail would remain and the comparison would fail.
  guitest::WriteFile(target, std::vector<std::uint8_t>(1 << 20, 0xEE));
  t.w.dialogs.QueueSavePicture(target);
  guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
  EXPECT_EQ(savetest::ReadAll(target), savetest::ExpectedBmp(t.caps[1].picture));
  EXPECT_EQ(t.w.dialogs.CallsOf(Kind::Message).size(), 0u);
  EXPECT_EQ(savetest::NamesIn(t.out.Path()), std::vector<std::string>{"ZTK0002.BMP"});
}

// The entry's own capture file chosen as the target, however it is spelt:
// nothing is written over it and nothing is deleted, silently.
TEST(SaveOne, OwnCaptureFileAsTargetIsAFailedSave) {
  guitest::TempDir src;
  const std::string source = src.File("LongCaptureName0001.PDB");
  char short_name[MAX_PATH] = "";
  std::vector<std::string> spellings = {source, src.File("longcapturename0001.pdb")};
  for (const bool frame : {false, true}) {
    // The extra pass, with s equal to spellings.size(), uses the short name. That name can be
    // asked for only inside the loop, after MakeCapture has put the file on disk.
    for (std::size_t s = 0; s < spellings.size() + 1; ++s) {
      guitest::TestWindow w;
      const Capture cap = savetest::MakeCapture(source, 16, 8);
      if (s == spellings.size()) {
        // The short name of the same file, as the system gives it.
        ASSERT_NE(GetShortPathNameA(source.c_str(), short_name, MAX_PATH), 0u);
        // On a volume without short names the system returns the long path unchanged. The pass
        // would then merely repeat the first spelling, so it stops here instead.
        ASSERT_NE(source, std::string(short_name)) << "the system gave no short name";
      }
      const std::string target = s < spellings.size() ? spellings[s] : std::string(short_name);
      SCOPED_TRACE(target + (frame ? " framed" : " plain"));
      const auto before = savetest::ReadAll(source);
      w->AddFileEntry(source);
      savetest::SelectEntry(*w, 0);
      guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(frame);
      // Both after-save options are on, so a save wrongly counted as done would delete the capture
      // or drop its entry, and the checks below would see it.
      guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
      guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").SetChecked(true);
      w.dialogs.QueueSavePicture(target);
      guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
      EXPECT_EQ(savetest::ReadAll(source), before);
      // Catches a leftover temporary file, and also a capture renamed to the lower-case or short
      // spelling of the target.
      EXPECT_EQ(savetest::NamesIn(src.Path()), std::vector<std::string>{"LongCaptureName0001.PDB"});
      EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 1);
      EXPECT_EQ(guitest::PreviewShows(*w), cap.picture);
      EXPECT_TRUE(w.dialogs.Beeps().empty());
      EXPECT_TRUE(w.dialogs.CallsOf(Kind::Message).empty());
    }
  }
}

// A save that fails after the dialog: no message, no beep, the entry and
// its capture file stay.
TEST(SaveOne, FailureAfterTheDialogIsSilent) {
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "framed" : "plain");
    ThreeEntries t;
    guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(frame);
    guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(true);
    // The test never creates the folder "missing", so the target cannot be opened there although
    // the dialog returned it.
    t.w.dialogs.QueueSavePicture(t.out.File("missing\\ZTK0002.BMP"));
    guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
    t.ExpectSilence();
    EXPECT_TRUE(t.w.dialogs.ErrorBoxes().empty());
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 3);
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemIndex(), 1);
    EXPECT_TRUE(savetest::NamesIn(t.out.Path()).empty());
    savetest::ExpectNoPictureLost(t.Sources(), 0);
  }
}

// A write that breaks off midway, bytes that cannot be made durable, and a
// final move that is refused (made through the window's file layer): silence,
// no temporary file left, the entry and its capture file stay although
// deletion may be asked for. Without deletion an earlier file of that name
// stays exactly as it was (with deletion an earlier file with other bytes is
// refused anyway, with a beep: SaveOneOverAnEarlierBmp in save_safety_test.cpp).
TEST(SaveOne, FailureMidwayKeepsTheEarlierFile) {
  using teststore::Step;
  // Three steps, framed or plain, with or without deletion: twelve rounds, each with its own
  // store, window and folders, so no failure carries over.
  for (const Step step : {Step::Write, Step::FlushData, Step::Place}) {
    for (const bool frame : {false, true}) {
      for (const bool del : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (frame ? " framed" : " plain") +
                     (del ? " delete" : " keep"));
        teststore::FailingStore store;
        ThreeEntries t(&store);
        const std::string target = t.out.File("ZTK0002.BMP");
        // The failure is tied to this one path. The count checked after the click proves that the
        // save really got as far as the chosen step.
        store.Fail(step, target);
        // A 40x30 picture, unlike the 24x16 one being saved, so that old and new bytes cannot be
        // confused.
        const std::vector<std::uint8_t> earlier = savetest::ExpectedBmp(savetest::Pattern(40, 30));
        // In the deletion rounds the target does not exist beforehand, so there the output folder
        // has to end up empty.
        if (!del) guitest::WriteFile(target, earlier);
        guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(frame);
        guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(del);
        t.w.dialogs.QueueSavePicture(target);
        guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
        // A failed batch flush is tried once more for the file alone.
        EXPECT_EQ(store.Failed(), step == Step::FlushData ? 2 : 1);
        if (del) {
          EXPECT_TRUE(savetest::NamesIn(t.out.Path()).empty());
        } else {
          EXPECT_EQ(savetest::ReadAll(target), earlier);
          EXPECT_EQ(savetest::NamesIn(t.out.Path()), std::vector<std::string>{"ZTK0002.BMP"});
        }
        EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 3);
        t.ExpectSilence();
        savetest::ExpectNoPictureLost(t.Sources(), 0);
      }
    }
  }
}

// A source that cannot be deleted stays; the save stands and the entry goes.
TEST(SaveOne, ASourceThatCannotBeDeletedStays) {
  teststore::FailingStore store;
  ThreeEntries t(&store);
  // Only the removal of the selected capture is made to fail; writing the BMP goes through as
  // usual.
  store.Fail(teststore::Step::Remove, t.caps[1].path);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(true);
  t.w.dialogs.QueueSavePicture(t.out.File("ZTK0002.BMP"));
  guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
  // Exactly one failure: the removal was attempted and not tried again.
  EXPECT_EQ(store.Failed(), 1);
  EXPECT_EQ(savetest::ReadAll(t.out.File("ZTK0002.BMP")), savetest::ExpectedBmp(t.caps[1].picture));
  EXPECT_TRUE(savetest::Exists(t.caps[1].path));
  // Three entries less the saved one. The entry goes even though its file is still on disk.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 2);
  t.ExpectSilence();
}

// A target held open without sharing by another process: the save fails
// and the file keeps its content. Without deletion that is silent; with
// deletion the earlier file (whose bytes cannot even be read) is refused
// with the one default beep.
TEST(SaveOne, TargetHeldOpenElsewhereFailsAndKeepsItsContent) {
  ASSERT_FALSE(savetest::HoldFileHelper().empty()) << "hold_file.exe is not built (tests\\core)";
  for (const bool del : {false, true}) {
    SCOPED_TRACE(del ? "delete" : "keep");
    ThreeEntries t;
    const std::string target = t.out.File("ZTK0002.BMP");
    // 300 equal bytes are not the picture's BMP, so with deletion on this counts as an earlier
    // file with other content.
    const std::vector<std::uint8_t> earlier(300, 0x42);
    guitest::WriteFile(target, earlier);
    guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(del);
    t.w.dialogs.QueueSavePicture(target);
    {
      // The block limits the hold to the click. It has to end before the target is read back,
      // because a file held without sharing cannot be opened for reading.
      scratch::HeldFile held(target);
      // If the hold had failed, the save would meet an ordinary file and the round would test
      // nothing, so this is fatal.
      ASSERT_TRUE(held.error().empty()) << held.error();
      guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
    }
    EXPECT_EQ(savetest::ReadAll(target), earlier);
    EXPECT_EQ(savetest::NamesIn(t.out.Path()), std::vector<std::string>{"ZTK0002.BMP"});
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 3);
    // Builds a list of one MB_OK with deletion and an empty list without it, so one comparison
    // covers both rounds.
    EXPECT_EQ(t.w.dialogs.Beeps(), std::vector<UINT>(del ? 1 : 0, MB_OK));
    EXPECT_TRUE(t.w.dialogs.CallsOf(Kind::Message).empty());
    savetest::ExpectNoPictureLost(t.Sources(), 0);
  }
}

}  // namespace
