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
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_date.h"
#include "capture/capture_error.h"
#include "capture/capture_file.h"
#include "convert/save_engine.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/run.h"
#include "tests/core/time_zone.h"
#include "cli/shown.h"
#include "cli/target.h"
#include "fixtures/capture_builder.h"
#include "tests/core/cli_support.h"
#include "sys/file_io.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

using clitest::CliResult;
using clitest::Line;
using clitest::PdbDated;
using clitest::RunCli;
using clitest::TimeZone;

// The system's words for a path that names nothing, the same on Windows.
std::string NoSuchFile() { return "No such file or directory"; }

// ------------------------------------------------------------ pictures

// A w by h test card in 16 by 16 tiles at 16 bits per pixel, every colour
// exact at that depth: the picture the capture holds is the card itself.
Bytes CardPayload(int w, int h, std::uint8_t rows_below_screen = 0) {
  // The rows below the screen are part of h, not added to it: CardPayload(32, 48, 16) is a card of
  // 48 rows whose screen is the upper 32, and CardPayload(16, 16, 16) leaves no screen row at all.
  // With the default of 0 the whole card is screen.
  return fixtures::TestCardPayload(w, h, 16, 16, 16, rows_below_screen);
}

// Partner of CardPayload: for the same w and h it gives the pixels a conversion has to reproduce,
// so a test compares a written file with BmpOf(Card(w, h)). The depth of 16 has to match the
// payload's, since the card's colours depend on it.
capture::Rgb24Image Card(int w, int h) { return fixtures::MakeTestCard(w, h, 16); }

// Row 0 is the top of the picture, so cutting the tail of pixels drops the lowest rows. rows must
// not exceed image.height: resize would then append zero bytes, and the result would gain black
// rows instead of losing some.
capture::Rgb24Image TopRows(const capture::Rgb24Image& image, int rows) {
  capture::Rgb24Image cut = image;
  cut.height = rows;
  cut.pixels.resize(cut.RowBytes() * static_cast<std::size_t>(rows));
  return cut;
}

// A colour in the order its bytes lie in a pixel. Despite its name, Rgb24Image holds blue first:
// red is 00 00 FF here and in the tiny picture that checks the BMP writer.
struct Bgr {
  std::uint8_t b, g, r;
};

// Overwrites one pixel of three bytes. There is no range check, so x has to be in 0 to width - 1
// and y in 0 to height - 1; Framed keeps to that by looping over its own picture's size.
void Paint(capture::Rgb24Image& image, int x, int y, Bgr c) {
  std::uint8_t* p = image.Row(y) + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// The picture with a one-pixel frame: around it (two pixels wider and
// higher), or painted over its outermost pixels.
capture::Rgb24Image Framed(const capture::Rgb24Image& image, Bgr c, bool inside) {
  // Builds a new picture and leaves the argument as it was. Outside, a 32 by 32 picture becomes 34
  // by 34 and its pixel (0, 0) lands on (1, 1). Inside, the size stays 32 by 32, the copy is not
  // shifted, and the frame covers the outermost pixels.
  capture::Rgb24Image out;
  const int grow = inside ? 0 : 2, shift = inside ? 0 : 1;
  out.width = image.width + grow;
  out.height = image.height + grow;
  // Width and height have to be set before this line, because the buffer's size is worked out from
  // them, and the buffer has to exist before the loops below write through Row().
  out.pixels.assign(out.RowBytes() * static_cast<std::size_t>(out.height), 0);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.Row(y), image.RowBytes(), out.Row(y + shift) + 3 * shift);
  // The frame is painted after the copy; in the other order an inside frame would be overwritten
  // by the picture's own edge. The corners are painted by both loops, with the same colour.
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

// Appends the n low bytes of v, lowest first, as BMP headers store their numbers: Put(b, 62, 4)
// adds 62, 0, 0, 0. n may be at most 4, the width of v.
void Put(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 24-bit BMP: the two headers, then the rows bottom-up, each padded with
// zeros to a multiple of four bytes.
Bytes BmpOf(const capture::Rgb24Image& image) {
  // Rounds the row up to a multiple of four. A width of 1 gives (3 + 3) / 4 * 4 = 4, one byte of
  // padding; a width of 16 gives 51 / 4 * 4 = 48, none.
  const std::uint32_t row = (static_cast<std::uint32_t>(image.width) * 3 + 3) / 4 * 4;
  const std::uint32_t size = row * static_cast<std::uint32_t>(image.height);
  Bytes b = {'B', 'M'};
  // The file size counts the headers too: 14 bytes of file header and 40 of info header make the
  // 54 that is also the offset of the pixels two fields further on. For the 1 by 2 picture the sum
  // is 54 + 8 = 62.
  Put(b, 54 + size, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, static_cast<std::uint32_t>(image.width), 4);
  // A positive height tells a BMP reader that the rows are stored bottom-up, which is why the loop
  // below starts with the last row.
  Put(b, static_cast<std::uint32_t>(image.height), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  Put(b, 0, 4);
  Put(b, size, 4);
  // The four fields left at zero are the two resolutions and the two palette counts. A file
  // written by the program has to carry zeros there as well, because the tests compare whole files
  // byte for byte.
  for (int i = 0; i < 4; ++i) Put(b, 0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    b.insert(b.end(), image.Row(y), image.Row(y) + image.RowBytes());
    // row - RowBytes() is 0 to 3 bytes, zero-filled. The zeros matter for the same byte
    // comparison: padding with other content would show as a difference.
    b.resize(b.size() + (row - image.RowBytes()), 0);
  }
  return b;
}

// Checks BmpOf itself against bytes written out by hand. The other tests take its result as the
// expected file, so an error in it would otherwise look like an error of the program, or hide one.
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
  // Besides unknown options and missing values, these hold some near misses: a switch given a
  // value (--screen-only=yes, --version=2), short options run together (-hV), an equals sign after
  // a short option (-o=D), and a capital -O. The pair --skip-existing and --delete-source is
  // listed in both orders, since the refusal must not depend on which comes first.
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
      {"-o"},
      {"-o=D", "a.pdb"},
      {"-hV"},
      {"-O", "D", "a.pdb"},
      {"--frame-color", "#12345", "a.pdb"},
      {"--skip-existing", "--delete-source", "a.pdb"},
      {"--delete-source", "a.pdb", "--skip-existing"},
  };
  for (const auto& args : cases) {
    const CliResult r = RunCli(args);
    const std::string name = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.code, 2) << name;
    // rfind with position 0 tests for a prefix: it can match at the start of the text and nowhere
    // else. The same form is used for prefixes throughout the tests.
    EXPECT_EQ(r.err.rfind("pelltrim-cli: ", 0), 0u) << name << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("\nusage: ") + cli::kUsageLine + "\n"), std::string::npos);
    EXPECT_EQ(r.out, "") << name;
  }
}

// Help and version are results the user asked for, so they go to standard output with status 0 and
// leave standard error empty. The usage errors above are the reverse: status 2, text on standard
// error, nothing on standard output.
TEST(CliOptions, HelpAndVersionGoToStandardOutput) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(std::string("usage: ") + cli::kUsageLine + "\n", 0), 0u);
  for (const char* part : {"-o, --output DIR", "-h, --help", "-V, --version", "--skip-existing",
                           "--keep-date", "M skipped", "Exit status:", "  0 ", "  1 ", "  2 ",
                           "128 + N"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // The usage line is spelled out in full, so adding, renaming or reordering an option has to be
  // repeated here. The other checks use kUsageLine itself and would follow such a change without
  // noticing it.
  EXPECT_STREQ(cli::kUsageLine,
               "pelltrim-cli [-o DIR] [-r] [--name PATTERN] [--collision suffix|replace|fail] "
               "[--frame outside|inside] [--frame-color RRGGBB] [--screen-only] [--scale N] "
               "[--delete-source | --skip-existing] [--keep-date] [-f bmp|png] "
               "[--png-effort default|max] [-j N] FILE|FOLDER...");
  EXPECT_EQ(RunCli({"-h"}).out, help.out);

  for (const char* spelling : {"--version", "-V"}) {
    const CliResult version = RunCli({spelling});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.err, "");
    // regex_match has to cover the whole text, so this also checks that there is one line, ended
    // by a newline, with nothing before or after it.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("pelltrim-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
  }
}

// The forms people type: each line is one command line and what it sets.
TEST(CliOptions, EveryArgumentFormSetsItsOption) {
  struct Case {
    std::vector<std::string> args;
    std::string output_dir;
    std::uint32_t colour;
    bool skip_existing, keep_date, help, version;
  } cases[] = {
      {{"-o", "D", "a.pdb"}, "D", 0, false, false, false, false},
      {{"--output", "D", "a.pdb"}, "D", 0, false, false, false, false},
      {{"--output=D", "a.pdb"}, "D", 0, false, false, false, false},
      {{"--output=", "a.pdb"}, "", 0, false, false, false, false},
      {{"-o", "-x", "a.pdb"}, "-x", 0, false, false, false, false},  // a value may start with -
      {{"a.pdb", "-o", "D"}, "D", 0, false, false, false, false},     // options after inputs
      {{"--frame", "outside", "--frame-color", "#ff0000", "a.pdb"}, "", 0x0000FF, false, false, false, false},
      {{"--frame=inside", "--frame-color=#00FF80", "a.pdb"}, "", 0x80FF00, false, false, false, false},
      {{"--frame", "inside", "--frame-color", "0000ff", "a.pdb"}, "", 0xFF0000, false, false, false, false},
      {{"--skip-existing", "a.pdb"}, "", 0, true, false, false, false},
      {{"--keep-date", "--skip-existing", "a.pdb"}, "", 0, true, true, false, false},
      {{"-h"}, "", 0, false, false, true, false},
      {{"-V"}, "", 0, false, false, false, true},
      {{"--help", "--delete-source", "--skip-existing"}, "", 0, true, false, true, false},
  };
  // ParseArgs is called directly, so no file or folder named here has to exist. The last case
  // shows that --help lifts two refusals: the pair --delete-source and --skip-existing is accepted
  // beside it, and no input is needed.
  for (const Case& c : cases) {
    const cli::ParseResult p = cli::ParseArgs(c.args);
    const std::string name = c.args.front() + " " + c.args.back();
    ASSERT_TRUE(p.ok()) << name << ": " << p.error;
    EXPECT_EQ(p.options.output_dir, c.output_dir) << name;
    EXPECT_EQ(p.options.frame_color, c.colour) << name;
    EXPECT_EQ(p.options.skip_existing, c.skip_existing) << name;
    EXPECT_EQ(p.options.keep_date, c.keep_date) << name;
    EXPECT_EQ(p.options.help, c.help) << name;
    EXPECT_EQ(p.options.version, c.version) << name;
    EXPECT_TRUE(p.warnings.empty()) << name;
  }
  // The refusal of the pair names both options.
  EXPECT_EQ(cli::ParseArgs({"--skip-existing", "--delete-source", "a.pdb"}).error,
            "--skip-existing cannot be used with --delete-source");
}

// The double dash ends the options: --odd.bsv after it is taken as an input, though it would
// otherwise be an unknown option. Inputs keep the order in which they were typed.
TEST(CliOptions, ParsesEveryOption) {
  const cli::ParseResult p =
      cli::ParseArgs({"--output", "D", "--frame", "inside", "--frame-color=00FF80", "--screen-only",
                      "--delete-source", "a.pdb", "--", "--odd.bsv"});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.options.output_dir, "D");
  EXPECT_EQ(p.options.frame, convert::Frame::Inside);
  // The text 00FF80 is red 00, green FF, blue 80. Stored with blue highest and red lowest this
  // becomes 0x0080FF00.
  EXPECT_EQ(p.options.frame_color, 0x0080FF00u);
  EXPECT_TRUE(p.options.screen_only);
  EXPECT_TRUE(p.options.delete_source);
  EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.pdb", "--odd.bsv"}));
  EXPECT_TRUE(p.warnings.empty());
}

// The stored value is the typed one with its red and blue bytes exchanged: 123456 becomes
// 0x00563412. One leading # is allowed and does not count among the six digits, so #12345 is too
// short and #1234567 too long.
TEST(CliOptions, ColourIsStoredAs00BBGGRR) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"FF0000", true, 0x000000FF}, {"00ff00", true, 0x0000FF00}, {"0000FF", true, 0x00FF0000},
      {"123456", true, 0x00563412}, {"000000", true, 0},          {"", false, 0},
      {"12345", false, 0},          {"1234567", false, 0},        {"12345G", false, 0},
      {"#12345", false, 0},         {"#FF8000", true, 0x000080FF}, {"#ff8000", true, 0x000080FF},
      {"#", false, 0},              {"##FF800", false, 0},         {"FF8000#", false, 0},
      {"#1234567", false, 0},       {" FF8000", false, 0},
  };
  for (const Case& c : cases) {
    // The start value is none of the expected ones, so a parser that reports success without
    // storing anything is caught, even for 000000, whose right value is 0. What v holds after a
    // refusal is not checked.
    std::uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(cli::ParseColor(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The words of a text, small letters and digits only: formatting (roff's
// fonts and breaks, the help text's columns) falls away.
std::string Words(const std::string& text) {
  // Any run of other characters becomes one space, and none is put in front of the first word. So
  // --keep-date in the help and \-\-keep\-date in the manual page both come out as "keep date".
  // Bytes outside ASCII count as separators.
  std::string words;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      // roff escapes: \fB \fI \fR (fonts), \- (a hyphen), \e, \~, \(dq
      const char n = text[i + 1];
      // Moves i to the last character of the escape; the loop's own ++i then steps past it. \fB is
      // three characters long, so 2 is added; \(dq is four, so 3; \- is two, so 1. An escape cut
      // off by the end of the text moves i beyond the size, which ends the loop.
      i += n == 'f' ? 2 : n == '(' ? 3 : 1;
      // A change of font may stand inside or against a word and leaves no gap, whereas other
      // escapes stand for a character and separate words like any punctuation.
      if (n != 'f' && !words.empty() && words.back() != ' ') words += ' ';
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (word) words += c;
    else if (!words.empty() && words.back() != ' ') words += ' ';
  }
  return words;
}

// Both texts are reduced with Words and the help's phrases are then searched for in the page. The
// page may therefore break its lines and set its fonts as it likes, but its wording has to follow
// the help's, in the same order.
TEST(CliOptions, TheManualPageSaysWhatTheHelpSays) {
  std::ifstream in(PELLTRIM_MAN_PAGE);
  ASSERT_TRUE(in) << PELLTRIM_MAN_PAGE;
  std::string page;
  for (std::string line; std::getline(in, line);) {
    // Requests: their arguments are text; the requests' own names are not.
    if (!line.empty() && line[0] == '.') {
      // Drops the request's name up to the first space: ".B text" leaves "text". A request without
      // arguments leaves an empty line, which after the joining below is no more than a gap
      // between words.
      const std::size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
    }
    page += line + "\n";
  }
  const std::string page_words = Words(page);
  const std::string help = RunCli({"--help"}).out;
  // Each option's description, its continuation lines joined.
  std::vector<std::string> descriptions;
  // Reads the layout of the help: an option's line starts with two spaces and a dash, its
  // description starts at column 24, and a continuation line has 24 spaces in front. A line of 24
  // characters or fewer gives no description, and a continuation before the first option is
  // ignored.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 24 && line.rfind("  -", 0) == 0) descriptions.push_back(line.substr(24));
    else if (line.size() > 24 && line.rfind(std::string(24, ' '), 0) == 0 && !descriptions.empty())
      descriptions.back() += " " + line.substr(24);
  }
  // The exact count keeps the loop below from passing with little or nothing to check, as it would
  // if the help's columns moved and the lines above no longer matched. An option added to the help
  // has to raise it.
  ASSERT_EQ(descriptions.size(), 19u);
  for (const std::string& d : descriptions)
    EXPECT_NE(page_words.find(Words(d)), std::string::npos) << d;
  // The prose around them, and every exit status.
  for (const char* part : {"A FOLDER contributes its ZTK*.PDB captures, then",
                           "its other .PDB and .BSV files are", "passed over with one warning",
                           "(name such a file to convert it)",
                           "without the skipped part when nothing was skipped",
                           "stopped by signal N (130 for Ctrl+C); no temporary file is left",
                           "a usage error, or an output folder that cannot take the BMP files",
                           "some files failed, or nothing to convert",
                           "every file was converted (or skipped)",
                           "a progress line \"[n/N] PATH\" shows the file being converted",
                           "it never appears in a file or a pipe", "-oDIR, --output DIR, --output=DIR",
                           "pelltrim-cli -r -f png --name '{date}_{time}' -o pictures Backups"}) {
    EXPECT_NE(Words(help).find(Words(part)), std::string::npos) << part;
    EXPECT_NE(page_words.find(Words(part)), std::string::npos) << part;
  }
  for (const char* option : {"-o", "--output", "--frame", "--frame-color", "--screen-only",
                             "--delete-source", "--skip-existing", "--keep-date", "-f", "--format",
                             "-h", "--help", "-V", "--version", "-r", "--recursive", "--name",
                             "--collision", "--scale", "--png-effort"}) {
    // Searches the page itself and not its words, because Words drops the hyphens. In roff a
    // hyphen of an option is written \-, so --keep-date is looked for as \-\-keep\-date.
    const std::string roff = std::regex_replace(std::string(option), std::regex("-"), "\\-");
    EXPECT_NE(page.find(roff), std::string::npos) << option;
  }
}

// ------------------------------------------------------------ names

TEST(CliNames, ControlCharactersAreShownEscaped) {
  // Newline and tab get their letter forms, the other control characters \x and two capital hex
  // digits, and 0x7F is treated as one of them. The NUL case passes its length of 3, since the
  // string would otherwise end at the NUL. Bytes from 0x80 up stay as they are, whether or not
  // they form valid UTF-8.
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

// The last extension of the name is replaced, so A.B.BSV gives A.B.BMP, and a name without one
// gets .BMP added. A dot in a folder's name is no extension: in/dot.d/NOTE gives NOTE.BMP. What
// counts as a separator depends on the platform, hence the two sets of cases.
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
    EXPECT_EQ(convert::TargetPath(out, c.source), sys::JoinPath(out, c.bmp)) << c.source;
  // With no output folder the result is a bare name, which the system resolves against the current
  // folder, not the capture's. The test DefaultOutputIsTheCurrentFolder shows the same in a whole
  // run.
  EXPECT_EQ(convert::TargetPath("", "in/A.PDB"), "A.BMP");
}

// ------------------------------------------------------------ runs

class CliRun : public ::testing::Test {
 protected:
  // The captures and the results get a folder of their own, so that a listing of out_ holds
  // nothing but what a run or the test itself put there. out_ has to be made here because the
  // program refuses an output folder that is missing.
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
    in_ = dir_ / "in";
    out_ = dir_ / "out";
  }
  std::string In(const std::string& name) const { return sys::JoinPath(in_, name); }
  std::string Out(const std::string& name) const { return sys::JoinPath(out_, name); }
  // Sorted, because a directory iterator gives its entries in no defined order. The order is by
  // bytes, so capitals come before small letters. Since every entry is listed, comparing the
  // result with the expected names also shows a temporary file that was left behind.
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // name may contain a subfolder, as in A/X.PDB; the tests create that folder first. A failed
  // write is reported with EXPECT, since ASSERT returns without a value and cannot be used in a
  // function that returns one. The path comes back ready to be passed as an argument.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = In(name);
    EXPECT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
    return path;
  }

  ScratchFolder dir_;
  std::string in_, out_;
};

// Printed after the folder's own warning when the inputs held nothing to convert. Such a run ends
// with status 1 although its count line says 0 failed.
const std::string kNothing = "pelltrim-cli: nothing to convert\n";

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
    // A plain function pointer, so the lambdas given for it capture nothing and build their text
    // from the path alone. input is a std::function because its lambdas do capture: they refer to
    // card, damaged and the fixture.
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
       [](const std::string& p) {
         return Line(p, "not a capture file (its content is not that of a .PDB capture)");
       },
       "0 converted, 1 failed\n", 1},
      {"a BSV that is none", [&] { return Write("fake.bsv", {'B', 'X', 0, 0}); },
       [](const std::string& p) {
         return Line(p, "not a capture file (its content is not that of a .BSV capture)");
       },
       "0 converted, 1 failed\n", 1},
      {"a damaged capture", [&] { return Write("damaged.bsv", damaged); },
       [](const std::string& p) {
         return Line(p, capture::ErrorText(capture::CaptureError::PayloadTruncated));
       },
       "0 converted, 1 failed\n", 1},
      // A folder that yields nothing says so in one line, and a run that
      // converts nothing fails.
      {"an empty folder", [&] { return In("empty"); },
       [](const std::string& p) {
         return Line(p, std::string("warning: ") + cli::kNoCaptureInFolder) + kNothing;
       },
       "0 converted, 0 failed\n", 1},
      {"a folder of other files", [&] { return In("others"); },
       [](const std::string& p) {
         return Line(p, "warning: no capture here: " + cli::PassedOverText(1)) + kNothing;
       },
       "0 converted, 0 failed\n", 1},
      {"a folder of captures in name only", [&] { return In("fakes"); },
       [](const std::string& p) {
         return Line(p, std::string("warning: ") + cli::kNoCaptureInFolder) + kNothing;
       },
       "0 converted, 0 failed\n", 1},
  };
  // input() is called here and not when the table is built, so each file is written just before
  // its own run. The expected text is made from the path it returned.
  for (const Case& c : cases) {
    const std::string input = c.input();
    const CliResult r = RunCli({"--output", out_, input});
    EXPECT_EQ(r.err, c.text(input)) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
  }
  // All cases write to the same folder, so this one listing shows that the inputs which failed or
  // were passed over left no file behind, not even an incomplete one.
  EXPECT_EQ(OutNames(), std::vector<std::string>{"A.BMP"});
  EXPECT_EQ(ReadAll(Out("A.BMP")), BmpOf(Card(16, 16)));
}

// Without -j or PELLTRIM_JOBS a run shares its pictures out to what the
// platform can keep busy: one thread per core, and one for a 32-bit Windows
// program under Wine, whose emulation a second thread would crash (the
// 32-bit tree runs this in exactly that process).
TEST_F(CliRun, AFolderConvertsWithTheDefaultThreads) {
#ifndef _WIN32
  if (std::getenv("PELLTRIM_ONE_THREAD"))
    GTEST_SKIP() << "threads crash this process under qemu-i386; the native trees run it";
#endif
  // The value is copied into a string before the variable is changed, because the pointer from
  // getenv need not stay valid after that. An empty optional records that the variable was not
  // set.
  std::optional<std::string> jobs;
  if (const char* set = std::getenv("PELLTRIM_JOBS")) jobs = set;
#ifdef _WIN32
  // In the Windows runtime an empty value removes the variable, so this is the counterpart of
  // unsetenv, and the same call further down either restores the old value or leaves the variable
  // unset.
  _putenv_s("PELLTRIM_JOBS", "");
#else
  unsetenv("PELLTRIM_JOBS");
#endif
  // The names run from ZTK1001 to ZTK1024, so they all match what a folder gives, and no two
  // captures share an output. With fewer distinct names, pictures would replace each other and the
  // count of 24 files below would not hold.
  for (int i = 1; i <= 24; ++i)
    Write("ZTK" + std::to_string(1000 + i) + ".PDB", fixtures::WrapPdb(CardPayload(32, 16)));
  const CliResult r = RunCli({"-f", "png", "-o", out_, in_});
#ifdef _WIN32
  _putenv_s("PELLTRIM_JOBS", jobs ? jobs->c_str() : "");
#else
  // The environment belongs to the whole process and other tests run in it too, so the old value
  // is put back before the checks. If there was none, nothing is left to do here.
  if (jobs) setenv("PELLTRIM_JOBS", jobs->c_str(), 1);
#endif
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "24 converted, 0 failed\n");
  EXPECT_EQ(OutNames().size(), 24u);
}

// A failed input does not end the run: good2.bsv comes after two failures and is still converted.
// Successes print no line of their own, so standard error holds just the two failures, in the
// order of the arguments, and one failure is enough for status 1.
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

// A warning does not change the status, and the option has no effect on the picture: the file
// equals the plain card, without a frame and at its own size.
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
    // The capture is given three times to show that the folder is examined once for the run and
    // not for each input. Standard output stays empty, without even the count line, which tells
    // this stop from a run whose files failed.
    const CliResult r = RunCli({"--output", c.folder, src, src, src});
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // One line, naming the folder as the output folder, whatever the number of inputs.
    EXPECT_EQ(r.err, "pelltrim-cli: output folder " + cli::Shown(c.folder) + ": " + c.reason + "\n")
        << c.name;
    EXPECT_TRUE(Exists(src));
  }
  EXPECT_TRUE(OutNames().empty());
}

TEST_F(CliRun, NamesWithControlCharactersCannotForgeALine) {
#ifdef _WIN32
  // Windows names hold no control characters: a missing one still shows.
  const std::string forged = In("x\n1 converted, 0 failed");
  // Progress is switched on, but with a single input no progress line appears, so the one newline
  // counted at the end is that of the failure line.
  const CliResult r = RunCli({"--output", out_, forged}, true);
  EXPECT_EQ(r.err.rfind("pelltrim-cli: " + cli::Shown(forged) + ": ", 0), 0u) << r.err;
#else
  Bytes damaged = CardPayload(16, 32);
  damaged.resize(damaged.size() - 40);
  const std::string forged = Write("ZTK\n0 converted, 0 failed\t.BSV", damaged);
  const std::string good = Write("ZTK\x1b[2K.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  // Two inputs are needed for the progress line, which repeats file names as well and so has to
  // escape them too. The first name tries to add a count line of its own; the second holds a
  // terminal sequence that erases a line.
  const CliResult r = RunCli({"--output", out_, forged, good}, true);
  EXPECT_NE(r.err.find("ZTK\\n0 converted, 0 failed\\t.BSV: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[2/2] " + In("ZTK\\x1B[2K.PDB")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  // Escaping applies to what is printed. The file itself gets the capture's real name, control
  // character included.
  EXPECT_TRUE(Exists(Out("ZTK\x1b[2K.BMP")));
#endif
  // One newline on standard error is the failure line, since the progress text is rewritten with
  // carriage returns, and one on standard output is the count line. A newline from a name that got
  // through would make it two.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// X.PDB and X.BSV both lead to X.BMP. The sizes differ, 16 by 16 and 32 by 32, so the content
// shows which capture was written last. The line is about the later capture and names the earlier
// one; both count as converted and the status stays 0.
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

// The warning names the format written, and comes only where something was
// replaced: with deletion, a second capture of the same picture only finds
// its bytes there already.
TEST_F(CliRun, TheReplacementWarningNamesThePngAndOnlyARealReplacement) {
  std::filesystem::create_directory(In("A"));
  std::filesystem::create_directory(In("B"));
  const std::string a = Write("A/X.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const std::string b = Write("B/X.BSV", fixtures::WrapBsv(CardPayload(32, 32)));
  const CliResult png = RunCli({"-f", "png", "--output", out_, a, b});
  EXPECT_EQ(png.err, Line(b, "warning: its PNG " + cli::Shown(Out("X.PNG")) +
                                 " replaces the one made from " + cli::Shown(a) + " in this run"));
  std::filesystem::remove(Out("X.PNG"));
  // Same base name and same picture as A/X.PDB, so the second save finds the bytes it would have
  // written. This run has no -f and writes X.BMP. Had the pictures differed, the second save would
  // have failed, since with --delete-source a different file is not replaced.
  const std::string same = Write("B/X.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const CliResult deleting = RunCli({"--delete-source", "--output", out_, a, same});
  EXPECT_EQ(deleting.out, "2 converted, 0 failed\n");
  EXPECT_EQ(deleting.err, "");
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(same));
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

  // The listing names the PDB entries, then the BSV ones, each in name
  // order; their content is tested when each is opened for converting, so
  // ZTK0005.PDB is among them. OTHER.PDB gets the folder's one warning.
  std::vector<cli::WorkItem> items;
  cli::Inputs inputs({in_}, false);
  // Next fills the same item on each call and returns false once the inputs are used up; push_back
  // keeps a copy. Five items come out: four files found and one that marks the folder's end.
  for (cli::WorkItem item; inputs.Next(item);) items.push_back(item);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].path, In("ZTK0001.PDB"));
  EXPECT_EQ(items[1].path, In("ZTK0005.PDB"));
  EXPECT_EQ(items[2].path, In("ztk0004.pdb"));
  EXPECT_EQ(items[3].path, In("ZTK0002.BSV"));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].kind, cli::WorkItem::Kind::Found);
    EXPECT_EQ(items[i].form, i == 3 ? capture::Form::Bsv : capture::Form::Pdb);
    EXPECT_EQ(items[i].subfolder, "");
  }
  // The end of the folder is an item of its own because the number of captures passed over is
  // known only then. The folder named ZTK0006.PDB and the hidden file are not in that number;
  // OTHER.PDB is.
  EXPECT_EQ(items[4].kind, cli::WorkItem::Kind::FolderEnd);
  EXPECT_EQ(items[4].path, in_);
  EXPECT_EQ(items[4].passed_over, 1u);
  EXPECT_EQ(cli::FolderWarning(items[4], true), cli::PassedOverText(1));

  const CliResult r = RunCli({"--output", out_, in_});
  EXPECT_EQ(r.code, 0) << r.err;
  // Four files were listed but three converted: ZTK0005.PDB turns out to be no capture when it is
  // opened, and a folder's file of that sort counts neither as converted nor as failed and gets no
  // line. Named on the command line, such a file is a failure.
  EXPECT_EQ(r.out, "3 converted, 0 failed\n");
  EXPECT_EQ(r.err, Line(in_, "warning: " + cli::PassedOverText(1)));
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0002.BMP", "ztk0004.BMP"}));
  EXPECT_EQ(ReadAll(Out("ZTK0002.BMP")), BmpOf(Card(16, 16)));
#ifdef _WIN32
  SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST_F(CliRun, AFoldersFailuresAndWarningsComeInNameOrder) {
  // Made in an order that is neither the names' nor its reverse; a
  // directory lists them in an order of its own (hash order on ext4).
  Bytes damaged = CardPayload(16, 32);
  // Every listed capture is damaged on purpose. A converted file prints nothing, whereas a failing
  // one prints its name, so the error text reveals the order in which the files were taken.
  damaged.resize(damaged.size() - 40);
  const char* names[] = {"ZTK1126.PDB", "ZTK_b.PDB", "ZTK1231.PDB", "ZTKa.BSV", "ZTK0007.BSV",
                         "ZTK1084.PDB", "ZTKB.PDB",  "ZTKa.PDB",    "ZTK0100.PDB"};
  for (const std::string name : names)
    Write(name, name.find(".PDB") != std::string::npos ? fixtures::WrapPdb(damaged) : damaged);
  // Two of these four count as passed over: Photo.PDB and zz.bsv, which have a capture's extension
  // without the ZTK at the front. Their content is a single x, so the count goes by the name. The
  // other two have foreign extensions and are not mentioned.
  for (const char* other : {"Photo.PDB", "ztk.txt", "zz.bsv", "IMG.jpg"}) Write(other, {'x'});
  const std::string reason = capture::ErrorText(capture::CaptureError::PayloadTruncated);
  std::string expected = Line(in_, "warning: " + cli::PassedOverText(2));
  // Bytes: digits before capitals before '_' before small letters; PDBs first.
  for (const char* name : {"ZTK0100.PDB", "ZTK1084.PDB", "ZTK1126.PDB", "ZTK1231.PDB", "ZTKB.PDB",
                           "ZTK_b.PDB", "ZTKa.PDB", "ZTK0007.BSV", "ZTKa.BSV"})
    expected += Line(In(name), reason);
  // Run twice to show that the order repeats. Nothing was converted the first time, so the second
  // run starts from the same state, with the output folder still empty.
  for (int run = 0; run < 2; ++run) {
    const CliResult r = RunCli({"--output", out_, in_});
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "0 converted, 9 failed\n");
  }
}

// A folder's captures that the listing leaves out for their names: one
// warning for the folder, none when there are none.
TEST_F(CliRun, AFolderWarnsOnceOfTheCapturesItPassesOver) {
  const Bytes pdb = fixtures::WrapPdb(CardPayload(16, 16));
  std::filesystem::create_directory(In("one"));
  std::filesystem::create_directory(In("three"));
  std::filesystem::create_directory(In("none"));
  Write("one/ztk0001.pdb", pdb);
  Write("one/Photo.PDB", pdb);
  Write("three/ZTK0001.PDB", pdb);
  // Of these, a.pdb, b.BSV and ZT.PDB are passed over, which gives the 3 expected below: ZT.PDB
  // lacks the K. ZTK0001.PDB.txt does not count, because its extension is .txt.
  for (const char* n : {"three/a.pdb", "three/b.BSV", "three/ZT.PDB", "three/ZTK0001.PDB.txt"})
    Write(n, pdb);
  std::filesystem::create_directory(In("three/sub.pdb"));  // a folder is no file passed over
  Write("none/ZTK0001.BSV", fixtures::WrapBsv(CardPayload(16, 16)));
  Write("none/notes.txt", {'x'});
#ifndef _WIN32
  Write("none/.hidden.pdb", pdb);
#endif
  struct Case {
    const char* folder;
    std::size_t passed_over;
    const char* out;
  } cases[] = {{"one", 1, "1 converted, 0 failed\n"},
               {"three", 3, "1 converted, 0 failed\n"},
               {"none", 0, "1 converted, 0 failed\n"}};
  // The folders three and none both give a ZTK0001.BMP in the same output folder. No replacement
  // warning comes of that, since it concerns files made in the same run and each folder here has a
  // run of its own.
  for (const Case& c : cases) {
    const CliResult r = RunCli({"-o", out_, In(c.folder)});
    EXPECT_EQ(r.out, c.out) << c.folder;
    EXPECT_EQ(r.code, 0) << c.folder;
    EXPECT_EQ(r.err, c.passed_over ? Line(In(c.folder), "warning: " + cli::PassedOverText(c.passed_over))
                                   : std::string())
        << c.folder;
  }
  EXPECT_EQ(cli::PassedOverText(1),
            "1 capture file passed over (a folder gives only its ZTK*.PDB and ZTK*.BSV files; "
            "name a file to convert it)");
  // The count and the plural are checked by the start of the text; the explanation in brackets was
  // compared in full just above.
  EXPECT_EQ(cli::PassedOverText(3).rfind("3 capture files passed over (", 0), 0u);
  // Named, the passed-over file converts.
  const CliResult named = RunCli({"-o", out_, In("one/Photo.PDB")});
  EXPECT_EQ(named.out, "1 converted, 0 failed\n");
  EXPECT_TRUE(Exists(Out("Photo.BMP")));
}

TEST_F(CliRun, DefaultOutputIsTheCurrentFolder) {
  const std::string src = Write("A.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  const auto before = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is put back right after the run and before
  // the checks, so that a failing check cannot leave later tests in another folder.
  std::filesystem::current_path(out_);
  const CliResult r = RunCli({src});
  std::filesystem::current_path(before);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OutNames(), std::vector<std::string>{"A.BMP"});
}

TEST_F(CliRun, ScreenOnlyFrameAndColourGiveTheHandBuiltPictures) {
  // 32 by 48 with 16 rows below the screen.
  const std::string src = Write("ZTK0001.BSV", fixtures::WrapBsv(CardPayload(32, 48, 16)));
  // The payload has 48 rows, 16 of them below the screen, so the screen is the upper 32.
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
  // The cases write to the same BMP one after another, each replacing the last. When --screen-only
  // and a frame are combined, the cut comes first: with an outside frame the 32 by 32 screen
  // becomes 34 by 34, and the frame also runs along the edge where the picture was cut.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--output", out_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(src);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // args[2] is the case's first option, or the capture's path in the case that has none; it
    // tells the cases apart in a failure message.
    EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), BmpOf(c.expected)) << args[2];
  }
}

TEST_F(CliRun, DeleteSourceRemovesTheCaptureOnceItsBmpIsThere) {
  const std::string src = Write("ZTK0001.PDB", fixtures::WrapPdb(CardPayload(32, 16), 2));
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Exists(src));
  // The file is compared in full after the capture is gone: from then on it is the only copy of
  // the picture.
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), BmpOf(Card(32, 16)));
}

TEST_F(CliRun, OutputSideFailuresNameTheBmp) {
  // With deletion on, a different BMP of that name is never replaced.
  const std::string src = Write("X.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  // These three bytes differ from what the capture would give, which makes the save fail instead
  // of finding its work already done.
  ASSERT_TRUE(fixtures::WriteBytes(Out("X.BMP"), Bytes{'o', 'l', 'd'}));
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "0 converted, 1 failed\n");
  // The line starts with the output file, as that is where the trouble lies, and the capture
  // follows in brackets with the word kept. The checks after it confirm both halves: the capture
  // is still there and the old file is unchanged.
  EXPECT_EQ(r.err.rfind("pelltrim-cli: " + cli::Shown(Out("X.BMP")) + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("(capture " + cli::Shown(src) + ", kept)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(src));
  EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(CliRun, ASourceKeptAfterASaveIsAWarning) {
  // Every row lies below the screen: the BMP holds none of the picture.
  const std::string src = Write("E.BSV", fixtures::WrapBsv(CardPayload(16, 16, 16)));
  // With --screen-only no row of the 16 is left to save, so deleting the capture would lose the
  // picture. The save itself succeeded, which is why the file counts as converted, the status is 0
  // and the kept source is a warning.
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
    // The file is held by a separate helper program. Without it the test cannot do its work and is
    // skipped; an error from a helper that is there is a failure, which the next line checks.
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
    // No --delete-source this time: a plain run would replace the old file, so the failure comes
    // from the hold alone.
    const CliResult r = RunCli({"--output", out_, src});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("pelltrim-cli: " + Out("X.BMP") + ": cannot move the BMP into place: ", 0),
              0u)
        << r.err;
  }
  // Read after both blocks have closed, when neither file is held any more. The listing that
  // follows also shows that the file which could not be moved into place was removed.
  EXPECT_EQ(ReadAll(src), capture);
  EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(OutNames(), std::vector<std::string>{"X.BMP"});
#else
  GTEST_SKIP() << "POSIX has no mandatory locking: held files are tested under Wine";
#endif
}

// The progress flag stands for a terminal. A line appears when the flag is set and there is more
// than one input: the first run lacks the flag, the last one has a single file. The second run
// writes the same two files again, which is no cause for a warning.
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
  // The stop value is the number of the signal, with 0 for none. Set to 15 before the run starts,
  // it is seen before the first file, and the status is 128 + 15 = 143. The count line is printed
  // all the same.
  const std::atomic<int> stop{15};
  const CliResult r = RunCli({"--output", out_, src, src}, false, &stop);
  EXPECT_EQ(r.code, 143);
  EXPECT_EQ(r.out, "0 converted, 0 failed\n");
  EXPECT_NE(r.err.find("stopped by signal 15"), std::string::npos) << r.err;
  EXPECT_TRUE(OutNames().empty());
}

// ------------------------------------------------------------ --skip-existing

TEST_F(CliRun, SkipExistingPassesOverCapturesWhoseBmpIsThereWithoutReadingThem) {
  Bytes damaged = CardPayload(16, 32);
  damaged.resize(damaged.size() - 40);
  const Bytes card = fixtures::WrapPdb(CardPayload(16, 16));
  // A complete BMP of another picture: skipped all the same.
  const Bytes other = BmpOf(Card(8, 8));
  Write("ZTK0001.PDB", card);
  Write("ZTK0002.PDB", fixtures::WrapPdb(damaged));  // read, it would fail
  Write("ZTK0003.PDB", card);
  Write("ZTK0004.BSV", damaged);
  std::filesystem::create_directory(In("elsewhere"));
  const std::string named = Write("elsewhere/named.pdb", {'n', 'o'});  // no capture, yet skipped
  for (const char* name : {"ZTK0001.BMP", "ZTK0002.BMP", "named.BMP"})
    ASSERT_TRUE(fixtures::WriteBytes(Out(name), other));

  // The sum: ZTK0001, ZTK0002 and named.pdb have their BMP and are skipped, ZTK0003 is converted,
  // ZTK0004 has none and fails. That ZTK0002 and named.pdb cause no error line shows that they
  // were not read, since neither could be converted.
  const CliResult r = RunCli({"--skip-existing", "-o", out_, in_, named});
  EXPECT_EQ(r.out, "1 converted, 3 skipped, 1 failed\n");
  EXPECT_EQ(r.err, Line(In("ZTK0004.BSV"), capture::ErrorText(capture::CaptureError::PayloadTruncated)));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), other);
  EXPECT_EQ(ReadAll(Out("ZTK0003.BMP")), BmpOf(Card(16, 16)));

  // Nothing skipped: the count line keeps its two parts.
  const CliResult again = RunCli({"--skip-existing", "-o", out_, In("ZTK0004.BSV")});
  EXPECT_EQ(again.out, "0 converted, 1 failed\n");
  // Everything skipped is a success.
  const CliResult done = RunCli({"--skip-existing", "-o", out_, In("ZTK0001.PDB"), In("ZTK0003.PDB")});
  EXPECT_EQ(done.out, "0 converted, 2 skipped, 0 failed\n");
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(done.err, "");
}

// Only a complete output is passed over: an empty one, one cut short, and
// another kind of file under the name are converted over and counted.
TEST_F(CliRun, SkipExistingConvertsOverWhatIsNotACompleteOutput) {
  // A complete 16 by 16 BMP has 54 + 16 * 48 = 822 bytes, and its header says so. The variants of
  // 821 and 823 bytes still begin with a sound header, so it is the comparison of the stated size
  // with the real one that gives them away.
  const Bytes card = fixtures::WrapPdb(CardPayload(16, 16));
  const Bytes bmp = BmpOf(Card(16, 16));
  Bytes cut = bmp;
  cut.resize(cut.size() - 1);
  Bytes grown = bmp;
  grown.push_back(0);
  const struct {
    const char* name;
    Bytes there;
    bool skipped;
  } cases[] = {
      {"empty", {}, false},
      {"cut short by a byte", cut, false},
      {"a byte longer than its header says", grown, false},
      {"another kind of file", Bytes{'G', 'I', 'F', '8', '9', 'a'}, false},
      {"complete", bmp, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Write("ZTK0001.PDB", card);
    ASSERT_TRUE(fixtures::WriteBytes(Out("ZTK0001.BMP"), c.there));
    const CliResult r = RunCli({"--skip-existing", "-o", out_, src});
    EXPECT_EQ(r.out, c.skipped ? "0 converted, 1 skipped, 0 failed\n" : "1 converted, 0 failed\n");
    EXPECT_EQ(r.code, 0);
    // Holds for all cases: the file is either the one just converted or the complete one that was
    // left alone, and both have the same bytes.
    EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), bmp);
  }
}

// The same for PNG: a PNG is complete when it ends with its IEND chunk.
TEST_F(CliRun, SkipExistingKnowsACompletePng) {
  const std::string src = Write("ZTK0001.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  ASSERT_EQ(RunCli({"-f", "png", "-o", out_, src}).code, 0);
  const Bytes png = ReadAll(Out("ZTK0001.PNG"));
  // Guards the subtraction of 12 below: size() is unsigned, and a shorter file would turn it into
  // a huge number.
  ASSERT_GT(png.size(), 12u);
  EXPECT_EQ(RunCli({"--skip-existing", "-f", "png", "-o", out_, src}).out,
            "0 converted, 1 skipped, 0 failed\n");
  Bytes cut = png;
  // An IEND chunk is 12 bytes long: 4 for its length, 4 for its type, no data and 4 for the
  // checksum. What remains is a PNG whose picture data is whole but whose end is missing.
  cut.resize(cut.size() - 12);  // its IEND chunk gone
  ASSERT_TRUE(fixtures::WriteBytes(Out("ZTK0001.PNG"), cut));
  EXPECT_EQ(RunCli({"--skip-existing", "-f", "png", "-o", out_, src}).out,
            "1 converted, 0 failed\n");
  // The new file equals the first one byte for byte, so a PNG written twice from the same capture
  // with the same options has to come out the same.
  EXPECT_EQ(ReadAll(Out("ZTK0001.PNG")), png);
}

TEST_F(CliRun, SkipExistingWithDeleteSourceIsAUsageErrorThatTouchesNothing) {
  const std::string src = Write("ZTK0001.PDB", fixtures::WrapPdb(CardPayload(16, 16)));
  ASSERT_TRUE(fixtures::WriteBytes(Out("ZTK0001.BMP"), Bytes{'o', 'l', 'd'}));
  // The refusal comes from the command line alone, before any file is opened. Both the capture and
  // the old file are looked at afterwards, since deleting the one or replacing the other is what
  // these options decide about.
  const CliResult r = RunCli({"--skip-existing", "--delete-source", "-o", out_, src});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pelltrim-cli: --skip-existing cannot be used with --delete-source\nusage: " +
                       std::string(cli::kUsageLine) + "\n");
  EXPECT_TRUE(Exists(src));
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), (Bytes{'o', 'l', 'd'}));
}

// ------------------------------------------------------------ --keep-date

// Seconds since 1970-01-01 UTC, set and read with the system's own calls.
void SetFileSeconds(const std::string& path, std::int64_t seconds) {
#ifdef _WIN32
  // FILETIME counts steps of 100 nanoseconds from 1601, so a second is 10000000 of them and the
  // constant is the count at the start of 1970. For 1044093600 the sum is 126885672000000000.
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * 10000000 + 116444736000000000;
  FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  // EXPECT and not ASSERT, so that a failure here still reaches CloseHandle; a handle left open
  // could block the run that reads this file next.
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
  CloseHandle(h);
#else
  // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
  // modification time, the one --keep-date falls back on.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

// Gives the modification time, or -1 if the file's data cannot be read, which matches none of the
// dates expected in the tests. Fractions of a second are dropped, so whole seconds can be
// compared.
std::int64_t FileSeconds(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  return static_cast<std::int64_t>((ticks - 116444736000000000) / 10000000);
#else
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
#endif
}

TEST_F(CliRun, KeepDateGivesEachBmpItsCapturesDate) {
  // A date in a capture is a clock reading without a zone. The expected seconds therefore hold for
  // one zone only, and the test sets it instead of relying on the machine's.
  const TimeZone utc("UTC0");
  const std::int64_t file_time = 1044093600;  // 2003-02-01 10:00:00, the captures' file time
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t expected;
  } cases[] = {
      // 2005-06-15 12:34:56.
      {"ZTK0001.PDB", PdbDated(0xBED5D0F0u), 1118838896},
      // 1996-01-01 00:00:00, the first date a handheld's capture can carry.
      {"ZTK0002.PDB", PdbDated(0xAD0CD480u), 820454400},
      // Not dates of a capture: the file's time stands in.
      {"ZTK0003.PDB", PdbDated(0), file_time},
      {"ZTK0004.PDB", PdbDated(0xAD0CD47Fu), file_time},  // a second before 1996
      {"ZTK0005.PDB", PdbDated(0x7FFFFFFFu), file_time},  // counted from 1970, as some tools do
      // A BSV carries no date of its own.
      {"ZTK0006.BSV", fixtures::WrapBsv(CardPayload(16, 16)), file_time},
  };
  for (const Case& c : cases) {
    Write(c.name, c.bytes);
    // Set after the file is written, since writing gives it the present time. With one known time
    // on all the captures, a result that fell back on the file can be told from one that used the
    // header.
    SetFileSeconds(In(c.name), file_time);
  }
  const CliResult r = RunCli({"--keep-date", "-o", out_, in_});
  EXPECT_EQ(r.out, "6 converted, 0 failed\n");
  // A capture without a usable date is no cause for a warning; the file's time is taken silently.
  EXPECT_EQ(r.err, "");
  for (const Case& c : cases) {
    // The first seven characters are the name without its extension: ZTK0001.PDB gives
    // ZTK0001.BMP. The names in the table have to keep that length.
    const std::string bmp = Out(std::string(c.name).substr(0, 7) + ".BMP");
    EXPECT_EQ(FileSeconds(bmp), c.expected) << c.name;
    EXPECT_EQ(ReadAll(bmp), BmpOf(Card(16, 16))) << c.name;
  }

  // The handheld's clock reading, in this machine's zone: 12:34:56 in Tokyo.
  {
    // In the notation of TZ the sign is reversed: JST-9 is nine hours ahead of UTC. A clock
    // showing 12:34:56 there means 03:34:56 UTC, so the expected time is 32400 seconds smaller.
    const TimeZone tokyo("JST-9");
    ASSERT_EQ(RunCli({"--keep-date", "-o", out_, In("ZTK0001.PDB")}).code, 0);
    EXPECT_EQ(FileSeconds(Out("ZTK0001.BMP")), 1118838896 - 9 * 3600);
  }

  // Without the option a BMP has the time it was written.
  const std::int64_t before = FileSeconds(In("ZTK0001.PDB"));
  ASSERT_EQ(RunCli({"-o", out_, In("ZTK0001.PDB")}).code, 0);
  EXPECT_GT(FileSeconds(Out("ZTK0001.BMP")), before + 3600 * 24 * 365);
}

TEST_F(CliRun, KeepDateReachesABmpThatAlreadyHoldsTheSameBytes) {
  const TimeZone utc("UTC0");
  const std::string src = Write("ZTK0001.PDB", PdbDated(0xB6C77DBFu));  // 2001-03-04 05:06:07
  ASSERT_EQ(RunCli({"-o", out_, src}).code, 0);
  // The first run had no --keep-date, so the BMP carries the time it was written, far later than
  // 2001. Without this check the date found at the end might have been there before the second
  // run.
  ASSERT_GT(FileSeconds(Out("ZTK0001.BMP")), 1500000000);
  // With deletion the same bytes are left in place, and take the date.
  const CliResult r = RunCli({"--keep-date", "--delete-source", "-o", out_, src});
  EXPECT_EQ(r.out, "1 converted, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Exists(src));
  EXPECT_EQ(FileSeconds(Out("ZTK0001.BMP")), 983682367);
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), BmpOf(Card(16, 16)));
}

// The usable values here all lie above 0x80000000, so the count has to stay unsigned: read as a
// signed number they would be negative. The two values around 1996-01-01 00:00:00 fix the lower
// limit to the second.
TEST(CliDates, APalmDateIsTheHandheldsLocalClock) {
  const TimeZone utc("UTC0");
  const struct {
    std::uint32_t palm;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {0, std::nullopt},
      {1, std::nullopt},
      {0x7FFFFFFFu, std::nullopt},
      {0xAD0CD47Fu, std::nullopt},
      {0xAD0CD480u, 820454400},
      {0xBED5D0F0u, 1118838896},
      {0xB5A3C000u, 964562816},  // 2000-07-25 22:06:56
      {0xEB5BE3FFu, 1865823103},  // 2029-02-15 04:11:43
  };
  for (const auto& c : cases) {
    const std::optional<std::int64_t> t = capture::PalmDateToFileTime(c.palm);
    // ASSERT ends the test if one side has a value and the other has none, so the comparison below
    // reads c.seconds only when both are there.
    ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.palm;
    if (t) {
      // The function answers in nanoseconds since 1970, the table in seconds. The largest product,
      // 1865823103 times 1000000000, is about 1.9e18 and fits into 64 bits with their limit of
      // about 9.2e18.
      EXPECT_EQ(*t, *c.seconds * 1000000000) << c.palm;
    }
  }
}

}  // namespace
