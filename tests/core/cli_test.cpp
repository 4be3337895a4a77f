// pelltrim-cli, run in-process: the command line, the intake of files and
// folders, every line it prints and every exit status. The rules of saving
// itself (replacement, deletion, flushing) are the save engine's and tested
// there; here only what the command line adds.
//
// Expected BMPs come from pictures built here and a BMP writer of this file,
// never from the product's decoder or encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/shown.h"
#include "cli/target.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

struct CliResult {
  int code = -1;
  std::string out, err;
};

CliResult RunCli(const std::vector<std::string>& args, bool progress = false,
                 const std::atomic<int>* stop = nullptr) {
  std::ostringstream out, err;
  CliResult r;
  r.code = cli::Run(args, out, err, progress, stop);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The system's words for a path that names nothing, the same on Windows.
std::string NoSuchFile() { return "No such file or directory"; }

// ------------------------------------------------------------ pictures

// A w by h test card in 16 by 16 tiles at 16 bits per pixel, every colour
// exact at that depth: the picture the capture holds is the card itself.
Bytes CardPayload(int w, int h, std::uint8_t rows_below_screen = 0) {
  return fixtures::TestCardPayload(w, h, 16, 16, 16, rows_below_screen);
}

capture::Rgb24Image Card(int w, int h) { return fixtures::MakeTestCard(w, h, 16); }

capture::Rgb24Image TopRows(const capture::Rgb24Image& image, int rows) {
  capture::Rgb24Image cut = image;
  cut.height = rows;
  cut.pixels.resize(cut.RowBytes() * static_cast<std::size_t>(rows));
  return cut;
}

struct Bgr {
  std::uint8_t b, g, r;
};

void Paint(capture::Rgb24Image& image, int x, int y, Bgr c) {
  std::uint8_t* p = image.Row(y) + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// The picture with a one-pixel frame: around it (two pixels wider and
// higher), or painted over its outermost pixels.
capture::Rgb24Image Framed(const capture::Rgb24Image& image, Bgr c, bool inside) {
  capture::Rgb24Image out;
  const int grow = inside ? 0 : 2, shift = inside ? 0 : 1;
  out.width = image.width + grow;
  out.height = image.height + grow;
  out.pixels.assign(out.RowBytes() * static_cast<std::size_t>(out.height), 0);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.Row(y), image.RowBytes(), out.Row(y + shift) + 3 * shift);
  for (int x = 0; x < out.width; ++x) {
    Paint(out, x, 0, c);
    Paint(out, x, out.height - 1, c);
  }
  for (int y = 0; y < out.height; ++y) {
    Paint(out, 0, y, c);
    Paint(out, out.width - 1, y, c);
  }
  return out;
}

void Put(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 24-bit BMP: the two headers, then the rows bottom-up, each padded with
// zeros to a multiple of four bytes.
Bytes BmpOf(const capture::Rgb24Image& image) {
  const std::uint32_t row = (static_cast<std::uint32_t>(image.width) * 3 + 3) / 4 * 4;
  const std::uint32_t size = row * static_cast<std::uint32_t>(image.height);
  Bytes b = {'B', 'M'};
  Put(b, 54 + size, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, static_cast<std::uint32_t>(image.width), 4);
  Put(b, static_cast<std::uint32_t>(image.height), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  Put(b, 0, 4);
  Put(b, size, 4);
  for (int i = 0; i < 4; ++i) Put(b, 0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    b.insert(b.end(), image.Row(y), image.Row(y) + image.RowBytes());
    b.resize(b.size() + (row - image.RowBytes()), 0);
  }
  return b;
}

TEST(CliExpectations, TheTestWriterGivesTheKnownBytesOfATinyPicture) {
  // 1 by 2: a red pixel over a blue one; rows of 3 bytes padded to 4.
  capture::Rgb24Image tiny;
  tiny.width = 1;
  tiny.height = 2;
  tiny.pixels = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  const Bytes expected = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                  // file header
      40,  0,   0,  0, 1, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0,  0, 0, 0, 0,  // info header
      8,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  0, 0, 0, 0,
      0xFF, 0x00, 0x00, 0,                                              // bottom row: blue
      0x00, 0x00, 0xFF, 0,                                              // top row: red
  };
  EXPECT_EQ(BmpOf(tiny), expected);
}

// ------------------------------------------------------------ the command line

TEST(CliOptions, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--output"},
      {"--output", "x"},
      {"--frame", "around", "a.pdb"},
      {"--frame"},
      {"--frame-color", "12345", "a.pdb"},
      {"--frame-color", "GG0000", "a.pdb"},
      {"--frame-color", "1234567", "a.pdb"},
      {"--colour", "a.pdb"},
      {"--screen-only=yes", "a.pdb"},
      {"--version=2"},
      {"-x", "a.pdb"},
  };
  for (const auto& args : cases) {
    const CliResult r = RunCli(args);
    const std::string name = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_EQ(r.err.rfind("pelltrim-cli: ", 0), 0u) << name << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("\nusage: ") + cli::kUsageLine + "\n"), std::string::npos);
    EXPECT_EQ(r.out, "") << name;
  }
}

TEST(CliOptions, HelpAndVersionGoToStandardOutput) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(std::string("usage: ") + cli::kUsageLine + "\n", 0), 0u);
  for (const char* part : {"--version", "Exit status:", "  0 ", "  1 ", "  2 ", "128 + N"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_STREQ(cli::kUsageLine,
               "pelltrim-cli [--output DIR] [--frame outside|inside] [--frame-color RRGGBB] "
               "[--screen-only] [--delete-source] [--format bmp|png] FILE|FOLDER...");

  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(std::regex_match(version.out, std::regex("pelltrim-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

TEST(CliOptions, ParsesEveryOption) {
  const cli::ParseResult p =
      cli::ParseArgs({"--output", "D", "--frame", "inside", "--frame-color=00FF80", "--screen-only",
                      "--delete-source", "a.pdb", "--", "--odd.bsv"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.options.output_dir, "D");
  EXPECT_EQ(p.options.frame, cli::FrameMode::Inside);
  EXPECT_EQ(p.options.frame_color, 0x0080FF00u);
  EXPECT_TRUE(p.options.screen_only);
  EXPECT_TRUE(p.options.delete_source);
  EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.pdb", "--odd.bsv"}));
  EXPECT_TRUE(p.warnings.empty());
}

TEST(CliOptions, ColourIsStoredAs00BBGGRR) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"FF0000", true, 0x000000FF}, {"00ff00", true, 0x0000FF00}, {"0000FF", true, 0x00FF0000},
      {"123456", true, 0x00563412}, {"000000", true, 0},          {"", false, 0},
      {"12345", false, 0},          {"1234567", false, 0},        {"12345G", false, 0},
      {"#12345", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(cli::ParseColor(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// ------------------------------------------------------------ names

TEST(CliNames, ControlCharactersAreShownEscaped) {
  const struct {
    std::string raw, shown;
  } cases[] = {
      {"ZTK0001.PDB", "ZTK0001.PDB"},
      {"a\nb", "a\\nb"},
      {"a\tb", "a\\tb"},
      {"a\rb", "a\\x0Db"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {"del\x7f", "del\\x7F"},
      {"\x1f", "\\x1F"},
      {"caf\xc3\xa9 \x93\xfa", "caf\xc3\xa9 \x93\xfa"},  // bytes of characters pass
#ifdef _WIN32
      {"C:\\in\\A.PDB", "C:\\in\\A.PDB"},  // the separator
#else
      {"a\\nb", "a\\\\nb"},  // a backslash cannot forge an escape
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(cli::Shown(c.raw), c.shown) << c.shown;
}

TEST(CliNames, TheBmpNameComesFromTheTextAfterTheLastSeparator) {
  const std::string out = "out";
  const struct {
    const char* source;
    const char* bmp;
  } cases[] = {
      {"ZTK0001.PDB", "ZTK0001.BMP"},
      {"in/ZTK0001.pdb", "ZTK0001.BMP"},
      {"A.B.BSV", "A.B.BMP"},
      {"NOTE", "NOTE.BMP"},
      {"sub/dir/Z.PDB", "Z.BMP"},
#ifdef _WIN32
      {"ZTKa:1.PDB", "1.BMP"},
      {"C:\\Sync\\ZTK0001.PDB", "ZTK0001.BMP"},
      {"D:sub\\x/Y.bsv", "Y.BMP"},
      {"a/b\\c.pdb", "c.BMP"},
#else
      // Backslash and colon are ordinary characters of a POSIX name.
      {"ZTKa:1.PDB", "ZTKa:1.BMP"},
      {"in/C:\\Sync\\ZTK0001.PDB", "C:\\Sync\\ZTK0001.BMP"},
      {"x\\y.bsv", "x\\y.BMP"},
      {"in/dot.d/NOTE", "NOTE.BMP"},
#endif
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::TargetFor(out, c.source), sys::JoinPath(out, c.bmp)) << c.source;
  EXPECT_EQ(cli::TargetFor("", "in/A.PDB"), "A.BMP");
}

// ------------------------------------------------------------ runs

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
    in_ = dir_ / "in";
    out_ = dir_ / "out";
  }
  std::string In(const std::string& name) const { return sys::JoinPath(in_, name); }
  std::string Out(const std::string& name) const { return sys::JoinPath(out_, name); }
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = In(name);
    EXPECT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
    return path;
  }

  ScratchFolder dir_;
  std::string in_, out_;
};

std::string Line(const std::string& path, const std::string& text) {
  return "pelltrim-cli: " + cli::Shown(path) + ": " + text + "\n";
}

TEST_F(CliRun, EachInputGetsItsLineAndTheRunItsStatus) {
  const Bytes card = CardPayload(16, 16);
  // Tile data cut short: the last tile's rows end early.
  Bytes damaged = CardPayload(16, 32);
  damaged.resize(damaged.size() - 40);
  std::filesystem::create_directory(In("empty"));
  std::filesystem::create_directory(In("others"));
  Write("others/ZTK0009.TXT", card);
  Write("others/NOTE.PDB", fixtures::WrapPdb(card));
  // Entries of the right names whose content is no capture's.
  std::filesystem::create_directory(In("fakes"));
  Write("fakes/ZTK0001.PDB", fixtures::WrapBsv(card));
  Write("fakes/ZTK0002.BSV", fixtures::WrapPdb(card));

  struct Case {
    const char* name;
    std::function<std::string()> input;  // makes the input, gives its path
    std::string (*text)(const std::string& path);
    const char* out;
    int code;
  };
  const Case cases[] = {
      {"a capture", [&] { return Write("A.PDB", fixtures::WrapPdb(card)); },
       [](const std::string&) { return std::string(); }, "1 converted, 0 failed\n", 0},
      {"a missing file", [&] { return In("nosuch.png"); },
       [](const std::string& p) { return Line(p, NoSuchFile()); }, "0 converted, 1 failed\n", 1},
      {"a missing capture", [&] { return In("nosuch.pdb"); },
       [](const std::string& p) { return Line(p, NoSuchFile()); }, "0 converted, 1 failed\n", 1},
      {"a missing folder", [&] { return In("nosuchdir") + "/"; },
       [](const std::string& p) { return Line(p, NoSuchFile()); }, "0 converted, 1 failed\n", 1},
      {"another extension", [&] { return Write("notes.txt", card); },
       [](const std::string& p) { return Line(p, cli::kWrongExtension); },
       "0 converted, 1 failed\n", 1},
      {"a PDB that is none", [&] { return Write("fake.pdb", {'n', 'o', 't', ' ', 'o', 'n', 'e'}); },
       [](const std::string& p) { return Line(p, cli::kNotAPdbCapture); },
       "0 converted, 1 failed\n", 1},
      {"a BSV that is none", [&] { return Write("fake.bsv", {'B', 'X', 0, 0}); },
       [](const std::string& p) { return Line(p, cli::kNotABsvCapture); },
       "0 converted, 1 failed\n", 1},
      {"a damaged capture", [&] { return Write("damaged.bsv", damaged); },
       [](const std::string& p) {
         return Line(p, capture::ErrorText(capture::CaptureError::PayloadTruncated));
       },
       "0 converted, 1 failed\n", 1},
      {"an empty folder", [&] { return In("empty"); },
       [](const std::string& p) { return Line(p, std::string("warning: ") + cli::kNoCaptureInFolder); },
       "0 converted, 0 failed\n", 0},
      {"a folder of other files", [&] { return In("others"); },
       [](const std::string& p) { return Line(p, std::string("warning: ") + cli::kNoCaptureInFolder); },
       "0 converted, 0 failed\n", 0},
      {"a folder of captures in name only", [&] { return In("fakes"); },
       [](const std::string& p) { return Line(p, std::string("warning: ") + cli::kNoCaptureInFolder); },
       "0 converted, 0 failed\n", 0},
  };
  for (const Case& c : cases) {
    const std::string input = c.input();
    const CliResult r = RunCli({"--output", out_, input});
    EXPECT_EQ(r.err, c.text(input)) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
  }
  EXPECT_EQ(OutNames(), std::vector<std::string>{"A.BMP"});
  EXPECT_EQ(ReadAll(Out("A.BMP")), BmpOf(Card(16, 16)));
}

TEST_F(CliRun, FailuresAndSuccessesMixInOneRunInTheirOrder) {
  const Bytes card = CardPayload(16, 16);
  const std::string good = Write("good.pdb", fixtures::WrapPdb(card));
  const std::string txt = Write("notes.txt", {'x'});
  const std::string missing = In("missing.bsv");
  const std::string good2 = Write("good2.bsv", fixtures::WrapBsv(card));
  const CliResult r = RunCli({"--output", out_, good, txt, missing, good2});
  EXPECT_EQ(r.err, Line(txt, cli::kWrongExtension) + Line(missing, NoSuchFile()));
  EXPECT_EQ(r.out, "2 converted, 2 failed\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(CliRun, FrameColourWithoutFrameIsAWarning) {
  const std::string src = Write("A.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const CliResult r = RunCli({"--output", out_, "--frame-color", "FF0000", src});
  EXPECT_EQ(r.err, "pelltrim-cli: warning: --frame-color has no effect without --frame\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadAll(Out("A.BMP")), BmpOf(Card(16, 16)));
}

TEST_F(CliRun, AnUnusableOutputFolderStopsTheRunBeforeAnyWork) {
  const std::string src = Write("A.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const std::string file = Write("plain.txt", {'x'});
  const std::string missing = sys::JoinPath(out_, "nope");
  // A folder that refuses new files is refused the same way; the tests run
  // as root, so cli_status_test.cpp makes one for real (an unprivileged
  // user, a read-only file system).
  struct Case {
    const char* name;
    std::string folder;
    std::string reason;
  } cases[] = {
      {"missing", missing, NoSuchFile()},
      {"a file", file, "not a folder"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli({"--output", c.folder, src, src, src});
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // One line, naming the folder, whatever the number of inputs.
    EXPECT_EQ(r.err, Line(c.folder, c.reason)) << c.name;
    EXPECT_TRUE(Exists(src));
  }
  EXPECT_TRUE(OutNames().empty());
}

TEST_F(CliRun, NamesWithControlCharactersCannotForgeALine) {
#ifdef _WIN32
  // Windows names hold no control characters: a missing one still shows.
  const std::string forged = In("x\n1 converted, 0 failed");
  const CliResult r = RunCli({"--output", out_, forged}, true);
  EXPECT_EQ(r.err.rfind("pelltrim-cli: " + cli::Shown(forged) + ": ", 0), 0u) << r.err;
#else
  Bytes damaged = CardPayload(16, 32);
  damaged.resize(damaged.size() - 40);
  const std::string forged = Write("ZTK\n0 converted, 0 failed\t.BSV", damaged);
  const std::string good = Write("ZTK\x1b[2K.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const CliResult r = RunCli({"--output", out_, forged, good}, true);
  EXPECT_NE(r.err.find("ZTK\\n0 converted, 0 failed\\t.BSV: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[2/2] " + In("ZTK\\x1B[2K.PDB")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_TRUE(Exists(Out("ZTK\x1b[2K.BMP")));
#endif
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(CliRun, TwoCapturesOfOneNameWarnAndTheLaterWins) {
  std::filesystem::create_directory(In("A"));
  std::filesystem::create_directory(In("B"));
  const std::string a = Write("A/X.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const std::string b = Write("B/X.BSV", fixtures::WrapBsv(CardPayload(32, 32)));
  const CliResult r = RunCli({"--output", out_, a, b});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "2 converted, 0 failed\n");
  EXPECT_EQ(r.err, Line(b, "warning: its BMP " + cli::Shown(Out("X.BMP")) +
                               " replaces the one made from " + cli::Shown(a) + " in this run"));
  EXPECT_EQ(ReadAll(Out("X.BMP")), BmpOf(Card(32, 32)));
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(Exists(b));
}

TEST_F(CliRun, FolderGivesItsPdbCapturesThenItsBsvCaptures) {
  const Bytes payload = CardPayload(16, 16);
  Write("ZTK0002.BSV", fixtures::WrapBsv(payload));
  Write("ZTK0001.PDB", fixtures::WrapPdb(payload));
  Write("ztk0004.pdb", fixtures::WrapPdb(payload));
  Write("OTHER.PDB", fixtures::WrapPdb(payload));
  Write("ZTK0005.PDB", {'n', 'o', 't', 'e', 's'});     // not a capture: passed over
  std::filesystem::create_directory(In("ZTK0006.PDB"));  // a folder: skipped
#ifdef _WIN32
  Write("ZTK0003.PDB", fixtures::WrapPdb(payload));
  ASSERT_TRUE(SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
  Write(".ZTK0003.PDB", fixtures::WrapPdb(payload));  // hidden
#endif

  // The listing names the PDB entries, then the BSV ones; their content is
  // tested when each is opened for converting, so ZTK0005.PDB is among them.
  std::vector<cli::WorkItem> items = cli::CollectInputs({in_});
  ASSERT_EQ(items.size(), 5u);
  std::sort(items.begin(), items.begin() + 3,
            [](const cli::WorkItem& x, const cli::WorkItem& y) { return x.path < y.path; });
  EXPECT_EQ(items[0].path, In("ZTK0001.PDB"));
  EXPECT_EQ(items[1].path, In("ZTK0005.PDB"));
  EXPECT_EQ(items[2].path, In("ztk0004.pdb"));
  EXPECT_EQ(items[3].path, In("ZTK0002.BSV"));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].kind, cli::WorkItem::Kind::Found);
    EXPECT_EQ(items[i].bsv, i == 3);
  }
  EXPECT_EQ(items[4].kind, cli::WorkItem::Kind::FolderEnd);
  EXPECT_EQ(items[4].path, in_);

  const CliResult r = RunCli({"--output", out_, in_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "3 converted, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0002.BMP", "ztk0004.BMP"}));
  EXPECT_EQ(ReadAll(Out("ZTK0002.BMP")), BmpOf(Card(16, 16)));
#ifdef _WIN32
  SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST_F(CliRun, DefaultOutputIsTheCurrentFolder) {
  const std::string src = Write("A.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(out_);
  const CliResult r = RunCli({src});
  std::filesystem::current_path(before);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OutNames(), std::vector<std::string>{"A.BMP"});
}

TEST_F(CliRun, ScreenOnlyFrameAndColourGiveTheHandBuiltPictures) {
  // 32 by 48 with 16 rows below the screen.
  const std::string src = Write("ZTK0001.BSV", fixtures::WrapBsv(CardPayload(32, 48, 16)));
  const capture::Rgb24Image whole = Card(32, 48), screen = TopRows(whole, 32);
  const Bgr red{0x00, 0x00, 0xFF}, blue{0xFF, 0x00, 0x00};
  const struct {
    std::vector<std::string> options;
    capture::Rgb24Image expected;
  } cases[] = {
      {{}, whole},
      {{"--screen-only"}, screen},
      {{"--frame", "outside"}, Framed(whole, {0, 0, 0}, false)},
      {{"--screen-only", "--frame", "outside", "--frame-color", "FF0000"}, Framed(screen, red, false)},
      {{"--screen-only", "--frame=inside", "--frame-color=0000ff"}, Framed(screen, blue, true)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--output", out_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(src);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), BmpOf(c.expected)) << args[2];
  }
}

TEST_F(CliRun, DeleteSourceRemovesTheCaptureOnceItsBmpIsThere) {
  const std::string src = Write("ZTK0001.PDB", fixtures::WrapPdb(CardPayload(32, 16), 2));
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Exists(src));
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), BmpOf(Card(32, 16)));
}

TEST_F(CliRun, OutputSideFailuresNameTheBmp) {
  // With deletion on, a different BMP of that name is never replaced.
  const std::string src = Write("X.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  ASSERT_TRUE(fixtures::WriteBytes(Out("X.BMP"), Bytes{'o', 'l', 'd'}));
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "0 converted, 1 failed\n");
  EXPECT_EQ(r.err.rfind("pelltrim-cli: " + cli::Shown(Out("X.BMP")) + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("(capture " + cli::Shown(src) + ", kept)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(src));
  EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(CliRun, ASourceKeptAfterASaveIsAWarning) {
  // Every row lies below the screen: the BMP holds none of the picture.
  const std::string src = Write("E.BSV", fixtures::WrapBsv(CardPayload(16, 16, 16)));
  const CliResult r = RunCli({"--output", out_, "--screen-only", "--delete-source", src});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "1 converted, 0 failed\n");
  EXPECT_EQ(r.err.rfind("pelltrim-cli: " + cli::Shown(src) + ": warning: source kept", 0), 0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(Exists(src));
}

TEST_F(CliRun, HeldFilesFailAndLoseNothing) {
#ifdef _WIN32
  const Bytes capture = fixtures::WrapPdb(CardPayload(16, 16));
  const std::string src = Write("X.PDB", capture);
  {
    // A source held open elsewhere cannot be read.
    scratch::HeldFile held(src);
    if (held.missing()) GTEST_SKIP() << "hold_file.exe is not built beside core_tests";
    ASSERT_EQ(held.error(), "");
    const CliResult r = RunCli({"--output", out_, "--delete-source", src});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("pelltrim-cli: " + src + ": ", 0), 0u) << r.err;
  }
  ASSERT_TRUE(fixtures::WriteBytes(Out("X.BMP"), Bytes{'o', 'l', 'd'}));
  {
    // A target held open elsewhere is not replaced; the line names it.
    scratch::HeldFile held(Out("X.BMP"));
    ASSERT_EQ(held.error(), "");
    const CliResult r = RunCli({"--output", out_, src});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("pelltrim-cli: " + Out("X.BMP") + ": cannot move the BMP into place: ", 0),
              0u)
        << r.err;
  }
  EXPECT_EQ(ReadAll(src), capture);
  EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(OutNames(), std::vector<std::string>{"X.BMP"});
#else
  GTEST_SKIP() << "POSIX has no mandatory locking: held files are tested under Wine";
#endif
}

TEST_F(CliRun, ProgressLineOnlyOnATerminalBatch) {
  const Bytes capture = fixtures::WrapPdb(CardPayload(16, 16));
  const std::string a = Write("A.PDB", capture), b = Write("B.PDB", capture);
  const CliResult quiet = RunCli({"--output", out_, a, b}, false);
  EXPECT_EQ(quiet.err, "");
  const CliResult shown = RunCli({"--output", out_, a, b}, true);
  EXPECT_NE(shown.err.find("[2/2]"), std::string::npos);
  EXPECT_EQ(shown.err.back(), '\r');  // the line is cleared at the end
  const CliResult single = RunCli({"--output", out_, a}, true);
  EXPECT_EQ(single.err, "");
}

TEST_F(CliRun, AStopBeforeTheFirstFileConvertsNothingAndNamesTheSignal) {
  const std::string src = Write("A.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const std::atomic<int> stop{15};
  const CliResult r = RunCli({"--output", out_, src, src}, false, &stop);
  EXPECT_EQ(r.code, 143);
  EXPECT_EQ(r.out, "0 converted, 0 failed\n");
  EXPECT_NE(r.err.find("stopped by signal 15"), std::string::npos) << r.err;
  EXPECT_TRUE(OutNames().empty());
}

}  // namespace
