// The rules that keep pictures safe, as the window's commands meet them:
// a BMP that holds none of its capture's pixels never costs the capture; a
// BMP of the same name from an earlier run is never replaced by a deleting
// save unless it already holds the very bytes. (A target held open by
// another process: save_all_test.cpp and save_one_test.cpp.)
#include "save_test_support.h"

namespace {

using savetest::Capture;
using savetest::Rgb24Image;
using Kind = toolkit::ScriptedDialogs::Kind;

constexpr char kZeroText[] = "The conversion preservation of one was not able to be carried out.";
constexpr char kOneText[] = "Conversion preservation of the 1 files was carried out.";
constexpr std::uint32_t kColor = 0x00345678;

// A picture whose BMP may hold no pixel of it: the BMP is written and the
// save counts, but the capture stays although deletion is on.
struct PixelsCase {
  std::string title;
  int w, h;
  std::uint8_t rows_below;  // with the crop option: ScreenRows = h - rows_below
  bool crop, frame, inside;
  bool source_goes;
};
std::ostream& operator<<(std::ostream& os, const PixelsCase& c) { return os << c.title; }

// The BMP the case must write: the capture's picture, cut and framed by
// our own oracle.
std::vector<std::uint8_t> ExpectedFor(const PixelsCase& c, const Capture& cap) {
  Rgb24Image p = cap.picture;
  if (c.crop) p = savetest::TopRows(p, cap.screen_rows);
  if (c.frame) p = savetest::Framed(p, kColor, c.inside);
  return savetest::ExpectedBmp(p);
}

void SetOptions(MainWindow& form, const PixelsCase& c) {
  guitest::Find<toolkit::CheckBox>(form, "SaveOnScrOnlyCB").SetChecked(c.crop);
  guitest::Find<toolkit::CheckBox>(form, "SaveOnFrameCB").SetChecked(c.frame);
  guitest::Find<toolkit::CheckBox>(form, "FrameWithinCB").SetChecked(c.inside);
  guitest::Find<toolkit::Shape>(form, "FrameColorShape").SetBrushColor(kColor);
  guitest::Find<toolkit::CheckBox>(form, "SaveAfterDeleteCB").SetChecked(true);
}

class PixelsTable : public testing::TestWithParam<PixelsCase> {};

TEST_P(PixelsTable, SaveAllWritesCountsAndKeepsTheCaptureUnlessItsPixelsShow) {
  const PixelsCase& c = GetParam();
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture cap = savetest::MakeCapture(src.File("P.PDB"), c.w, c.h, c.rows_below);
  w->AddFileEntry(cap.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  SetOptions(*w, c);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

  // A capture kept is named in the report's last line, with its reason.
  EXPECT_EQ(savetest::LastReport(w.dialogs)->text,
            std::string(kOneText) +
                (c.source_goes ? "" : "\n1 capture was kept although saved: the BMP holds none of the picture's pixels."));
  EXPECT_TRUE(w.dialogs.Beeps().empty());
  EXPECT_EQ(savetest::ReadAll(out.File("P.BMP")), ExpectedFor(c, cap));
  EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"P.BMP"});
  EXPECT_EQ(savetest::Exists(cap.path), !c.source_goes);
}

TEST_P(PixelsTable, SaveOneWritesRemovesTheEntryAndKeepsTheCaptureUnlessItsPixelsShow) {
  const PixelsCase& c = GetParam();
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture cap = savetest::MakeCapture(src.File("P.PDB"), c.w, c.h, c.rows_below);
  w->AddFileEntry(cap.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  savetest::SelectEntry(*w, 0);
  SetOptions(*w, c);
  w.dialogs.QueueSavePicture(out.File("P.BMP"));
  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();

  EXPECT_TRUE(w.dialogs.Beeps().empty());
  EXPECT_EQ(savetest::ReadAll(out.File("P.BMP")), ExpectedFor(c, cap));
  EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"P.BMP"});
  EXPECT_EQ(savetest::Exists(cap.path), !c.source_goes);
  // A good save with the delete option: the entry goes, whether the engine
  // deleted its capture or kept it.
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixelsTable,
    testing::Values(
        // Frame inside a picture two pixels high covers every pixel.
        PixelsCase{"InsideFrameTwoRowsHigh", 16, 2, 0, false, true, true, false},
        PixelsCase{"InsideFrameTwoColumnsWide", 2, 8, 0, false, true, true, false},
        // Three rows keep one row of the picture's own pixels.
        PixelsCase{"InsideFrameThreeByThreeKeepsItsCentre", 3, 3, 0, false, true, true, true},
        // Cut to no rows: the frame outside alone, or an empty file.
        PixelsCase{"NoRowsFrameOutside", 16, 8, 8, true, true, false, false},
        PixelsCase{"NoRowsFrameInside", 16, 8, 8, true, true, true, false},
        PixelsCase{"NoRowsPlainEmptyFile", 16, 8, 8, true, false, false, false},
        PixelsCase{"OneRowFrameOutside", 16, 8, 7, true, true, false, true}),
    [](const testing::TestParamInfo<PixelsCase>& info) { return info.param.title; });

// Runs save-all over the given captures (alone in the list) into out with
// the options, and returns the report's text.
std::string SaveAll(guitest::TestWindow& w, const std::vector<std::string>& sources, const std::string& out, bool del,
                    bool frame) {
  w->ClearFileList();
  for (const std::string& s : sources) w->AddFileEntry(s);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out);
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(del);
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(frame);
  guitest::Find<toolkit::Shape>(*w, "FrameColorShape").SetBrushColor(kColor);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  return savetest::LastReport(w.dialogs)->text;
}

// A PDB and a BSV capture of one name converted in two runs with deletion
// on: the first run deletes the PDB, so X.BMP is the only copy of its
// picture; the second run must not replace it. A plain refusal beeps, a
// framed one does not.
TEST(SaveAcrossRuns, SecondCaptureOfOneNameIsRefusedWithDelete) {
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "framed" : "plain");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const Capture pdb = savetest::MakeCapture(src.File("X.PDB"), 16, 8);
    const Capture bsv = savetest::MakeCapture(src.File("X.BSV"), 24, 16);
    const auto first_bmp = savetest::ExpectedBmp(frame ? savetest::Framed(pdb.picture, kColor, false) : pdb.picture);

    EXPECT_EQ(SaveAll(w, {pdb.path}, out.Path(), true, frame), kOneText);
    ASSERT_EQ(savetest::ReadAll(out.File("X.BMP")), first_bmp);
    ASSERT_FALSE(savetest::Exists(pdb.path));

    EXPECT_EQ(SaveAll(w, {bsv.path}, out.Path(), true, frame),
              std::string(kZeroText) + "\nX.BSV: a different BMP of that name exists");
    EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>(frame ? 0 : 1, MB_OK));
    EXPECT_EQ(savetest::ReadAll(out.File("X.BMP")), first_bmp);
    EXPECT_TRUE(savetest::Exists(bsv.path));
    EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"X.BMP"});
    // The refused entry stays listed for another try.
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), std::vector<std::string>{"X.BSV"});

    // Without deletion a later save replaces the BMP, as it always did.
    EXPECT_EQ(SaveAll(w, {bsv.path}, out.Path(), false, frame), kOneText);
    EXPECT_EQ(savetest::ReadAll(out.File("X.BMP")),
              savetest::ExpectedBmp(frame ? savetest::Framed(bsv.picture, kColor, false) : bsv.picture));
    EXPECT_TRUE(savetest::Exists(bsv.path));
  }
}

// A BMP from an earlier run that holds exactly the bytes this save would
// write: the save counts, and the capture goes.
TEST(SaveAcrossRuns, AnEqualBmpCountsAndTheCaptureGoes) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture first = savetest::MakeCapture(src.File("E.PDB"), 16, 8);
  EXPECT_EQ(SaveAll(w, {first.path}, out.Path(), false, false), kOneText);
  const auto bmp = savetest::ReadAll(out.File("E.BMP"));
  ASSERT_EQ(bmp, savetest::ExpectedBmp(first.picture));

  // The same capture again, in another folder.
  guitest::TempDir src2;
  const Capture again = savetest::MakeCapture(src2.File("E.PDB"), 16, 8);
  EXPECT_EQ(SaveAll(w, {first.path, again.path}, out.Path(), true, false),
            "Conversion preservation of the 2 files was carried out.");
  EXPECT_TRUE(w.dialogs.Beeps().empty());
  EXPECT_EQ(savetest::ReadAll(out.File("E.BMP")), bmp);
  EXPECT_FALSE(savetest::Exists(first.path));
  EXPECT_FALSE(savetest::Exists(again.path));
  EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"E.BMP"});
}

// Save-one with deletion on: a BMP of the chosen name with other bytes is
// kept, and the refusal sounds one default beep (it would otherwise pass
// unseen); with equal bytes the save stands and the capture goes.
TEST(SaveOneOverAnEarlierBmp, OtherBytesRefusedWithOneBeepEqualBytesSaved) {
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "framed" : "plain");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const Capture cap = savetest::MakeCapture(src.File("S.PDB"), 16, 8);
    const Capture other = savetest::MakeCapture(src.File("T.PDB"), 24, 8);
    w->AddFileEntry(cap.path);
    w->AddFileEntry(other.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(frame);
    guitest::Find<toolkit::Shape>(*w, "FrameColorShape").SetBrushColor(kColor);
    guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
    const std::string target = out.File("S.BMP");
    const auto earlier = savetest::ExpectedBmp(savetest::Pattern(8, 4));
    guitest::WriteFile(target, earlier);

    savetest::SelectEntry(*w, 0);
    w.dialogs.QueueSavePicture(target);
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    EXPECT_EQ(w.dialogs.Beeps(), std::vector<UINT>{MB_OK});
    EXPECT_TRUE(w.dialogs.CallsOf(Kind::Message).empty());
    EXPECT_EQ(savetest::ReadAll(target), earlier);
    EXPECT_TRUE(savetest::Exists(cap.path));
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 2);
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemIndex(), 0);
    EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"S.BMP"});

    // The same target holding exactly the new bytes.
    const auto same = savetest::ExpectedBmp(frame ? savetest::Framed(cap.picture, kColor, false) : cap.picture);
    guitest::WriteFile(target, same);
    savetest::SelectEntry(*w, 0);
    w.dialogs.QueueSavePicture(target);
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    EXPECT_EQ(w.dialogs.Beeps().size(), 1u);  // still the one from before
    EXPECT_EQ(savetest::ReadAll(target), same);
    EXPECT_FALSE(savetest::Exists(cap.path));
    EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Items(), std::vector<std::string>{"T.PDB"});
    EXPECT_EQ(savetest::NamesIn(out.Path()), std::vector<std::string>{"S.BMP"});
  }
}

}  // namespace
