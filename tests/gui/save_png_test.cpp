// Save-one as PNG on the real window: the dialog's second file type, the
// name that follows the type in the real dialog, and which names are
// written as PNG.
#include <dlgs.h>

#include <cstdlib>

#include "save_test_support.h"
#include "tests/core/png_reader.h"
#include "toolkit/win32_dialogs.h"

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

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM out) {
  char cls[16] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(out) = hwnd;
  return FALSE;
}

// The system's save dialog of this thread that is up, or nullptr.
HWND SaveDialogUp() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string NameField(HWND dialog) {
  char text[MAX_PATH] = "";
  GetDlgItemTextA(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, text, MAX_PATH);
  return text;
}

// The real dialog: choosing the PNG type renames ZTK0001.BMP in the name
// field to ZTK0001.PNG (and back), and the confirmed path and type come back.
TEST(SavePng, ChoosingTheTypeInTheRealDialogRenamesTheName) {
  // The system's save dialog starts threads of its own (COM's), and a
  // 32-bit Wine process under qemu-i386 must keep to one: the process
  // would hang later. The x86_64 tree drives the real dialog.
  if (std::getenv("PELLTRIM_ONE_THREAD"))
    GTEST_SKIP() << "the real save dialog starts threads; run in the x86_64 tree";
  guitest::TempDir out;
  toolkit::Win32Dialogs dialogs;
  toolkit::SavePictureRequest request;
  request.initial_folder = out.Path();
  request.file_name = "ZTK0001.BMP";
  request.default_ext = "bmp";
  request.filter = "ビットマップ (*.bmp)|*.bmp|PNG (*.png)|*.png";
  std::vector<std::string> names;
  const auto choose = [&](int type) {
    HWND dialog = SaveDialogUp();
    ASSERT_NE(dialog, nullptr);
    HWND types = GetDlgItem(dialog, cmb1);
    ASSERT_NE(types, nullptr);
    SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(type - 1), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
    names.push_back(NameField(dialog));
  };
  std::optional<toolkit::SavedPicture> saved;
  guitest::WhileModal([&] { saved = dialogs.SavePicture(nullptr, request); },
                      {[&] {
                         ASSERT_NE(SaveDialogUp(), nullptr);
                         names.push_back(NameField(SaveDialogUp()));
                       },
                       [&] { choose(2); }, [&] { choose(1); }, [&] { choose(2); },
                       [&] {
                         if (HWND dialog = SaveDialogUp()) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                       },
                       [&] {
                         // Still up: the test has failed already; do not hang.
                         if (HWND dialog = SaveDialogUp()) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                       }});
  EXPECT_EQ(names, (std::vector<std::string>{"ZTK0001.BMP", "ZTK0001.PNG", "ZTK0001.BMP", "ZTK0001.PNG"}));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->path, out.File("ZTK0001.PNG"));
  EXPECT_EQ(saved->filter_index, 2);
}

}  // namespace
