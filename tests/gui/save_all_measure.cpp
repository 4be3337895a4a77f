// A measurement, not a test: the real window's save-all over many entries
// (1,000 captures of 320 x 480 at 16 bits per pixel unless
// PELLTRIM_MEASURE_COUNT says otherwise), and what each part of it costs on
// its own, so that a slow run shows where its time goes. It prints figures
// and asserts only that the runs did what they should.
//
// Measure.WindowSaveAllOfAFolder is bench/window_side_by_side.sh's part: the
// window's save-all of the captures in PELLTRIM_MEASURE_DIR (made there
// when the folder is empty) into PELLTRIM_MEASURE_OUT.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "gui_support.h"
#include "output/bmp.h"

namespace {

using Clock = std::chrono::steady_clock;

// Anything that does not parse to a positive number falls back to 1000: atoi gives 0 for "abc",
// and "-5" is refused by the n > 0 test, while "250" gives 250. Print divides by this count, so it
// must never be zero.
int Count() {
  const char* text = std::getenv("PELLTRIM_MEASURE_COUNT");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 1000;
}

// The steady clock never jumps when the system time is set, so a long run cannot come out
// negative.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ms is the total for the stage and n its divisor: 2500 ms over 1000 entries prints 2.50 ms/entry.
// Flushing at once keeps the figures already taken visible while a slow later stage runs.
void Print(const char* what, double ms, int n) {
  std::printf("  %-58s %9.0f ms  %7.2f ms/entry\n", what, ms, ms / n);
  std::fflush(stdout);
}

// n captures of one 320 x 480 16-bit picture in folder, named ZTK0000.PDB
// on, in records of 4,096 bytes of picture as the device stores them.
std::vector<std::string> MakeCaptures(const std::string& folder, int n) {
  const std::vector<std::uint8_t> payload = fixtures::TestCardPayload(320, 480, 16, 160, 160);
  const std::vector<std::uint8_t> bytes = fixtures::WrapPdb(payload, (payload.size() + 4095) / 4096);
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ZTK%04d.PDB", i);
    paths.push_back(folder + "\\" + name);
    guitest::WriteFile(paths.back(), bytes);
  }
  return paths;
}

TEST(Measure, WindowSaveAllOfAFolder) {
  const char* dir = std::getenv("PELLTRIM_MEASURE_DIR");
  const char* out = std::getenv("PELLTRIM_MEASURE_OUT");
  if (!dir || !out) GTEST_SKIP() << "PELLTRIM_MEASURE_DIR and PELLTRIM_MEASURE_OUT name the folders";
  std::vector<std::string> sources;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((std::string(dir) + "\\*.PDB").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do sources.push_back(std::string(dir) + "\\" + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
  }
  if (sources.empty()) sources = MakeCaptures(dir, Count());
  guitest::TestWindow w;
  const auto t = Clock::now();
  {
    toolkit::ItemList::Filling filling(guitest::Find<toolkit::ListBox>(*w, "FileListBox"));
    for (const std::string& s : sources) w->AddFileEntry(s);
  }
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out);
  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
  std::printf("window save-all of %zu captures: %.0f ms\n", sources.size(), MsSince(t));
  ASSERT_EQ(w.dialogs.CallsOf(toolkit::ScriptedDialogs::Kind::Message).back().text,
            "Conversion preservation of the " + std::to_string(sources.size()) + " files was carried out.");
}

TEST(Measure, SaveAllOfManyEntries) {
  if (std::getenv("PELLTRIM_MEASURE_DIR")) GTEST_SKIP() << "the side-by-side run measures the folder alone";
  const int n = Count();
  guitest::TempDir src, out, out2, out3;
  const std::vector<std::string> sources = MakeCaptures(src.Path(), n);
  std::printf("save-all of %d captures (320 x 480, 16 bits per pixel) under %s\n", n,
              GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") ? "Wine" : "Windows");

  guitest::TestWindow w;
  auto list_all = [&] {
    for (const std::string& s : sources) w->AddFileEntry(s);
  };
  // As a drop or the collect command fills the list: drawn once at the end.
  auto list_quietly = [&] {
    toolkit::ItemList::Filling filling(guitest::Find<toolkit::ListBox>(*w, "FileListBox"));
    list_all();
  };

  // The whole command, as the user runs it.
  {
    auto t = Clock::now();
    list_all();
    Print("listing the entries one by one (AddFileEntry)", MsSince(t), n);
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
    t = Clock::now();
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    Print("SaveAllBtnClick, whole command", MsSince(t), n);
    ASSERT_EQ(w.dialogs.CallsOf(toolkit::ScriptedDialogs::Kind::Message).back().text,
              "Conversion preservation of the " + std::to_string(n) + " files was carried out.");
  }
  // Once more over the BMPs it made (every target exists now).
  {
    list_quietly();
    const auto t = Clock::now();
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    Print("SaveAllBtnClick again, every target there", MsSince(t), n);
  }
  // Framed, into a fresh folder.
  {
    list_quietly();
    guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out2.Path());
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(true);
    const auto t = Clock::now();
    guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();
    Print("SaveAllBtnClick, framed, fresh folder", MsSince(t), n);
    guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB").SetChecked(false);
  }

  std::printf("its parts, each alone:\n");
  {
    auto t = Clock::now();
    for (const std::string& s : sources) ASSERT_TRUE(w->LoadPreview(s));
    Print("LoadPreview (read, decode, show in the preview)", MsSince(t), n);

    SendMessageA(w->Handle(), WM_SETREDRAW, FALSE, 0);
    t = Clock::now();
    for (const std::string& s : sources) ASSERT_TRUE(w->LoadPreview(s));
    Print("LoadPreview with the window's redraw off", MsSince(t), n);
    SendMessageA(w->Handle(), WM_SETREDRAW, TRUE, 0);
    RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

    capture::Rgb24Image picture;
    t = Clock::now();
    for (const std::string& s : sources) {
      convert::Source source = convert::OpenSource(s, capture::FormOfName(s).value_or(capture::Form::Pdb), {});
      std::int32_t rows = 0;
      ASSERT_EQ(convert::ReadPicture(source, picture, rows), capture::CaptureError::None);
    }
    Print("read and decode alone", MsSince(t), n);

    t = Clock::now();
    const toolkit::Bitmap24View shown{picture.width, picture.height, picture.pixels.data()};
    for (int i = 0; i < n; ++i) guitest::Find<toolkit::Image>(*w, "Preview").Show(shown);
    Print("preview repaint alone (picture changed, shown at once)", MsSince(t), n);

    std::vector<std::uint8_t> bytes;
    t = Clock::now();
    for (int i = 0; i < n; ++i) output::EncodeBmp(picture, bytes);
    Print("BMP encoding alone", MsSince(t), n);

    // The engine reads and decodes each capture itself, as it does for the
    // window.
    const auto source_of = [&](int i, const std::string& target) {
      const std::string& s = sources[static_cast<std::size_t>(i)];
      return convert::OpenSource(s, capture::FormOfName(s).value_or(capture::Form::Pdb), target);
    };
    // Each capture saved as save-one saves it: a batch of its own.
    auto batch_per_file = [&] {
      t = Clock::now();
      for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\ZTK%04d.BMP", i);
        convert::Batch one;
        ASSERT_NE(one.Add(source_of(i, out3.Path() + name), {}).status,
                  convert::Status::Failed);
        one.Finish();
      }
    };
    batch_per_file();
    Print("save engine, a batch of one per file (fresh)", MsSince(t), n);

    batch_per_file();
    Print("save engine, a batch of one per file (replacing)", MsSince(t), n);

    {
      guitest::TempDir engine_out;
      convert::Batch batch;
      t = Clock::now();
      for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\ZTK%04d.BMP", i);
        ASSERT_NE(batch.Add(source_of(i, engine_out.Path() + name), {}).status,
                  convert::Status::Failed);
      }
      batch.Finish();
      Print("save engine alone (read, decode, write), one batch (fresh folder)", MsSince(t), n);
    }

    t = Clock::now();
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "\\RAW%04d.BMP", i);
      const std::string path = out3.Path() + name;
      HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD done = 0;
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
      CloseHandle(h);
    }
    Print("BMP write, plain create + write, no flush", MsSince(t), n);

    t = Clock::now();
    list_quietly();
    Print("listing as a drop does (drawn once at the end)", MsSince(t), n);
    t = Clock::now();
    w->ClearFileList();
    Print("clearing the list (ClearFileList)", MsSince(t), n);
  }
}

}  // namespace
