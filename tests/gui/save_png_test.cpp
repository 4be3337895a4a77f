// Save-one as PNG on the real window: the dialog's second file type, and
// which names are written as PNG. Save-all keeps writing BMP (its own tests).
#include "save_test_support.h"
#include "tests/core/png_reader.h"

namespace {

using savetest::Capture;
using Kind = toolkit::ScriptedDialogs::Kind;

struct OneEntry {
  guitest::TempDir src, out;
  guitest::TestWindow w;
  Capture cap;
  OneEntry() {
    cap = savetest::MakeCapture(src.File("ZTK0001.PDB"), 24, 16, 4);
    w->AddFileEntry(cap.path);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    savetest::SelectEntry(*w, 0);
  }
};

TEST(SavePng, TheDialogOffersPngAfterTheBmpTypeWhichStaysChosen) {
  OneEntry t;
  t.w.dialogs.QueueSavePicture(std::nullopt);
  guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();
  const auto calls = t.w.dialogs.CallsOf(Kind::SavePicture);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].save.filter, "ビットマップ (*.bmp)|*.bmp|PNG (*.png)|*.png");
  EXPECT_EQ(calls[0].save.filter_index, 1);
  EXPECT_EQ(calls[0].save.default_ext, "bmp");
  EXPECT_EQ(calls[0].save.file_name, "ZTK0001.BMP");
  EXPECT_TRUE(savetest::NamesIn(t.out.Path()).empty());
}

// The name's own extension decides; a name without one takes the type
// chosen. The PNG holds the picture cut to the screen and framed, as the
// BMP would.
TEST(SavePng, ThePngTypeOrAPngNameWritesPng) {
  const struct {
    const char* name;
    int type;
    bool png;
  } cases[] = {
      {"a.png", 1, true}, {"b.PNG", 1, true}, {"c", 2, true},      {"d.png", 2, true},
      {"e.bmp", 2, false}, {"f", 1, false},   {"g.Png.bmp", 2, false}, {"h.bmp.png", 1, true},
  };
  for (const bool frame : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (frame ? " framed" : ""));
      OneEntry t;
      guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnFrameCB").SetChecked(frame);
      guitest::Find<toolkit::CheckBox>(*t.w, "SaveOnScrOnlyCB").SetChecked(true);
      guitest::Find<toolkit::Shape>(*t.w, "FrameColorShape").SetBrushColor(0x00336699);
      const std::string target = t.out.File(c.name);
      t.w.dialogs.QueueSavePicture(target, c.type);
      guitest::Find<toolkit::SpeedButton>(*t.w, "SaveOneBtn").Click();

      const savetest::Rgb24Image cut = savetest::TopRows(t.cap.picture, t.cap.screen_rows);
      const savetest::Rgb24Image want = frame ? savetest::Framed(cut, 0x00336699, false) : cut;
      const auto got = savetest::ReadAll(target);
      ASSERT_TRUE(got);
      if (c.png) {
        const testpng::Decoded d = testpng::ReadPng(*got);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.image, want);
      } else {
        EXPECT_EQ(*got, savetest::ExpectedBmp(want));
      }
      EXPECT_EQ(savetest::NamesIn(t.out.Path()), std::vector<std::string>{c.name});
      EXPECT_TRUE(t.w.dialogs.Beeps().empty());
      EXPECT_TRUE(t.w.dialogs.ErrorBoxes().empty());
    }
  }
}

}  // namespace
