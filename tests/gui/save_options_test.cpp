// The saving group on the real window: the file type and the date of both
// saves, the save buttons' captions that follow the type, and both choices
// across a restart.
#include <fstream>
#include <iterator>

#include "save_test_support.h"
#include "tests/core/png_reader.h"

namespace {

using savetest::Capture;
using Kind = toolkit::ScriptedDialogs::Kind;

toolkit::RadioButton& Bmp(MainWindow& w) { return guitest::Find<toolkit::RadioButton>(w, "SaveBmpRB"); }
toolkit::RadioButton& Png(MainWindow& w) { return guitest::Find<toolkit::RadioButton>(w, "SavePngRB"); }
toolkit::CheckBox& KeepDate(MainWindow& w) { return guitest::Find<toolkit::CheckBox>(w, "KeepDateCB"); }

void ExpectCaptions(MainWindow& w, bool png) {
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(w, "SaveOneBtn").Caption(),
            png ? "It saves by PNG..." : "It saves by BMP...");
  EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(w, "SaveAllBtn").Caption(),
            png ? "All are saved by PNG" : "All are saved by BMP");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last-write time of a file, in 100 ns ticks.
std::uint64_t WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void SetWriteTime(const std::string& path, std::uint64_t ticks) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
}

// In the band between the collect button and the output folder, windowed,
// after SaveAfterDeleteCB in the tab order; BMP chosen and no date at first.
TEST(SavingGroup, StandsInTheBandWithBmpChosen) {
  guitest::TestWindow w;
  const RECT label = guitest::WindowRectInHost(guitest::Find<toolkit::Label>(*w, "SavingLabel"));
  const RECT group = guitest::WindowRectInHost(guitest::Find<toolkit::GroupBox>(*w, "SavingGroup"));
  for (const RECT& r : {label, group}) {
    EXPECT_GE(r.left, 350);
    EXPECT_LE(r.right, 698);
    EXPECT_GE(r.top, 285);
    EXPECT_LE(r.bottom, 352);
  }
  EXPECT_EQ(guitest::Find<toolkit::Label>(*w, "SavingLabel").Caption(), "Saving:");
  EXPECT_EQ(Bmp(*w).Caption(), "BMP");
  EXPECT_EQ(Png(*w).Caption(), "PNG");
  EXPECT_EQ(KeepDate(*w).Caption(), "Keep the capture's date");
  for (toolkit::Control* c : {static_cast<toolkit::Control*>(&Bmp(*w)), static_cast<toolkit::Control*>(&Png(*w)),
                              static_cast<toolkit::Control*>(&KeepDate(*w))}) {
    ASSERT_NE(c->Handle(), nullptr) << c->Name();
    EXPECT_EQ(GetParent(c->Handle()), guitest::Find<toolkit::GroupBox>(*w, "SavingGroup").Handle());
  }
  EXPECT_TRUE(Bmp(*w).Checked());
  EXPECT_FALSE(Png(*w).Checked());
  EXPECT_FALSE(KeepDate(*w).Checked());
  ExpectCaptions(*w, false);
  // Tab from the last control of the Parts' order reaches the group.
  EXPECT_EQ(GetNextDlgTabItem(w->Handle(), guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").Handle(), FALSE),
            Bmp(*w).Handle());
}

// A real click on either button chooses it alone; the captions follow. The
// arrow keys move the choice as in any group of radio buttons.
TEST(SavingGroup, ChoosingATypeRenamesTheSaveButtons) {
  guitest::TestWindow w;
  guitest::ClickControl(Png(*w));
  EXPECT_TRUE(Png(*w).Checked());
  EXPECT_FALSE(Bmp(*w).Checked());
  ExpectCaptions(*w, true);
  guitest::ClickControl(Bmp(*w));
  EXPECT_TRUE(Bmp(*w).Checked());
  EXPECT_FALSE(Png(*w).Checked());
  ExpectCaptions(*w, false);

  Bmp(*w).SetFocus();
  PostMessageA(Bmp(*w).Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  PostMessageA(Bmp(*w).Handle(), WM_KEYUP, VK_RIGHT, 0);
  guitest::Pump();
  EXPECT_TRUE(Png(*w).Checked());
  EXPECT_FALSE(Bmp(*w).Checked());
  ExpectCaptions(*w, true);
}

TEST(SavingGroup, BothChoicesSurviveARestartAndAnEarlierFileReadsBmp) {
  guitest::TempDir home;
  MainWindowSetup setup;
  setup.program_dir = home.Path();
  {
    guitest::TestWindow w(setup);
    guitest::ClickControl(Png(*w));
    guitest::ClickControl(KeepDate(*w));
  }
  const std::string text = ReadText(home.File("Pelltrim.ini"));
  EXPECT_NE(text.find("[SaveOption]\r\nAfterClear=0\r\nAfterDelete=0\r\nSavePng=1\r\nKeepDate=1\r\n"), std::string::npos)
      << text;
  {
    guitest::TestWindow w(setup);
    EXPECT_TRUE(Png(*w).Checked());
    EXPECT_FALSE(Bmp(*w).Checked());
    EXPECT_TRUE(KeepDate(*w).Checked());
    ExpectCaptions(*w, true);
  }
  // A file of the earlier keys only.
  guitest::WriteFile(home.File("Pelltrim.ini"),
                     std::vector<std::uint8_t>{'[', 'S', 'a', 'v', 'e', 'O', 'p', 't', 'i', 'o', 'n', ']', '\r', '\n',
                                               'A', 'f', 't', 'e', 'r', 'C', 'l', 'e', 'a', 'r', '=', '1', '\r', '\n'});
  guitest::TestWindow w(setup);
  EXPECT_TRUE(Bmp(*w).Checked());
  EXPECT_FALSE(Png(*w).Checked());
  EXPECT_FALSE(KeepDate(*w).Checked());
  EXPECT_TRUE(guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").Checked());
  ExpectCaptions(*w, false);
}

// PNG chosen: save-all writes NAME.PNG holding exactly the pixels the BMP
// would hold, cut to the screen and framed as the options say.
TEST(SavingGroup, SaveAllWritesPngsWithTheBmpPixels) {
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "framed" : "plain");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const std::vector<Capture> caps = {savetest::MakeCapture(src.File("ZTK0001.PDB"), 32, 24, 4),
                                       savetest::MakeCapture(src.File("ZTK0002.BSV"), 16, 8),
                                       savetest::MakeCapture(src.File("NOTE"), 8, 8)};
    for (const Capture& c : caps) w->AddFileEntry(c.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnScrOnlyCB").SetChecked(true);
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(frame);
    guitest::Find<toolkit::Shape>(*w, "FrameColorShape").SetBrushColor(0x00336699);
    guitest::ClickControl(Png(*w));
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

    EXPECT_EQ(savetest::LastReport(w.dialogs)->text, "Conversion preservation of the 3 files was carried out.");
    EXPECT_EQ(savetest::NamesIn(out.Path()), (std::vector<std::string>{"NOTE.PNG", "ZTK0001.PNG", "ZTK0002.PNG"}));
    const char* names[] = {"ZTK0001.PNG", "ZTK0002.PNG", "NOTE.PNG"};
    for (std::size_t i = 0; i < caps.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const savetest::Rgb24Image cut = savetest::TopRows(caps[i].picture, caps[i].screen_rows);
      const auto png = savetest::ReadAll(out.File(names[i]));
      ASSERT_TRUE(png);
      const testpng::Decoded d = testpng::ReadPng(*png);
      ASSERT_EQ(d.error, "");
      EXPECT_EQ(d.image, frame ? savetest::Framed(cut, 0x00336699, false) : cut);
    }
    EXPECT_TRUE(w.dialogs.Beeps().empty());
  }
}

// Save As opens on the type chosen in the window with the name to match;
// what the user confirms decides the file: the name's own extension first
// (".bmp" typed with the PNG type chosen writes a BMP), else the type.
TEST(SavingGroup, SaveAsOpensOnTheChosenType) {
  for (const bool png : {false, true}) {
    SCOPED_TRACE(png ? "PNG" : "BMP");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const Capture cap = savetest::MakeCapture(src.File("ZTK0001.PDB"), 24, 16);
    w->AddFileEntry(cap.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    if (png) guitest::ClickControl(Png(*w));
    savetest::SelectEntry(*w, 0);
    w.dialogs.QueueSavePicture(out.File("typed.bmp"), png ? 2 : 1);
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    const auto calls = w.dialogs.CallsOf(Kind::SavePicture);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].save.filter_index, png ? 2 : 1);
    EXPECT_EQ(calls[0].save.file_name, png ? "ZTK0001.PNG" : "ZTK0001.BMP");
    EXPECT_EQ(calls[0].save.default_ext, png ? "png" : "bmp");
    EXPECT_EQ(savetest::ReadAll(out.File("typed.bmp")), savetest::ExpectedBmp(cap.picture));
  }
}

// "Keep the capture's date": each output takes its capture's date, in
// either save; without it the output is dated now.
TEST(SavingGroup, KeepTheCapturesDate) {
  constexpr std::uint64_t kOld = 129000000000000000ull;  // in 2009
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    guitest::TempDir src, out;
    guitest::TestWindow w;
    const Capture a = savetest::MakeCapture(src.File("A.BSV"), 16, 8);
    const Capture b = savetest::MakeCapture(src.File("B.BSV"), 16, 8);
    SetWriteTime(a.path, kOld);
    SetWriteTime(b.path, kOld + 10000000);
    w->AddFileEntry(a.path);
    w->AddFileEntry(b.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    KeepDate(*w).SetChecked(keep);
    savetest::SelectEntry(*w, 0);
    w.dialogs.QueueSavePicture(out.File("one.bmp"));
    guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    for (const auto& [file, date] : {std::pair{std::string("one.bmp"), kOld}, std::pair{std::string("A.BMP"), kOld},
                                     std::pair{std::string("B.BMP"), kOld + 10000000}}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(savetest::Exists(out.File(file)));
      if (keep) {
        EXPECT_EQ(WriteTime(out.File(file)), date);
      } else {
        EXPECT_GT(WriteTime(out.File(file)), kOld + 100000000000000ull);
      }
    }
  }
}

}  // namespace
