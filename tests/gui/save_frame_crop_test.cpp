// The window's half of the bitmap output: the framed save, the crop to the
// screen rows, the frame colour swatch, deleting the source and the output
// folder button, on the real window.
#include <fstream>

#include "save_test_support.h"
#include "sys/file_io.h"
#include "toolkit/exception.h"

namespace {

using savetest::Capture;
using savetest::Rgb24Image;
using Kind = toolkit::ScriptedDialogs::Kind;

// A window with one listed capture, selected and loaded, saving into out.
struct OneEntry {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  Capture cap;
  OneEntry(int width, int height, std::uint8_t rows_below, const std::string& name = "ZTK0001.PDB") {
    cap = savetest::MakeCapture(src.File(name), width, height, rows_below);
    w->AddFileEntry(cap.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    savetest::SelectEntry(*w, 0);
  }
  // Saves the selected entry through the save button and the dialog.
  std::optional<std::vector<std::uint8_t>> SaveAs(const std::string& name) {
    w.dialogs.QueueSavePicture(out.File(name));
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    EXPECT_TRUE(w.dialogs.ErrorBoxes().empty());
    return savetest::ReadAll(out.File(name));
  }
};

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The pixel (x, y), counted from the top-left, of a 24-bit bottom-up BMP, as blue, green, red.
std::vector<std::uint8_t> PixelOf(const std::vector<std::uint8_t>& bmp, int x, int y) {
  const int w = static_cast<int>(Get32(bmp, 18)), h = static_cast<int>(Get32(bmp, 22));
  const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  const std::size_t at = 54 + row * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x);
  return {bmp[at], bmp[at + 1], bmp[at + 2]};
}

TEST(FramedSave, OutsideAddsARingAroundAFullPicture) {
  OneEntry t(320, 480, 0);
  ASSERT_EQ(guitest::PreviewShows(*t.w), t.cap.picture);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00C08040);
  const auto bmp = t.SaveAs("out.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(*bmp, savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x00C08040, false)));
  ASSERT_EQ(bmp->size(), 466630u);
  EXPECT_EQ(Get32(*bmp, 18), 322u);
  EXPECT_EQ(Get32(*bmp, 22), 482u);
  const std::uint8_t* top_left = t.cap.picture.Row(0);
  EXPECT_EQ(PixelOf(*bmp, 1, 1), (std::vector<std::uint8_t>{top_left[0], top_left[1], top_left[2]}));
  EXPECT_EQ(PixelOf(*bmp, 0, 0), (std::vector<std::uint8_t>{0xC0, 0x80, 0x40}));
  EXPECT_EQ(PixelOf(*bmp, 321, 481), (std::vector<std::uint8_t>{0xC0, 0x80, 0x40}));
  // The save leaves the preview as it was.
  EXPECT_EQ(guitest::PreviewShows(*t.w), t.cap.picture);
}

TEST(FramedSave, InsideReplacesTheOutermostRing) {
  OneEntry t(320, 480, 0);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
  guitest::Find<toolkit::CheckBox>(*t.w, "FrameWithinCB").SetChecked(true);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00010203);
  const auto bmp = t.SaveAs("in.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->size(), 460854u);
  EXPECT_EQ(*bmp, savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x00010203, true)));
}

// Inside or outside, and the colour, are read afresh at every save.
TEST(FramedSave, OptionsAndColourAreReadAtEachSave) {
  OneEntry t(16, 8, 0);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x000000FF);
  EXPECT_EQ(t.SaveAs("a.bmp"), savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x000000FF, false)));
  guitest::Find<toolkit::CheckBox>(*t.w, "FrameWithinCB").SetChecked(true);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00FF0000);
  EXPECT_EQ(t.SaveAs("b.bmp"), savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x00FF0000, true)));
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(false);
  EXPECT_EQ(t.SaveAs("c.bmp"), savetest::ExpectedBmp(t.cap.picture));
}

// A frame inside a picture 1 or 2 pixels wide or high covers every pixel.
TEST(FramedSave, InsideOnTinyPicturesIsAllFrame) {
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {2, 7}, {6, 2}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    OneEntry t(width, height, 0);
    guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
    guitest::Find<toolkit::CheckBox>(*t.w, "FrameWithinCB").SetChecked(true);
    guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00A0B0C0);
    Rgb24Image all;
    all.width = width;
    all.height = height;
    for (int i = 0; i < width * height; ++i) all.pixels.insert(all.pixels.end(), {0xA0, 0xB0, 0xC0});
    EXPECT_EQ(t.SaveAs("tiny.bmp"), savetest::ExpectedBmp(all));
  }
}

// A colour with a high byte (only a hand-edited settings file gives one):
// the frame takes its low three bytes, and the value goes back to the
// settings file as it was read.
TEST(FramedSave, HighByteColourUsesItsLowBytesAndIsKept) {
  guitest::TempDir home, src, out;
  const std::uint32_t stored = 0x020000FF;
  {
    std::ofstream ini(home.File("Pelltrim.ini"));
    ini << "[Option]\r\nFrameColor=" << stored << "\r\n";
  }
  MainWindowSetup setup;
  setup.program_dir = home.Path();
  guitest::TestWindow w(setup);
  ASSERT_EQ(guitest::Find<toolkit::Shape>(*w, "FrameColorShape").BrushColor(), stored);
  const Capture cap = savetest::MakeCapture(src.File("H.PDB"), 16, 8);
  w->AddFileEntry(cap.path);
  savetest::SelectEntry(*w, 0);
  guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(true);
  w.dialogs.QueueSavePicture(out.File("h.bmp"));
  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
  const auto bmp = savetest::ReadAll(out.File("h.bmp"));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(*bmp, savetest::ExpectedBmp(savetest::Framed(cap.picture, 0x000000FF, false)));
  EXPECT_EQ(PixelOf(*bmp, 0, 0), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF}));
  EXPECT_EQ(guitest::Find<toolkit::Shape>(*w, "FrameColorShape").BrushColor(), stored);
  w.Destroy();
  char value[64] = "";
  GetPrivateProfileStringA("Option", "FrameColor", "", value, sizeof value, home.File("Pelltrim.ini").c_str());
  EXPECT_EQ(std::string(value), std::to_string(stored));
}

TEST(ColourSwatch, ConfirmedPureRedGivesFramesStoredAs00_00_FF) {
  OneEntry t(16, 8, 0);
  t.w.dialogs.QueueColor(0x000000FF);
  guitest::ClickControl(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape"));
  const auto picks = t.w.dialogs.CallsOf(Kind::Color);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].color, 0u);  // opened with the swatch's colour (black by default)
  EXPECT_EQ(picks[0].owner, t.w->Handle());
  EXPECT_EQ(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").BrushColor(), 255u);
  // The swatch repainted in it.
  guitest::Pump();
  HWND group = guitest::Find<toolkit::GroupBox>(*t.w, "OptionGroup").Handle();
  const RECT r = guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").BoundsRect();
  HDC dc = GetDC(group);
  const COLORREF shown = GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ReleaseDC(group, dc);
  EXPECT_EQ(shown, RGB(255, 0, 0));

  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
  const auto bmp = t.SaveAs("red.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(*bmp, savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x000000FF, false)));
  for (int x = 0; x < 18; ++x) {
    EXPECT_EQ(PixelOf(*bmp, x, 0), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF}));
    EXPECT_EQ(PixelOf(*bmp, x, 9), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF}));
  }
}

TEST(ColourSwatch, CancelledLeavesSwatchAndFramesAsTheyWere) {
  OneEntry t(16, 8, 0);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00404040);
  t.w.dialogs.QueueColor(std::nullopt);
  guitest::ClickControl(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape"));
  ASSERT_EQ(t.w.dialogs.CallsOf(Kind::Color).size(), 1u);
  EXPECT_EQ(t.w.dialogs.CallsOf(Kind::Color)[0].color, 0x00404040u);
  EXPECT_EQ(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").BrushColor(), 0x00404040u);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(true);
  EXPECT_EQ(t.SaveAs("grey.bmp"), savetest::ExpectedBmp(savetest::Framed(t.cap.picture, 0x00404040, false)));
  // A second pick opens with the colour still in the swatch.
  t.w.dialogs.QueueColor(0x00112233);
  guitest::ClickControl(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape"));
  EXPECT_EQ(t.w.dialogs.CallsOf(Kind::Color)[1].color, 0x00404040u);
  EXPECT_EQ(guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").BrushColor(), 0x00112233u);
}

// Every save reads its capture afresh: the cut shows in the preview until
// the next save or load, and never shortens a later save without the option.
TEST(Crop, ShortensThePreviewAndALaterSaveWithoutItIsWhole) {
  OneEntry t(320, 480, 160);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(true);
  const Rgb24Image top = savetest::TopRows(t.cap.picture, 320);
  EXPECT_EQ(t.SaveAs("first.bmp"), savetest::ExpectedBmp(top));
  // The control shows the cut picture, not the rows below it.
  EXPECT_EQ(guitest::PreviewShows(*t.w), top);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(false);
  EXPECT_EQ(t.SaveAs("second.bmp"), savetest::ExpectedBmp(t.cap.picture));
  EXPECT_EQ(guitest::PreviewShows(*t.w), savetest::TopRows(t.cap.picture, 480));
}

TEST(Crop, NothingToCutLeavesThePicture) {
  OneEntry t(32, 16, 0);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(true);
  EXPECT_EQ(t.SaveAs("whole.bmp"), savetest::ExpectedBmp(t.cap.picture));
  EXPECT_EQ(guitest::PreviewShows(*t.w), t.cap.picture);
}

// Screen rows 0 or negative: the picture is left with no rows and the save
// goes on; the capture file is kept even with the delete option, since the
// BMP holds none of its rows.
struct NoRowsCase {
  std::string title;
  std::uint8_t rows_below;  // of a 16 x 8 picture
  bool frame, inside;
  int out_w, out_h;  // 0 x 0: an empty file
};
std::ostream& operator<<(std::ostream& os, const NoRowsCase& c) { return os << c.title; }
class CropToNoRows : public testing::TestWithParam<NoRowsCase> {};

TEST_P(CropToNoRows, WritesWhatIsLeftAndKeepsTheSource) {
  const NoRowsCase& c = GetParam();
  OneEntry t(16, 8, c.rows_below);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(true);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(c.frame);
  guitest::Find<toolkit::CheckBox>(*t.w, "FrameWithinCB").SetChecked(c.inside);
  guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x0000FF00);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveAfterDeleteCB").SetChecked(true);
  const auto bmp = t.SaveAs("z.bmp");
  ASSERT_TRUE(bmp);
  Rgb24Image expected;
  expected.width = c.out_w;
  expected.height = c.out_h;
  for (int i = 0; i < c.out_w * c.out_h; ++i) expected.pixels.insert(expected.pixels.end(), {0x00, 0xFF, 0x00});
  EXPECT_EQ(*bmp, savetest::ExpectedBmp(expected));
  EXPECT_TRUE(guitest::PreviewShows(*t.w).Empty());  // ... and the entry was removed, blanking it
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 0);
  EXPECT_TRUE(savetest::Exists(t.cap.path));
  EXPECT_TRUE(t.w.dialogs.Beeps().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CropToNoRows,
                         testing::Values(NoRowsCase{"ZeroPlain", 8, false, false, 0, 0},
                                         NoRowsCase{"ZeroFramedInside", 8, true, true, 0, 0},
                                         NoRowsCase{"ZeroFramedOutside", 8, true, false, 18, 2},
                                         NoRowsCase{"NegativePlain", 20, false, false, 0, 0},
                                         NoRowsCase{"NegativeFramedOutside", 255, true, false, 18, 2}),
                         [](const testing::TestParamInfo<NoRowsCase>& info) { return info.param.title; });

TEST(Crop, ScreenRowsZeroWithoutAfterSaveOptionKeepsAnEmptyPreview) {
  OneEntry t(16, 8, 8);
  guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(true);
  const auto bmp = t.SaveAs("z.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_TRUE(bmp->empty());
  EXPECT_TRUE(guitest::PreviewShows(*t.w).Empty());  // a picture of no rows shows nothing
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*t.w, "FileListBox").ItemCount(), 1);
}

// A capture that cannot be deleted (read-only) simply stays: its save
// stands and counts, with no beep; the report's last line says why it stayed.
TEST(DeleteSource, AReadOnlyCaptureStaysAndItsSaveCounts) {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  const Capture a = savetest::MakeCapture(src.File("A.PDB"), 16, 8);
  const Capture b = savetest::MakeCapture(src.File("B.PDB"), 16, 8);
  w->AddFileEntry(a.path);
  w->AddFileEntry(b.path);
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  SetFileAttributesA(a.path.c_str(), FILE_ATTRIBUTE_READONLY);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  const bool read_only_stayed = savetest::Exists(a.path);
  SetFileAttributesA(a.path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(read_only_stayed);
  EXPECT_FALSE(savetest::Exists(b.path));
  EXPECT_EQ(savetest::ReadAll(out.File("A.BMP")), savetest::ExpectedBmp(a.picture));
  EXPECT_EQ(savetest::ReadAll(out.File("B.BMP")), savetest::ExpectedBmp(b.picture));
  EXPECT_EQ(savetest::LastReport(w.dialogs)->text,
            "Conversion preservation of the 2 files was carried out.\n"
            "1 capture was kept although saved: it could not be deleted: Permission denied.");
  EXPECT_TRUE(w.dialogs.Beeps().empty());
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(*w, "FileListBox").ItemCount(), 0);
}

TEST(OutputFolderButton, ConfirmSetsTheFolderTextAndCreatesTheFolder) {
  guitest::TempDir base;
  guitest::TestWindow w;
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(base.Path());
  const std::string chosen = base.File("new\\deeper");
  w.dialogs.QueueFolder(chosen);
  guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Click();
  const auto calls = w.dialogs.CallsOf(Kind::SelectFolder);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].preset, base.Path());
  EXPECT_EQ(calls[0].owner, w->Handle());
  EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), chosen);
  EXPECT_TRUE(sys::IsFolder(chosen));
  EXPECT_TRUE(w.dialogs.ErrorBoxes().empty());
}

TEST(OutputFolderButton, CancelChangesNothing) {
  guitest::TestWindow w;
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText("C:\\keep");
  w.dialogs.QueueFolder(std::nullopt);
  guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Click();
  EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), "C:\\keep");
  EXPECT_EQ(w.dialogs.CallsOf(Kind::SelectFolder).size(), 1u);
}

TEST(OutputFolderButton, EmptyNameShowsTheErrorBoxAndKeepsTheFolderText) {
  guitest::TestWindow w;
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText("C:\\keep");
  w.dialogs.QueueFolder(std::string());
  guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Click();
  EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), "C:\\keep");
  ASSERT_EQ(w.dialogs.ErrorBoxes().size(), 1u);
  EXPECT_EQ(w.dialogs.ErrorBoxes()[0].text, "Unable to create directory");
}

// A folder the dialog cannot create is not reported and goes into OutputFolderEdit all
// the same; saves into it then fail.
TEST(OutputFolderButton, UncreatableFolderIsTakenSilently) {
  guitest::TempDir base;
  guitest::TestWindow w;
  guitest::WriteFile(base.File("plain.txt"), {1, 2, 3});
  const std::string chosen = base.File("plain.txt\\sub");
  w.dialogs.QueueFolder(chosen);
  guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Click();
  EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), chosen);
  EXPECT_TRUE(w.dialogs.ErrorBoxes().empty());
  EXPECT_FALSE(sys::IsFolder(chosen));
}

}  // namespace
