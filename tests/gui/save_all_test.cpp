// Save-all on the real window: every entry loaded afresh, saved into the
// output folder, counted, the failed entries kept in the list and named in
// the report; and no capture file deleted unless its BMP stands on disk
// whole.
#include <map>
#include <set>

#include "save_test_support.h"
#include "sys/folders.h"
#include "tests/core/failing_store.h"
#include "tests/core/held_file.h"

namespace {

using savetest::Capture;
using Kind = toolkit::ScriptedDialogs::Kind;
using teststore::Step;

constexpr char kZeroText[] = "The conversion preservation of one was not able to be carried out.";

struct EntryDesc {
  std::string folder;  // sub-folder of the sources' folder
  std::string name;
  int w = 16, h = 8;
  std::uint8_t rows_below = 0;
  bool broken = false;
};

struct Options {
  bool frame = false, inside = false, crop = false, del = false, clear = false;
  std::uint32_t color = 0x0000FF00;
};

enum class Out { Existing, ExistingWithBackslash };

using savetest::Lines;

struct SaveAllCase {
  std::string title;
  std::vector<EntryDesc> entries;
  Options opt;
  Out out = Out::Existing;
  std::string report;  // the counts, the report's first line
  int beeps = 0;
  std::vector<bool> writes;        // per entry: its save writes its BMP (a success)
  std::vector<bool> source_stays;  // per entry: its capture file is still there afterwards
};

std::ostream& operator<<(std::ostream& os, const SaveAllCase& c) { return os << c.title; }

class SaveAllTable : public testing::TestWithParam<SaveAllCase> {};

TEST_P(SaveAllTable, SavesCountsReportsAndLosesNothing) {
  const SaveAllCase& c = GetParam();
  guitest::TempDir src, out;
  guitest::TestWindow w;

  std::vector<Capture> caps;
  std::vector<std::string> sources;
  for (const EntryDesc& e : c.entries) {
    std::string dir = src.Path();
    if (!e.folder.empty()) {
      dir += "\\" + e.folder;
      CreateDirectoryA(dir.c_str(), nullptr);
    }
    const std::string path = dir + "\\" + e.name;
    if (e.broken) {
      savetest::MakeBrokenCapture(path);
      caps.push_back(Capture{path, {}, 0});
    } else {
      caps.push_back(savetest::MakeCapture(path, e.w, e.h, e.rows_below));
    }
    sources.push_back(path);
    w->AddFileEntry(path);
  }
  const std::string out_folder = out.Path();
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(c.out == Out::ExistingWithBackslash ? out_folder + "\\" : out_folder);
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(c.opt.frame);
  guitest::Find<toolkit::CheckBox>(*w, "FrameWithinCB").SetChecked(c.opt.inside);
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnScrOnlyCB").SetChecked(c.opt.crop);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(c.opt.del);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").SetChecked(c.opt.clear);
  guitest::Find<toolkit::Shape>(*w, "FrameColorShape").SetBrushColor(c.opt.color);

  // While the report is up the list holds the failed entries alone, in their order.
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < c.entries.size(); ++i)
    if (!c.writes[i]) failed.push_back(c.entries[i].name);
  std::vector<std::string> items_while_report;
  w.dialogs.on_call = [&](const toolkit::ScriptedDialogs::Call& call) {
    if (call.kind == Kind::Message) items_while_report = guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items();
  };
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  w.dialogs.on_call = nullptr;

  EXPECT_TRUE(w.dialogs.ErrorBoxes().empty());
  const auto boxes = w.dialogs.CallsOf(Kind::Message);
  ASSERT_EQ(boxes.size(), 1u);
  // The counts byte for byte, then one line per failed entry, by name.
  const std::vector<std::string> lines = Lines(boxes[0].text);
  EXPECT_EQ(lines[0], c.report);
  ASSERT_GE(lines.size(), failed.size() + 1);
  for (std::size_t i = 0; i < failed.size(); ++i) EXPECT_EQ(lines[i + 1].rfind(failed[i] + ": ", 0), 0u) << lines[i + 1];
  EXPECT_EQ(boxes[0].caption, "Report");
  EXPECT_EQ(boxes[0].flags, 0u);
  EXPECT_EQ(boxes[0].owner, w->Handle());
  EXPECT_EQ(items_while_report, failed);
  EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>(static_cast<std::size_t>(c.beeps), MB_OK));
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), failed);
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Enabled(), !failed.empty());
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(*w, "ListClearBtn").Enabled(), !failed.empty());
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());

  // The final content of every target: the last entry that wrote it.
  std::map<std::string, std::vector<std::uint8_t>> expected;
  int writes = 0;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (!c.writes[i]) continue;
    ++writes;
    savetest::Rgb24Image p = caps[i].picture;
    if (c.opt.crop) p = savetest::TopRows(p, caps[i].screen_rows);
    if (c.opt.frame) p = savetest::Framed(p, c.opt.color, c.opt.inside);
    const std::string bmp_name = c.entries[i].name.substr(0, c.entries[i].name.rfind('.')) + ".BMP";
    expected[bmp_name] = savetest::ExpectedBmp(p);
  }
  int verified = 0;
  std::set<std::string> expected_names;
  for (const auto& [name, bytes] : expected) {
    expected_names.insert(name);
    const auto got = savetest::ReadAll(out_folder + "\\" + name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, bytes) << name;
    if (got && *got == bytes) ++verified;
  }
  // Nothing else in the output folder: no stray file, no temporary file.
  const auto names = savetest::NamesIn(out_folder);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected_names);

  const auto counts = savetest::ParseReport(boxes[0].text);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->successes, writes);
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(savetest::Exists(sources[i]), c.source_stays[i]) << "entry " << i;
  savetest::ExpectNoPictureLost(sources, verified);
}

std::vector<SaveAllCase> Cases() {
  const EntryDesc a{"", "ZTK0001.PDB"}, b{"", "ZTK0002.PDB"}, bsv{"", "ZTK0003.BSV", 24, 16};
  EntryDesc broken{"", "ZTK0002.PDB"};
  broken.broken = true;
  const EntryDesc xa{"A", "X.PDB"}, xb{"B", "X.BSV", 24, 16};
  Options del;
  del.del = true;
  Options del_frame = del;
  del_frame.frame = true;
  del_frame.color = 0x00123456;
  Options crop;
  crop.crop = true;
  Options crop_del = crop;
  crop_del.del = true;
  Options crop_del_frame = crop_del;
  crop_del_frame.frame = true;
  Options clear;
  clear.clear = true;

  const std::string mixed_1_2 =
      "Although it failed in conversion preservation of 1 files, conversion preservation of the 2 files was "
      "carried out.";
  const std::string mixed_1_1 =
      "Although it failed in conversion preservation of 1 files, conversion preservation of the 1 files was "
      "carried out.";
  const std::string one = "Conversion preservation of the 1 files was carried out.";
  const std::string two = "Conversion preservation of the 2 files was carried out.";

  return {
      {"SecondOfThreeUndecodable", {a, broken, bsv}, {}, Out::Existing, mixed_1_2, 1, {1, 0, 1}, {1, 1, 1}},
      {"OneEntryPluralWord", {a}, {}, Out::Existing, one, 0, {1}, {1}},
      {"FolderWithBackslash", {a}, {}, Out::ExistingWithBackslash, one, 0, {1}, {1}},
      {"FolderWithoutBackslash", {a}, {}, Out::Existing, one, 0, {1}, {1}},
      {"SameNameWithoutDeleteSecondReplacesFirst", {xa, xb}, {}, Out::Existing, two, 0, {1, 1}, {1, 1}},
      {"SameNameWithDeletePlainRefusedWithBeep", {xa, xb}, del, Out::Existing, mixed_1_1, 1, {1, 0}, {0, 1}},
      {"SameNameWithDeleteFramedRefusedSilently", {xa, xb}, del_frame, Out::Existing, mixed_1_1, 0, {1, 0},
       {0, 1}},
      {"DeleteWithOneFailure", {a, broken, bsv}, del, Out::Existing, mixed_1_2, 1, {1, 0, 1}, {0, 1, 0}},
      {"ClearOptionCheckedChangesNothing", {a, bsv}, clear, Out::Existing, two, 0, {1, 1}, {1, 1}},
      {"CropPerEntry",
       {{"", "TALL.PDB", 32, 24, 8}, {"", "WHOLE.PDB", 32, 16, 0}},
       crop, Out::Existing, two, 0, {1, 1}, {1, 1}},
      {"ScreenRowsZeroEmptyFileSourceKept", {{"", "Z.PDB", 16, 8, 8}}, crop_del, Out::Existing, one, 0, {1}, {1}},
      {"NegativeScreenRowsEmptyFileSourceKept", {{"", "N.PDB", 16, 8, 20}}, crop_del, Out::Existing, one, 0, {1},
       {1}},
      {"ScreenRowsZeroFramedOutsideSourceKept", {{"", "F.PDB", 16, 8, 8}}, crop_del_frame, Out::Existing, one, 0,
       {1}, {1}},
      {"CropThenDeleteSourceGone", {{"", "C.PDB", 16, 8, 2}}, crop_del, Out::Existing, one, 0, {1}, {0}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAllTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SaveAllCase>& info) { return info.param.title; });

TEST(SaveAll, EmptyListBeepsOnly) {
  guitest::TestWindow w;
  guitest::ClickHandler(*w, "SaveAllBtn");
  EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
  EXPECT_TRUE(w.dialogs.CallsOf(Kind::Message).empty());
}

TEST(SaveAll, EachEntryIsLoadedAfreshAndThePreviewKeepsTheLastLoad) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture first = savetest::MakeCapture(src.File("A.PDB"), 16, 8);
  const Capture last = savetest::MakeCapture(src.File("B.PDB"), 32, 24, 4);
  w->AddFileEntry(first.path);
  w->AddFileEntry(last.path);
  // The preview shows something else before the run.
  savetest::SelectEntry(*w, 0);
  ASSERT_EQ(guitest::PreviewShows(*w), first.picture);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  EXPECT_EQ(guitest::PreviewShows(*w), last.picture);
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Enabled());
  EXPECT_EQ(savetest::ReadAll(out.File("A.BMP")), savetest::ExpectedBmp(first.picture));
  EXPECT_EQ(savetest::ReadAll(out.File("B.BMP")), savetest::ExpectedBmp(last.picture));
}

// The same file named twice in the list with deletion on: the capture is
// deleted only at the end of the run, so both entries load and save the
// same bytes (the second finds them in place), and the capture goes once.
TEST(SaveAll, SamePathTwiceWithDelete) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture cap = savetest::MakeCapture(src.File("D.PDB"), 16, 8);
  w->AddFileEntry(cap.path);
  w->AddFileEntry(cap.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  EXPECT_EQ(savetest::LastReport(w.dialogs)->text, "Conversion preservation of the 2 files was carried out.");
  EXPECT_TRUE(w.dialogs.Beeps().empty());
  EXPECT_EQ(savetest::ReadAll(out.File("D.BMP")), savetest::ExpectedBmp(cap.picture));
  EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"D.BMP"});
  EXPECT_FALSE(savetest::Exists(cap.path));
  savetest::ExpectNoPictureLost({cap.path}, 1);
}

// An empty output folder names the program's folder, never the root of the
// drive; a relative one is taken from the program's folder, whatever the
// process's current folder is.
TEST(SaveAll, EmptyAndRelativeOutputFolderFollowTheProgramFolder) {
  struct Row {
    std::string folder_text;
    std::string sub;  // where the BMP must land, under ProgramDir
  };
  const std::vector<Row> rows = {{"", ""}, {"rel", "rel"}, {"rel\\deeper\\", "rel\\deeper"}, {".\\dot", "dot"},
                                 {"rel\\..\\up", "up"}};
  for (const Row& row : rows) {
    SCOPED_TRACE("OutputFolderEdit = \"" + row.folder_text + "\"");
    guitest::TempDir src, elsewhere;
    guitest::TestWindow w;
    if (!row.sub.empty()) {
      ASSERT_TRUE(sys::CreateFolderPath(w.home.File(row.sub)));
    }
    // A current folder that is not the program's: nothing may land there.
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.Path().c_str()));
    const Capture cap = savetest::MakeCapture(src.File("R.PDB"), 16, 8);
    w->AddFileEntry(cap.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(row.folder_text);
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    SetCurrentDirectoryA(before);

    const std::string folder = row.sub.empty() ? w.home.Path() : w.home.File(row.sub);
    EXPECT_EQ(savetest::ReadAll(folder + "\\R.BMP"), savetest::ExpectedBmp(cap.picture));
    EXPECT_TRUE(savetest::NamesIn(elsewhere.Path()).empty());
    EXPECT_EQ(savetest::LastReport(w.dialogs)->text, "Conversion preservation of the 1 files was carried out.");
    EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), row.folder_text);  // the field keeps what the user typed
  }
}

// A step that fails for the second entry (made through the window's file
// layer, since permissions never refuse a write here): creating or writing
// its temporary file, or moving it into place. That entry fails with a
// beep, no temporary file is left, its capture stays and the run goes on.
// Without deletion an earlier file of its name stays exactly as it was
// (with deletion an earlier file with other bytes would be refused anyway).
TEST(SaveAll, FailureMidwayKeepsTheEarlierFileAndTheSource) {
  for (const Step step : {Step::Create, Step::Write, Step::Place}) {
    for (const bool del : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (del ? " delete" : " keep"));
      guitest::TempDir src, out;
      teststore::FailingStore store;
      store.Fail(step, out.File("TWO.BMP"));
      guitest::TestWindow w(savetest::WithStore(store));
      const Capture one = savetest::MakeCapture(src.File("ONE.PDB"), 16, 8);
      const Capture two = savetest::MakeCapture(src.File("TWO.PDB"), 24, 16);
      const Capture three = savetest::MakeCapture(src.File("THREE.BSV"), 32, 8);
      for (const Capture* c : {&one, &two, &three}) w->AddFileEntry(c->path);
      const std::vector<std::uint8_t> earlier(5000, 0xAB);
      if (!del) guitest::WriteFile(out.File("TWO.BMP"), earlier);
      guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
      guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(del);

      guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

      EXPECT_EQ(store.Failed(), 1);
      EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
      EXPECT_EQ(Lines(savetest::LastReport(w.dialogs)->text)[0],
                "Although it failed in conversion preservation of 1 files, conversion preservation of the 2 files "
                "was carried out.");
      EXPECT_EQ(savetest::ReadAll(out.File("ONE.BMP")), savetest::ExpectedBmp(one.picture));
      EXPECT_EQ(savetest::ReadAll(out.File("THREE.BMP")), savetest::ExpectedBmp(three.picture));
      if (del) {
        EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"ONE.BMP", "THREE.BMP"}));
      } else {
        EXPECT_EQ(savetest::ReadAll(out.File("TWO.BMP")), earlier);
        EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"ONE.BMP", "THREE.BMP", "TWO.BMP"}));
      }
      EXPECT_EQ(savetest::Exists(one.path), !del);
      EXPECT_TRUE(savetest::Exists(two.path));
      EXPECT_EQ(savetest::Exists(three.path), !del);
      EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), std::vector<std::string>{"TWO.PDB"});
      savetest::ExpectNoPictureLost({one.path, two.path, three.path}, 2);
    }
  }
}

// The run's bytes cannot be made durable: nothing is placed, so an earlier
// file stays as it was; every plain save fails with its beep (a framed one
// silently), no temporary file is left and every capture stays. When only
// the placed names cannot be made durable, every BMP stands and is counted,
// but no capture is deleted (the report says why).
TEST(SaveAll, AFlushThatFailsKeepsEveryCapture) {
  struct Case {
    Step step;
    bool frame, del;
    std::string report;
    int beeps;
  } cases[] = {
      {Step::FlushData, false, false, kZeroText, 3},
      {Step::FlushData, true, true, kZeroText, 0},
      {Step::FlushNames, false, true, "Conversion preservation of the 3 files was carried out.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + (c.frame ? " framed" : " plain"));
    guitest::TempDir src, out;
    teststore::FailingStore store;
    store.Fail(c.step);
    guitest::TestWindow w(savetest::WithStore(store));
    std::vector<Capture> caps;
    for (const char* name : {"ONE.PDB", "TWO.PDB", "THREE.BSV"}) {
      caps.push_back(savetest::MakeCapture(src.File(name), 16, 8 + 8 * static_cast<int>(caps.size())));
      w->AddFileEntry(caps.back().path);
    }
    const std::vector<std::uint8_t> earlier(5000, 0xAB);
    if (!c.del) guitest::WriteFile(out.File("TWO.BMP"), earlier);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(c.frame);
    guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(c.del);

    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

    EXPECT_GE(store.Failed(), 1);
    EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>(static_cast<std::size_t>(c.beeps), MB_OK));
    EXPECT_EQ(Lines(savetest::LastReport(w.dialogs)->text)[0], c.report);
    for (const Capture& cap : caps) EXPECT_TRUE(savetest::Exists(cap.path)) << cap.path;
    if (c.step == Step::FlushNames) {
      EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"ONE.BMP", "THREE.BMP", "TWO.BMP"}));
      EXPECT_EQ(savetest::ReadAll(out.File("TWO.BMP")), savetest::ExpectedBmp(caps[1].picture));
    } else if (c.del) {
      EXPECT_TRUE(savetest::NamesIn(out.Path()).empty());
    } else {
      EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"TWO.BMP"});
      EXPECT_EQ(savetest::ReadAll(out.File("TWO.BMP")), earlier);
    }
    // Entries whose save failed stay listed.
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), c.step == Step::FlushNames ? 0 : 3);
  }
}

// A target held open without sharing by another process: the entry fails
// (counted, with the plain save's beep), the file keeps its bytes, its
// capture stays and the run goes on; with or without deletion.
TEST(SaveAll, TargetHeldOpenElsewhereFails) {
  const std::string helper = savetest::HoldFileHelper();
  ASSERT_FALSE(helper.empty()) << "hold_file.exe is not built (tests\\core)";
  for (const bool del : {false, true}) {
    SCOPED_TRACE(del ? "delete" : "keep");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const Capture held_cap = savetest::MakeCapture(src.File("HELD.PDB"), 16, 8);
    const Capture free_cap = savetest::MakeCapture(src.File("FREE.PDB"), 16, 8);
    w->AddFileEntry(held_cap.path);
    w->AddFileEntry(free_cap.path);
    const std::vector<std::uint8_t> earlier(777, 0x5A);
    guitest::WriteFile(out.File("HELD.BMP"), earlier);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(del);
    {
      scratch::HeldFile held(out.File("HELD.BMP"));
      ASSERT_TRUE(held.error().empty()) << held.error();
      guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    }
    EXPECT_EQ(Lines(savetest::LastReport(w.dialogs)->text)[0],
              "Although it failed in conversion preservation of 1 files, conversion preservation of the 1 files was "
              "carried out.");
    EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
    EXPECT_EQ(savetest::ReadAll(out.File("HELD.BMP")), earlier);
    EXPECT_EQ(savetest::ReadAll(out.File("FREE.BMP")), savetest::ExpectedBmp(free_cap.picture));
    EXPECT_TRUE(savetest::Exists(held_cap.path));
    EXPECT_EQ(savetest::Exists(free_cap.path), !del);
    EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"FREE.BMP", "HELD.BMP"}));
    savetest::ExpectNoPictureLost({held_cap.path, free_cap.path}, 1);
  }
}

}  // namespace
