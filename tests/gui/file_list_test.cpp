// The file list and the preview: the entries and FileListBox in step, the
// loads, the two clear buttons and what each event does to the buttons.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "deletion_recorder.h"
#include "fixtures/capture_builder.h"
#include "gui_support.h"
#include "text/path_rules.h"
#include "toolkit/exception.h"

namespace {

using capture::Rgb24Image;

// The picture that the small captures of the same size decode to, for comparing with the preview
// pixel by pixel.
Rgb24Image Card(int w, int h) { return fixtures::MakeTestCard(w, h, 8); }

// A real click on list entry i.
void ClickEntry(MainWindow& form, int i) {
  // The rectangle is in the list box's client coordinates, which is what the click takes. The
  // entry has to be scrolled into view, or its middle lies outside the control.
  RECT r{};
  SendMessageA(guitest::Find<toolkit::ListBox>(form, "FileListBox").Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i),
               reinterpret_cast<LPARAM>(&r));
  guitest::ClickAt(guitest::Find<toolkit::ListBox>(form, "FileListBox").Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The width and height a BMP file's header gives (0 by 0 when unreadable).
std::pair<int, int> BmpSize(const std::string& path) {
  // A file that does not open makes the reads below fail and leaves both numbers at 0.
  std::ifstream bmp(path, std::ios::binary);
  std::int32_t size[2] = {};  // little-endian, as this machine
  // The width is at byte 18, after the 14 bytes of the file header and the 4-byte size field of
  // the info header. The height follows directly, so one read of 8 bytes gets both.
  bmp.seekg(18).read(reinterpret_cast<char*>(size), sizeof size);
  return {size[0], size[1]};
}

// Three captures in a folder of their own. The paths are built from dir in the member
// initialisers, so dir has to stay the first member.
struct Files {
  guitest::TempDir dir;
  std::string good1 = dir.File("ZTK0001.PDB");  // 16 x 8
  std::string good2 = dir.File("picture.bsv");  // 24 x 8
  std::string bad = dir.File("broken.pdb");     // a PDB capture whose picture does not decode
  Files() {
    guitest::WriteFile(good1, guitest::SmallPdb(16, 8));
    guitest::WriteFile(good2, guitest::SmallBsv(24, 8));
    // A payload cut in half: its tiles end before their data does.
    std::vector<std::uint8_t> payload = fixtures::TestCardPayload(16, 8, 8, 16, 8);
    // The wrapper is built around the shortened payload, so the file still passes for a PDB
    // capture and fails only when its picture is decoded.
    payload.resize(payload.size() / 2);
    guitest::WriteFile(bad, fixtures::WrapPdb(payload));
  }
};

// The two sizes differ in width so that a test can tell which file the preview came from.
enum class Preview { Empty, Card16, Card24 };

// What the window should show after an event. A selection of -1 means none. The last flag covers
// two buttons, which are expected to go on and off together.
struct Expect {
  std::vector<std::string> items;
  int selection;
  Preview preview;
  bool save_one, one_clear, save_all_and_list_clear;
};

// Looks at the controls alone. The full paths behind the names are not visible here: tests check
// those by clicking an entry, which loads its file, or through DeletedBySaveAll.
void Check(MainWindow& f, const Expect& e) {
  const toolkit::ListBox& list = guitest::Find<toolkit::ListBox>(f, "FileListBox");
  EXPECT_EQ(list.Items(), e.items);
  EXPECT_EQ(list.ItemIndex(), e.selection);
  // The control shows the picture whole (it is smaller than the control) or nothing.
  const Rgb24Image expected = e.preview == Preview::Card16   ? Card(16, 8)
                              : e.preview == Preview::Card24 ? Card(24, 8)
                                                             : Rgb24Image{};
  EXPECT_EQ(guitest::PreviewShows(f), expected);
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(f, "SaveOneBtn").Enabled(), e.save_one);
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(f, "OneClearBtn").Enabled(), e.one_clear);
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(f, "SaveAllBtn").Enabled(), e.save_all_and_list_clear);
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(f, "ListClearBtn").Enabled(), e.save_all_and_list_clear);
}

// Each event's effect on the list, the selection, the preview and the four
// buttons, one row per event in one run. Each click loads the file of the
// entry clicked: the paths stay in step with the names.
TEST(FileList, StateTable) {
  Files files;
  guitest::TestWindow w;
  MainWindow& f = *w;
  // The rows share one window and each starts from the state the row before it left, so they
  // cannot be reordered or dropped without changing the expectations after them.
  struct Row {
    const char* event;
    std::function<void()> run;
    Expect expect;
  };
  // The expected names after all three adds, after the fourth, and after the removal of index 1.
  const std::vector<std::string> three{"ZTK0001.PDB", "broken.pdb", "picture.bsv"};
  const std::vector<std::string> four{"ZTK0001.PDB", "broken.pdb", "picture.bsv", "picture.bsv"};
  const std::vector<std::string> after_remove{"ZTK0001.PDB", "picture.bsv", "picture.bsv"};
  // A failed load keeps the old picture and turns off just the save button for one file.
  // LoadPreview changes the picture and that button, never the selection. Removing index 1 also
  // drops the selection and the picture, although index 2 was the selected one. The click after it
  // lands on index 1 and must show the 24-wide picture, which proves that the path of broken.pdb
  // went together with its name. Clearing the list leaves the picture up but turns all four
  // buttons off.
  const std::vector<Row> rows = {
      {"created", [] {}, {{}, -1, Preview::Empty, false, false, false}},
      {"add good", [&] { f.AddFileEntry(files.good1); }, {{"ZTK0001.PDB"}, -1, Preview::Empty, false, false, true}},
      {"add bad", [&] { f.AddFileEntry(files.bad); },
       {{"ZTK0001.PDB", "broken.pdb"}, -1, Preview::Empty, false, false, true}},
      {"add bsv", [&] { f.AddFileEntry(files.good2); }, {three, -1, Preview::Empty, false, false, true}},
      {"click good", [&] { ClickEntry(f, 0); }, {three, 0, Preview::Card16, true, true, true}},
      {"click bad", [&] { ClickEntry(f, 1); }, {three, 1, Preview::Card16, false, true, true}},
      {"click bsv", [&] { ClickEntry(f, 2); }, {three, 2, Preview::Card24, true, true, true}},
      {"load good (save-all)", [&] { EXPECT_TRUE(f.LoadPreview(files.good1)); },
       {three, 2, Preview::Card16, true, true, true}},
      {"load bad (save-all)", [&] { EXPECT_FALSE(f.LoadPreview(files.bad)); },
       {three, 2, Preview::Card16, false, true, true}},
      {"add while selected", [&] { f.AddFileEntry(files.good2); }, {four, 2, Preview::Card16, false, true, true}},
      {"remove 1", [&] { f.RemoveFileEntry(1); }, {after_remove, -1, Preview::Empty, false, false, true}},
      {"click again", [&] { ClickEntry(f, 1); }, {after_remove, 1, Preview::Card24, true, true, true}},
      {"clear list", [&] { f.ClearFileList(); }, {{}, -1, Preview::Card24, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    row.run();
    // Lets messages that the event left in the queue take effect before the controls are read.
    guitest::Pump();
    Check(f, row.expect);
  }
  EXPECT_TRUE(w.dialogs.Calls().empty());  // no beep, no message
}

// The folder the process works in, for the test's length.
class WorkingFolder {
 public:
  // The old folder is read before the new one is set, for the destructor to go back to.
  explicit WorkingFolder(const std::string& path) {
    GetCurrentDirectoryA(MAX_PATH, saved_);
    EXPECT_TRUE(SetCurrentDirectoryA(path.c_str()));
  }
  // Windows does not remove a folder that is a process's current one. Declared after the temporary
  // folder, this object is destroyed first and leaves it in time.
  ~WorkingFolder() { SetCurrentDirectoryA(saved_); }
  // A copy would set the folder back a second time, at a moment nobody chose.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  char saved_[MAX_PATH] = "";
};

TEST(FileList, AddKeepsFullPathAndBareNameInStep) {
  guitest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("Sync").c_str(), nullptr));
  const std::string full = dir.File("Sync\\ZTK0001.PDB");
  guitest::WriteFile(full, guitest::SmallPdb());
  guitest::WriteFile(dir.File("ZTK0002.BSV"), guitest::SmallBsv());
  // A path relative to its drive's current folder, which is dir here.
  const WorkingFolder in_dir(dir.Path());
  // Takes the drive and its colon from the path, giving for example "C:ZTK0002.BSV". There is no
  // backslash in it, so the bare name begins after the colon.
  const std::string drive_relative = dir.Path().substr(0, 2) + "ZTK0002.BSV";
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  w->AddFileEntry(full);
  w->AddFileEntry(drive_relative);
  w->AddFileEntry(full);  // duplicates are entries of their own
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(),
            (std::vector<std::string>{"ZTK0001.PDB", "ZTK0002.BSV", "ZTK0001.PDB"}));
  // The entries hold the paths as they were given: the drive-relative one is not turned into a
  // full path. It still has to be found when the save-all reads it, so in_dir must be in force up
  // to this point.
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), (std::vector<std::string>{full, drive_relative, full}));
}

TEST(FileList, DoubleByteNameWithABackslashByteIsListedWhole) {
  guitest::TestWindow w;
  // The lead-byte function is shared by the whole process, so the old one is kept and put back
  // right after the add.
  const text::LeadByteFn saved = text::SystemLeadByte();
  text::SetSystemLeadByte(text::ShiftJisLeadByte);
  w->AddFileEntry("C:\\Caps\\\x83\x5C" "ZTK.PDB");  // 0x83 0x5C is one Shift-JIS character
  text::SetSystemLeadByte(saved);
  // A split at the last 0x5C byte would list "ZTK.PDB" and lose the first character.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Item(0), "\x83\x5C" "ZTK.PDB");
}

TEST(FileList, FailedLoadAfterAGoodOneKeepsThePicture) {
  Files files;
  guitest::TestWindow w;
  w->AddFileEntry(files.good1);
  w->AddFileEntry(files.good2);
  ClickEntry(*w, 0);
  ASSERT_EQ(guitest::PreviewShows(*w), Card(16, 8));
  // The window is not told of the deletion: the entry stays listed and the next click on it fails
  // to load.
  ASSERT_TRUE(DeleteFileA(files.good2.c_str()));  // gone after it was listed
  ClickEntry(*w, 1);
  EXPECT_EQ(guitest::PreviewShows(*w), Card(16, 8));
  // The picture still shown belongs to another entry than the selected one, so saving it is turned
  // off. Clearing stays on, because that needs just a selection.
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "OneClearBtn").Enabled());
}

TEST(FileList, SelectingTheSelectedEntryAgainReadsItsFileAfresh) {
  Files files;
  guitest::TestWindow w;
  w->AddFileEntry(files.good1);
  ClickEntry(*w, 0);
  ASSERT_EQ(guitest::PreviewShows(*w), Card(16, 8));
  // The same path now holds a picture 24 wide instead of 16, so the preview shows whether the
  // second click read the file again.
  guitest::WriteFile(files.good1, guitest::SmallPdb(24, 8));  // replaced on disk
  ClickEntry(*w, 0);
  EXPECT_EQ(guitest::PreviewShows(*w), Card(24, 8));
}

TEST(FileList, KeyboardSelectionLoadsTheEntry) {
  Files files;
  guitest::TestWindow w;
  w->AddFileEntry(files.good1);
  w->AddFileEntry(files.good2);
  guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetFocus();
  // The list starts with no selection, and two presses of the down key must end on the second
  // entry.
  for (int i = 0; i < 2; ++i) {
    // The keys are posted and then pumped, so they come through the message queue as typed ones
    // do.
    PostMessageA(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Handle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Handle(), WM_KEYUP, VK_DOWN, 0);
    guitest::Pump();
  }
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), 1);
  EXPECT_EQ(guitest::PreviewShows(*w), Card(24, 8));
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(*w, "OneClearBtn").Enabled());
}

// The screen rows show where the crop-to-screen option uses them: a save
// with it on writes only those rows, and the preview shows what was saved.
TEST(FileList, ScreenRowsComeFromEachLoad) {
  guitest::TempDir dir;
  // The last argument takes 3 of the 8 rows off the screen, which leaves 5. The picture itself
  // still has all 8.
  guitest::WriteFile(dir.File("a.pdb"), guitest::SmallPdb(16, 8, "tqNW", 3));  // 5 screen rows
  guitest::WriteFile(dir.File("b.pdb"), guitest::SmallPdb(16, 8));              // all 8
  guitest::TestWindow w;
  w->AddFileEntry(dir.File("a.pdb"));
  w->AddFileEntry(dir.File("b.pdb"));
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnScrOnlyCB").SetChecked(true);
  const Rgb24Image card = Card(16, 8);
  // The same card cut to its first 5 rows. The pixels are stored from the top row down, so
  // shortening the vector drops the bottom ones.
  Rgb24Image top = card;
  top.height = 5;
  top.pixels.resize(static_cast<std::size_t>(top.RowBytes()) * 5);
  // The order a, b, a matters: the row count of one load must not stay behind for the next,
  // whether it goes from 5 to 8 or back.
  const struct {
    int entry;
    const char* bmp;
    int rows;
  } loads[] = {{0, "a1.bmp", 5}, {1, "b.bmp", 8}, {0, "a2.bmp", 5}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.bmp);
    ClickEntry(*w, load.entry);
    // The crop option is already on, yet a load shows the whole card. It is the save that cuts the
    // preview to 5 rows.
    ASSERT_EQ(guitest::PreviewShows(*w), card);
    w.dialogs.QueueSavePicture(dir.File(load.bmp));
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    // Cropping takes rows away and leaves the width of 16 alone.
    EXPECT_EQ(BmpSize(dir.File(load.bmp)), std::make_pair(16, load.rows));
    EXPECT_EQ(guitest::PreviewShows(*w), load.rows == 5 ? top : card);
  }
  EXPECT_FALSE(w->LoadPreview(dir.File("missing.pdb")));
}

TEST(FileList, PictureLargerThanThePreviewIsHeldWholeAndShownClipped) {
  guitest::TempDir dir;
  // Wider and higher than the preview, so that clipping shows in both directions.
  guitest::WriteFile(dir.File("big.bsv"),
                     fixtures::WrapBsv(fixtures::TestCardPayload(400, 520, 16, 40, 40)));
  guitest::TestWindow w;
  w->AddFileEntry(dir.File("big.bsv"));
  ClickEntry(*w, 0);
  // Shown: its top-left part, as large as the control.
  const Rgb24Image card = fixtures::MakeTestCard(400, 520, 16);
  Rgb24Image cut;
  // The size of the preview control, 320 by 480. Of the 400 by 520 picture, 80 columns on the
  // right and 40 rows at the bottom are out of sight.
  cut.width = 320;
  cut.height = 480;
  // Copies the left 320 pixels of each of the first 480 rows: the end pointer uses the row length
  // of the cut picture, not of the card.
  for (int y = 0; y < cut.height; ++y) cut.pixels.insert(cut.pixels.end(), card.Row(y), card.Row(y) + cut.RowBytes());
  EXPECT_EQ(guitest::PreviewShows(*w), cut);
  // Paints the window and its children at once, so the pixels read below are the finished ones.
  RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  toolkit::WindowDc dc(w->Handle());
  // The picture's 320 columns run from 18 to 337, which makes 17 and 338 the nearest ones on
  // either side.
  EXPECT_EQ(GetPixel(dc.get(), 17, 100), RGB(0, 0, 0));  // the frame just outside, not the picture
  EXPECT_EQ(GetPixel(dc.get(), 338, 100), RGB(0, 0, 0));
  // Held whole: its save has every row and column.
  w.dialogs.QueueSavePicture(dir.File("big.bmp"));
  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
  EXPECT_EQ(BmpSize(dir.File("big.bmp")), std::make_pair(400, 520));
}

TEST(FileList, AllClearAskedOkAndCancel) {
  // A new window and new files for each answer, because OK empties the list.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Files files;
    guitest::TestWindow w;
    w->AddFileEntry(files.good1);
    w->AddFileEntry(files.good2);
    ClickEntry(*w, 1);
    w.dialogs.QueueWarning(ok);
    guitest::ClickControl(guitest::Find<toolkit::SpeedButton>(*w, "ListClearBtn"));
    const auto& calls = w.dialogs.Calls();
    // The beep comes first and the question second, with nothing after them for either answer.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, toolkit::ScriptedDialogs::Kind::Beep);
    EXPECT_EQ(calls[0].flags, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(calls[1].kind, toolkit::ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(calls[1].text, "A file list will be cleared if this operation is continued.");
    if (ok) {
      // OK clears the list and the selection but leaves the last picture in the preview, unlike
      // the clearing of one entry.
      Check(*w, {{}, -1, Preview::Card24, false, false, false});
    } else {
      Check(*w, {{"ZTK0001.PDB", "picture.bsv"}, 1, Preview::Card24, true, true, true});
    }
  }
}

TEST(FileList, ClearWithNothingSelectedBeepsAndChangesNothing) {
  Files files;
  guitest::TestWindow w;
  w->AddFileEntry(files.good1);
  guitest::ClickHandler(*w, "OneClearBtn");  // the button itself is disabled until an entry was chosen
  EXPECT_EQ(w.dialogs.Beeps(), (std::vector<UINT>{MB_OK}));
  // With no selection the handler has no entry to remove, so the list keeps its one entry and its
  // buttons stay on.
  Check(*w, {{"ZTK0001.PDB"}, -1, Preview::Empty, false, false, true});
}

TEST(FileList, RemovingEntries) {
  // The index in remove is both the entry clicked and the one that must be missing from left.
  struct Case {
    const char* name;
    int entries;
    int remove;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"the only entry", 1, 0, {}},
      {"one of several", 3, 1, {"a.pdb", "c.pdb"}},
      {"the last of several", 3, 2, {"a.pdb", "b.pdb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TempDir dir;
    guitest::DeletionRecorder store;
    guitest::TestWindow w(store.Setup());
    const char* names[] = {"a.pdb", "b.pdb", "c.pdb"};
    for (int i = 0; i < c.entries; ++i) {
      guitest::WriteFile(dir.File(names[i]), guitest::SmallPdb());
      w->AddFileEntry(dir.File(names[i]));
    }
    // Selects and loads the entry first, since the button for clearing one entry works on the
    // selection.
    ClickEntry(*w, c.remove);
    ASSERT_EQ(guitest::PreviewShows(*w), Card(16, 8));
    guitest::ClickControl(guitest::Find<toolkit::SpeedButton>(*w, "OneClearBtn"));  // a real click on "Clear"
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), c.left);
    const bool left = !c.left.empty();
    // No neighbour is selected after the removal, so the picture and both single-entry buttons go
    // as well. The other two buttons stay on while any entry is left.
    Check(*w, {c.left, -1, Preview::Empty, false, false, left});
    // The capture file stays on disk.
    EXPECT_NE(GetFileAttributesA(dir.File(names[c.remove]).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(w.dialogs.Calls().empty());
    // The entries left keep their own full paths.
    std::vector<std::string> paths;
    for (const std::string& name : c.left) paths.push_back(dir.File(name));
    // With no entry left the save-all has nothing to save, and the recorded list is empty like
    // paths.
    EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), paths);
  }
}

// An index that names no entry is the caller's fault: raised, and neither
// the entries nor the list box change.
TEST(FileList, AnIndexThatNamesNoEntryIsRefused) {
  guitest::TempDir dir;
  guitest::WriteFile(dir.File("ZTK0001.PDB"), guitest::SmallPdb());
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  w->AddFileEntry(dir.File("ZTK0001.PDB"));
  // With one entry, 0 is the single valid index. The value -1 is what the list box reports for no
  // selection, so it must be refused as well, and 1 is the first index past the end.
  for (const int bad : {-2, -1, 1}) EXPECT_THROW(w->RemoveFileEntry(bad), toolkit::Exception) << bad;
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), std::vector<std::string>{"ZTK0001.PDB"});
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), std::vector<std::string>{dir.File("ZTK0001.PDB")});
}

TEST(FileList, TheSamePathTwice) {
  Files files;
  guitest::DeletionRecorder store;
  guitest::TestWindow w(store.Setup());
  w->AddFileEntry(files.good1);
  w->AddFileEntry(files.good1);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Item(0), guitest::Find<toolkit::ListBox>(*w, "FileListBox").Item(1));
  ClickEntry(*w, 1);
  EXPECT_EQ(guitest::PreviewShows(*w), Card(16, 8));
  // Goes by index and not by path, so exactly one of the two equal entries disappears.
  w->RemoveFileEntry(0);
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), (std::vector<std::string>{"ZTK0001.PDB"}));
  EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), (std::vector<std::string>{files.good1}));
}

}  // namespace
