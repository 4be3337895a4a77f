// What the save tests share: capture files with their expected pictures, an
// encoder and a framer of our own to check every BMP byte for byte, file
// helpers, and the check that no save lost a picture.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "gui_support.h"

namespace savetest {

using capture::Rgb24Image;

// A capture file written for a test and the picture it decodes to.
struct Capture {
  std::string path;
  Rgb24Image picture;
  std::int32_t screen_rows = 0;
};

// Writes a test-card capture of w x h (8 bits per pixel) with rows_below
// rows under the screen: a BSV capture when the path ends in .BSV (any
// case), a PDB capture otherwise. ScreenRows is h - rows_below.
Capture MakeCapture(const std::string& path, int w, int h, std::uint8_t rows_below = 0);
// A file listed as a capture that does not decode (its payload's tag is wrong).
void MakeBrokenCapture(const std::string& path);

// The BMP file of a picture, by our own reading of the format: headers
// field by field, rows bottom-up padded with zeros. No pixels: no bytes.
std::vector<std::uint8_t> ExpectedBmp(const Rgb24Image& picture);
// The framed copy, by our own reading: inside keeps the size, outside adds
// a ring; color is 0x00BBGGRR.
Rgb24Image Framed(const Rgb24Image& picture, std::uint32_t color, bool inside);
// The top rows of a picture (all of it when rows >= height; none when rows <= 0).
Rgb24Image TopRows(const Rgb24Image& picture, std::int32_t rows);
// A small asymmetric picture built in code: distinct red, green and blue
// bytes everywhere, so flips and swaps show.
Rgb24Image Pattern(int w, int h);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path);
bool Exists(const std::string& path);
// Names of the entries in a folder (no "." and ".."), sorted.
std::vector<std::string> NamesIn(const std::string& folder);

// The check after every save test: of the given sources, no more are gone
// than BMPs were verified on disk. Returns how many are gone.
int ExpectNoPictureLost(const std::vector<std::string>& sources, int bmps_verified);

// The counts a save-all report gives (successes, failures), parsed back from
// its first line; nothing when that line is none of the three texts.
struct Counts {
  int successes = 0;
  int failures = 0;
};
std::optional<Counts> ParseReport(const std::string& text);

// A report's lines (the counts' sentence first, then the entries named).
std::vector<std::string> Lines(const std::string& text);

// The report box of the last save-all run (its one message box).
std::optional<toolkit::ScriptedDialogs::Call> LastReport(const toolkit::ScriptedDialogs& dialogs);

// Path of hold_file.exe beside this test program (copied there from the
// core tests' folder when it was built there); empty when not built.
std::string HoldFileHelper();

// Selects entry i as a click would (the list box's click handler runs).
void SelectEntry(MainWindow& form, int i);

// A window's setup whose saves go through the given file layer.
inline MainWindowSetup WithStore(convert::FileStore& store) {
  MainWindowSetup setup;
  setup.file_store = &store;
  return setup;
}

}  // namespace savetest
