// The save tests' helpers, and checks of their own oracles (the BMP file,
// the framed copy, the top rows) against a file and pictures written by hand.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fixtures/capture_builder.h"
#include "fixtures/known_picture.h"
#include "save_test_support.h"

namespace savetest {

namespace {

// Produces capture files, works out the bytes a save must write from them, and reads back what a
// save left on disk and in its message boxes. MakeCapture hands back the picture beside the path,
// so a test can pass it through TopRows, then Framed, then ExpectedBmp, and compare the result
// with ReadAll. Cropping has to come before framing, or the crop would cut the frame's bottom edge
// away. Put16 and Put32 store the low byte first into a buffer that must already be long enough.
// The SaveOracle tests need no window.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Only s is folded, so the suffix must be given in upper case: ".BSV" matches "x.bsv", while a
// suffix of ".bsv" would match nothing.
bool EndsWithFolded(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The result has no trailing backslash; callers add their own.
std::string FolderOfExe() {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path(exe, n);
  return path.substr(0, path.find_last_of('\\'));
}

}  // namespace

Capture MakeCapture(const std::string& path, int w, int h, std::uint8_t rows_below) {
  // Tiles of at most 160 pixels a side where the size allows, else one tile.
  const int tw = (w % 160 == 0) ? 160 : w;
  // Each side is decided alone: 320 x 200 gives tiles 160 wide and 200 high.
  const int th = (h % 160 == 0) ? 160 : h;
  const std::vector<std::uint8_t> payload = fixtures::TestCardPayload(w, h, 8, tw, th, rows_below);
  // The second argument to WrapPdb starts at 1 and grows with each full 30000 bytes: 29999 bytes
  // give 1, 30000 give 2.
  const std::vector<std::uint8_t> bytes =
      EndsWithFolded(path, ".BSV") ? fixtures::WrapBsv(payload)
                                   : fixtures::WrapPdb(payload, payload.size() / 30000 + 1);
  guitest::WriteFile(path, bytes);
  // The picture keeps all h rows, those below the screen included; a test of the crop option cuts
  // it to screen_rows itself.
  return Capture{path, fixtures::MakeTestCard(w, h, 8), h - rows_below};
}

void MakeBrokenCapture(const std::string& path) {
  std::vector<std::uint8_t> payload = fixtures::TestCardPayload(16, 8, 8, 16, 8);
  // The byte is changed before wrapping, so the wrapper is built around the payload as altered.
  payload[0] = 'X';  // not an image payload
  guitest::WriteFile(path, fixtures::WrapPdb(payload));
}

std::vector<std::uint8_t> ExpectedBmp(const Rgb24Image& p) {
  if (p.width <= 0 || p.height <= 0) return {};
  // Rounds the row up to a multiple of four: 3 pixels are 9 bytes and take 12, 16 pixels are 48
  // and stay 48.
  const std::size_t row = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
  const std::size_t image_size = row * static_cast<std::size_t>(p.height);
  // The zero fill supplies the row padding and every header field not set below.
  std::vector<std::uint8_t> b(54 + image_size, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(p.width));
  // A positive height means the rows are stored bottom-up, which the row loop has to match.
  Put32(b, 22, static_cast<std::uint32_t>(p.height));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, static_cast<std::uint32_t>(image_size));
  for (int y = 0; y < p.height; ++y) {
    // With two rows of 12 bytes, the top row lands at 66 and the bottom row at 54.
    const std::size_t at = 54 + row * static_cast<std::size_t>(p.height - 1 - y);
    std::memcpy(b.data() + at, p.Row(y), p.RowBytes());
  }
  return b;
}

// Copies the picture in, shifted by one pixel when the frame goes outside, then paints the border.
// A 16 x 0 picture framed outside becomes 18 x 2, all frame; framed inside it stays without
// pixels, and ExpectedBmp then gives an empty file.
Rgb24Image Framed(const Rgb24Image& p, std::uint32_t color, bool inside) {
  const int w = std::max(p.width, 0);
  const int h = std::max(p.height, 0);
  const int off = inside ? 0 : 1;
  Rgb24Image f;
  f.width = w + 2 * off;
  f.height = h + 2 * off;
  // Picture and border together cover every pixel, so a 0x77 left in the result would reveal a gap
  // in this function.
  f.pixels.assign(static_cast<std::size_t>(f.width) * 3 * static_cast<std::size_t>(f.height), 0x77);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int fx = x + off, fy = y + off;
      if (fx >= f.width || fy >= f.height) continue;
      std::memcpy(f.Row(fy) + 3 * fx, p.Row(y) + 3 * x, 3);
    }
  // The border must come after the picture: with the frame inside, it overwrites the outermost
  // pixels. At a width or height of one or two nothing else remains.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (x == 0 || y == 0 || x == f.width - 1 || y == f.height - 1) {
        std::uint8_t* px = f.Row(y) + 3 * x;
        // 0x00345678 is stored as 34 56 78.
        px[0] = static_cast<std::uint8_t>(color >> 16);  // blue
        px[1] = static_cast<std::uint8_t>(color >> 8);   // green
        px[2] = static_cast<std::uint8_t>(color);        // red
      }
  return f;
}

Rgb24Image TopRows(const Rgb24Image& p, std::int32_t rows) {
  if (rows >= p.height) return p;
  Rgb24Image t;
  t.width = p.width;
  // A negative count is clamped before it becomes an iterator offset. The width survives even with
  // no rows, so Framed can still draw an outside ring of the right width.
  t.height = rows > 0 ? rows : 0;
  t.pixels.assign(p.pixels.begin(), p.pixels.begin() + static_cast<std::ptrdiff_t>(p.RowBytes() * t.height));
  return t;
}

// Blue depends on x alone and green on y alone, so a sideways flip changes blue and an upside-down
// one changes green. Values wrap at 256: blue is 253 at x = 36 and 4 at x = 37.
Rgb24Image Pattern(int w, int h) {
  Rgb24Image p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.Row(y) + 3 * x;
      px[0] = static_cast<std::uint8_t>(x * 7 + 1);   // blue
      px[1] = static_cast<std::uint8_t>(y * 5 + 2);   // green
      px[2] = static_cast<std::uint8_t>(x + y + 3);   // red
    }
  return p;
}

// An existing empty file gives an empty vector, not nullopt, so a test can tell a BMP of no bytes
// from a missing one. Binary mode keeps line-end bytes unchanged.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A folder that cannot be listed looks the same as an empty one.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string n = found.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  // The search promises no order, and tests compare against fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Compares counts, not names, and only one way: fewer captures gone than BMPs verified also
// passes. The failure is not fatal, so the count is still returned.
int ExpectNoPictureLost(const std::vector<std::string>& sources, int bmps_verified) {
  int gone = 0;
  for (const std::string& s : sources)
    if (!Exists(s)) ++gone;
  EXPECT_LE(gone, bmps_verified) << "a capture file was deleted without its BMP on disk";
  return gone;
}

std::optional<Counts> ParseReport(const std::string& report) {
  // The counts stand alone on the first line; the lines after it name entries.
  const std::string text = report.substr(0, report.find('\n'));
  if (text == "The conversion preservation of one was not able to be carried out.") return Counts{0, -1};
  int s = 0, f = 0;
  char tail[64] = "";
  if (std::sscanf(text.c_str(), "Conversion preservation of the %d files was carried out.%63s", &s, tail) == 1 &&
      text == "Conversion preservation of the " + std::to_string(s) + " files was carried out.")
    return Counts{s, 0};
  if (std::sscanf(text.c_str(),
                  "Although it failed in conversion preservation of %d files, conversion preservation of "
                  "the %d files was carried out.",
                  &f, &s) == 2 &&
      text == "Although it failed in conversion preservation of " + std::to_string(f) +
                  " files, conversion preservation of the " + std::to_string(s) + " files was carried out.")
    return Counts{s, f};
  return std::nullopt;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  lines.push_back(text.substr(from));
  return lines;
}

// Message boxes add up over the runs of one window, so the last is the newest. A caller must have
// had a box shown before it dereferences the result.
std::optional<toolkit::ScriptedDialogs::Call> LastReport(const toolkit::ScriptedDialogs& dialogs) {
  const auto boxes = dialogs.CallsOf(toolkit::ScriptedDialogs::Kind::Message);
  if (boxes.empty()) return std::nullopt;
  return boxes.back();
}

std::string HoldFileHelper() {
  const std::string here = FolderOfExe();
  const std::string beside = here + "\\hold_file.exe";
  if (Exists(beside)) return beside;
  // The helper is built beside the core tests (tests\core); this program is in tests\gui.
  const std::string core = here.substr(0, here.find_last_of('\\')) + "\\core\\hold_file.exe";
  if (Exists(core) && CopyFileA(core.c_str(), beside.c_str(), FALSE)) return beside;
  // Also reached when the copy fails.
  return {};
}

// The entry's own rectangle places the click, so i must be an entry in view: a top of 16 and a
// bottom of 32 click at y = 24.
void SelectEntry(MainWindow& form, int i) {
  RECT item{};
  SendMessageA(guitest::Find<toolkit::ListBox>(form, "FileListBox").Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i),
               reinterpret_cast<LPARAM>(&item));
  guitest::ClickAt(guitest::Find<toolkit::ListBox>(form, "FileListBox").Handle(), item.left + 5, (item.top + item.bottom) / 2);
}

}  // namespace savetest

// ---- The oracles themselves, against files and pictures written by hand ----

TEST(SaveOracle, BmpOfTheHandWrittenFile) {
  // Three pixels a row need three bytes of padding, so this checks padding as well as row order.
  EXPECT_EQ(savetest::ExpectedBmp(fixtures::KnownPicture()), fixtures::KnownPictureBmp());
  EXPECT_TRUE(savetest::ExpectedBmp(savetest::Pattern(3, 0)).empty());
  EXPECT_TRUE(savetest::ExpectedBmp(savetest::Pattern(0, 3)).empty());
}

TEST(SaveOracle, FramedAndTopRowsOfAHandBuiltPicture) {
  // KnownPicture's pixels: top row red, green, blue; bottom row white,
  // black, grey. The frame colour 0x00BBGGRR is stored blue first.
  const savetest::Rgb24Image known = fixtures::KnownPicture();
  using P = std::vector<std::uint8_t>;
  const P R{0x00, 0x00, 0xFF}, G{0x00, 0xFF, 0x00}, B{0xFF, 0x00, 0x00}, W{0xFF, 0xFF, 0xFF},
      K{0x00, 0x00, 0x00}, Y{0x80, 0x80, 0x80}, F{0x33, 0x66, 0x99};
  const auto picture = [](int w, int h, const std::vector<P>& pixels) {
    savetest::Rgb24Image p;
    p.width = w;
    p.height = h;
    for (const P& px : pixels) p.pixels.insert(p.pixels.end(), px.begin(), px.end());
    return p;
  };
  EXPECT_EQ(savetest::Framed(known, 0x00336699, false),
            picture(5, 4, {F, F, F, F, F, F, R, G, B, F, F, W, K, Y, F, F, F, F, F, F}));
  // Two rows are both border, so no pixel of the picture is left.
  EXPECT_EQ(savetest::Framed(known, 0x00336699, true), picture(3, 2, {F, F, F, F, F, F}));
  EXPECT_EQ(savetest::TopRows(known, 1), picture(3, 1, {R, G, B}));
  EXPECT_EQ(savetest::TopRows(known, 2), known);
  EXPECT_EQ(savetest::TopRows(known, 0), picture(3, 0, {}));
  EXPECT_EQ(savetest::TopRows(known, -4), picture(3, 0, {}));
}

TEST(SaveOracle, ReportTextsParseBack) {
  using savetest::ParseReport;
  EXPECT_EQ(ParseReport("Conversion preservation of the 1 files was carried out.")->successes, 1);
  auto mixed = ParseReport(
      "Although it failed in conversion preservation of 3 files, conversion preservation of the 2 files was "
      "carried out.");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->failures, 3);
  EXPECT_EQ(mixed->successes, 2);
  // The singular "file" gets past sscanf and fails the whole-text comparison.
  EXPECT_FALSE(ParseReport("Conversion preservation of the 1 file was carried out."));
}
