// pelltrim-cli over whole collections, run in-process: folder trees walked
// and mirrored, names from a pattern, collisions settled, pictures enlarged,
// and the argument forms and folder warnings around them.
//
// Expected pixels come from pictures built here, or from the program's own
// unscaled output enlarged here; BMP and PNG files are read with this tree's
// own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/enlarge.h"
#include "cli/inputs.h"
#include "cli/naming.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/shown.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/cli_support.h"
#include "tests/core/png_reader.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using capture::Rgb24Image;
using scratch::Exists;
using scratch::ReadAll;

using clitest::CliResult;
using clitest::Line;
using clitest::PdbDated;
using clitest::RunCli;
using clitest::TimeZone;

// The line a run prints when not one job came of its inputs. It follows the warnings of the
// folders themselves, so a check puts it after them.
const std::string kNothing = "pelltrim-cli: nothing to convert\n";

// name with '/' as the platform's separator.
std::string Native(std::string name) {
  // Where the separator is '/' this changes nothing, so names in the tests can be written one way
  // and still match the paths the program prints.
  std::replace(name.begin(), name.end(), '/', sys::PathSeparator());
  return name;
}

// A capture payload not yet in a file form: callers put it through WrapPdb or WrapBsv. Its picture
// is the one MakeTestCard(w, h, 16) gives, which is what outputs are compared with. rows_below is
// eight bits wide, so 255 is the most it can say.
Bytes Card(int w, int h, int depth = 16, std::uint8_t rows_below = 0) {
  return fixtures::TestCardPayload(w, h, depth, 16, 16, rows_below);
}

// Reads four bytes, least significant first: 36 00 00 00 in hex gives 54. Each byte is widened
// before its shift, as a byte promoted to int could reach the sign bit when moved up by 24. The
// caller must know that at + 3 lies inside b.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// The picture of a 24-bit bottom-up BMP as written by any careful writer;
// an empty picture when the file is not one.
Rgb24Image ReadBmp(const Bytes& file) {
  Rgb24Image image;
  // The size is tested first because the later tests index into the header. 54 is the 14-byte file
  // header plus the 40-byte info header, with the pixels right behind them; the byte at 28 is the
  // low half of the bits per pixel.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || U32At(file, 10) != 54 ||
      file[28] != 24)
    return image;
  // Width and height are signed in the file. A top-down BMP carries a negative height and is
  // turned away below, so a writer that changed its row order would fail the comparisons here.
  const auto w = static_cast<std::int32_t>(U32At(file, 18)), h = static_cast<std::int32_t>(U32At(file, 22));
  // Stored rows are padded to a multiple of four bytes: a width of 1 has 3 bytes and takes 4, a
  // width of 18 has 54 and takes 56. With a width below zero the product is meaningless, but the
  // next line returns before using it.
  const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  if (w <= 0 || h <= 0 || file.size() != 54 + row * static_cast<std::size_t>(h)) return image;
  image.width = w;
  image.height = h;
  image.pixels.resize(image.RowBytes() * static_cast<std::size_t>(h));
  // The file's last row is the top of the picture, so y = 0 reads stored row h - 1. The padding at
  // a row's end is left behind, and the blue, green, red order is kept as it is.
  for (std::int32_t y = 0; y < h; ++y)
    std::copy_n(file.data() + 54 + row * static_cast<std::size_t>(h - 1 - y), image.RowBytes(),
                image.Row(y));
  return image;
}

// Each pixel repeated n times across and down, written here from the
// definition: pixel (x, y) of the result is pixel (x / n, y / n).
Rgb24Image Enlarged(const Rgb24Image& image, int n) {
  // Deliberately shares nothing with the program's own enlarging, so that an error there cannot
  // hide in the expected picture. n must be at least 1.
  Rgb24Image out;
  out.width = image.width * n;
  out.height = image.height * n;
  out.pixels.resize(out.RowBytes() * static_cast<std::size_t>(out.height));
  // The integer divisions do the repeating: with n = 3, result columns 0 to 2 read source column 0
  // and columns 3 to 5 read column 1. Rows go the same way.
  for (std::int32_t y = 0; y < out.height; ++y)
    for (std::int32_t x = 0; x < out.width; ++x)
      std::copy_n(image.Row(y / n) + 3 * (x / n), 3, out.Row(y) + 3 * x);
  return out;
}

// A one-pixel ring of colour (blue, green, red) around the picture.
Rgb24Image FramedOutside(const Rgb24Image& image, const std::uint8_t bgr[3]) {
  Rgb24Image out;
  out.width = image.width + 2;
  out.height = image.height + 2;
  out.pixels.resize(out.RowBytes() * static_cast<std::size_t>(out.height));
  for (std::int32_t y = 0; y < out.height; ++y)
    for (std::int32_t x = 0; x < out.width; ++x) {
      // Ring pixels have no source pixel: at y = 0 the row asked for would be -1. The conditional
      // below evaluates the source address for inner pixels alone, where result pixel (1, 1) is
      // source pixel (0, 0). A 1 by 1 picture becomes 3 by 3.
      const bool ring = x == 0 || y == 0 || x == out.width - 1 || y == out.height - 1;
      std::copy_n(ring ? bgr : image.Row(y - 1) + 3 * (x - 1), 3, out.Row(y) + 3 * x);
    }
  return out;
}

// Gives a test a folder of its own with in/ for captures and out/ for results. Runs get full paths
// from In and Out, and the same strings build the expected messages, so both sides agree to the
// character.
class CliCollect : public ::testing::Test {
 protected:
  // In("") is the input folder with a separator at its end. The expected lines for files below it
  // have a single separator there, so walks started from In("") also check that none is doubled.
  std::string In(const std::string& name) const {
    return sys::JoinPath(dir_.path(), Native("in/" + name));
  }
  // Without a name the folder is given bare, with no separator at its end, as it is passed to -o.
  std::string Out(const std::string& name = {}) const {
    return name.empty() ? dir_ / "out" : sys::JoinPath(dir_ / "out", Native(name));
  }
  // The output folder must exist before a run as well: OutFiles iterates over it, and the iterator
  // throws when the folder is missing. Tests that remove it to start afresh create it again for
  // the same reason.
  void SetUp() override {
    std::filesystem::create_directories(In(""));
    std::filesystem::create_directories(Out());
  }
  // Makes the folders on the way, so a name such as A/B/ZTK0001.PDB is enough to grow a tree. The
  // path returned is the one to look for in messages and to pass as an input.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = In(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
    return path;
  }
  // Every file below the output folder, as paths relative to it with '/'.
  std::vector<std::string> OutFiles() const {
    // Directory iteration has no promised order, hence the sort. It compares bytes, so
    // ZTK0001-2.BMP comes before ZTK0001.BMP: '-' is 0x2D and '.' is 0x2E. Folders are left out,
    // so a test that cares about an empty one has to ask for it by itself.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Out()))
      if (e.is_regular_file())
        names.push_back(std::filesystem::relative(e.path(), Out()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // googletest builds a new fixture object for each test, so no test sees the files of another.
  scratch::ScratchFolder dir_;
};

// ------------------------------------------------------------ the command line

TEST(CliCollectOptions, EveryArgumentFormSetsItsOption) {
  using cli::Collision;
  using F = convert::Format;
  using E = convert::PngEffort;
  const auto kDefault = E::Default;
  // A row states the whole expected result, so it also shows that an argument leaves the other
  // options alone. The collision column holds the settled policy: Replace by default, Suffix once
  // -r or --name is given, and an explicit --collision over both. An attached value may start with
  // a dash (-o-x), and a long option is split at its first '=' (--output=x=y gives x=y).
  const struct {
    std::vector<std::string> args;
    std::string output_dir;
    F format;
    int scale;
    bool recursive;
    std::string name;
    Collision collision;
    E effort;
  } cases[] = {
      {{"a"}, "", F::Bmp, 1, false, "", Collision::Replace, kDefault},
      {{"-fpng", "a"}, "", F::Png, 1, false, "", Collision::Replace, kDefault},
      {{"-oDIR", "a"}, "DIR", F::Bmp, 1, false, "", Collision::Replace, kDefault},
      {{"-o-x", "a"}, "-x", F::Bmp, 1, false, "", Collision::Replace, kDefault},
      {{"--output=x=y", "a"}, "x=y", F::Bmp, 1, false, "", Collision::Replace, kDefault},
      {{"--scale=3", "a"}, "", F::Bmp, 3, false, "", Collision::Replace, kDefault},
      {{"--scale", "8", "a"}, "", F::Bmp, 8, false, "", Collision::Replace, kDefault},
      {{"-r", "a"}, "", F::Bmp, 1, true, "", Collision::Suffix, kDefault},
      {{"--recursive", "--collision=replace", "a"}, "", F::Bmp, 1, true, "", Collision::Replace, kDefault},
      {{"--name={date}_{time}", "a"}, "", F::Bmp, 1, false, "{date}_{time}", Collision::Suffix, kDefault},
      {{"--name", "{name}", "--collision", "fail", "a"}, "", F::Bmp, 1, false, "{name}", Collision::Fail, kDefault},
      {{"a", "--collision", "suffix"}, "", F::Bmp, 1, false, "", Collision::Suffix, kDefault},
      {{"--png-effort=max", "-f", "png", "a"}, "", F::Png, 1, false, "", Collision::Replace, E::Max},
      {{"--png-effort", "default", "-fbmp", "a"}, "", F::Bmp, 1, false, "", Collision::Replace, kDefault},
  };
  for (const auto& c : cases) {
    const cli::ParseResult p = cli::ParseArgs(c.args);
    const std::string name = c.args.front();
    // Stops the test at a failed parse, since the options of one say nothing worth comparing.
    ASSERT_TRUE(p.ok()) << name << ": " << p.error;
    EXPECT_EQ(p.options.output_dir, c.output_dir) << name;
    EXPECT_EQ(p.options.format, c.format) << name;
    EXPECT_EQ(p.options.scale, c.scale) << name;
    EXPECT_EQ(p.options.recursive, c.recursive) << name;
    EXPECT_EQ(p.options.name_pattern, c.name) << name;
    EXPECT_EQ(p.options.collision, c.collision) << name;
    EXPECT_EQ(p.options.png_effort, c.effort) << name;
    EXPECT_EQ(p.options.inputs, std::vector<std::string>{"a"}) << name;
    // The parsed values must also reach the engine's options; a field dropped on that way would
    // leave the parser's checks passing and the pictures wrong.
    const convert::JobOptions job = cli::JobOptionsFor(p.options);
    EXPECT_EQ(job.scale, c.scale) << name;
    EXPECT_EQ(job.format, c.format) << name;
    EXPECT_EQ(job.png_effort, c.effort) << name;
  }
}

TEST(CliCollectOptions, BadValuesAreUsageErrors) {
  // Values are refused rather than trimmed to fit: 2x is not read as 2, and 9 is not lowered to 8.
  // Short flags are not bundled, so -rx is unknown, and a short option takes its value without
  // '=', so -f=png is unknown too.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--scale", "0", "a"}, "--scale takes a whole number from 1 to 8, not '0'"},
      {{"--scale=9", "a"}, "--scale takes a whole number from 1 to 8, not '9'"},
      {{"--scale", "2x", "a"}, "--scale takes a whole number from 1 to 8, not '2x'"},
      {{"--scale=", "a"}, "--scale takes a whole number from 1 to 8, not ''"},
      {{"a", "--scale"}, "option --scale needs a value"},
      {{"--name", "", "a"}, "--name '': it makes an empty name"},
      {{"--name=a/{name}", "a"}, "--name 'a/{name}': a name cannot hold a folder separator"},
      {{"--name", "..", "a"}, "--name '..': it names a folder"},
      {{"--name", "{nmae}", "a"}, "--name '{nmae}': a brace opens none of the fields {name}, "
                                  "{date}, {time} and {folder}"},
      {{"--name", "{date", "a"}, "--name '{date': a brace opens none of the fields {name}, "
                                 "{date}, {time} and {folder}"},
      {{"--collision", "keep", "a"}, "--collision takes suffix, replace or fail, not 'keep'"},
      {{"--png-effort", "min", "a"}, "--png-effort takes default or max, not 'min'"},
      {{"-rx", "a"}, "unknown option -rx"},
      {{"-f=png", "a"}, "unknown option -f=png"},
      {{"--recursive=yes", "a"}, "option --recursive takes no value"},
      {{"-r"}, "no FILE or FOLDER given"},
  };
  for (const auto& c : cases) {
    // Goes through the whole program to pin what a caller sees: exit code 2, an empty standard
    // output, and the message followed by the usage line. The input named a is never reported
    // missing, because bad arguments end the run first.
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.code, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    // The message repeats what was typed, so it is expected in the form Shown gives it.
    EXPECT_EQ(r.err, "pelltrim-cli: " + cli::Shown(c.error) + "\nusage: " + cli::kUsageLine + "\n");
  }
}

TEST(CliCollectNames, FieldsFillThePatternAndUnfitCharactersBecomeUnderscores) {
  std::string problem;
  // The pattern holds ':', '?' and '*', which Windows forbids in names. Parsing accepts them; they
  // are replaced when a name is expanded, and the windows flag being an argument lets both rules
  // be checked on either platform.
  const std::optional<cli::NamePattern> pattern =
      cli::ParseNamePattern("{folder}: {name}?{date}T{time}*", &problem);
  ASSERT_TRUE(pattern) << problem;
  EXPECT_TRUE(pattern->UsesDate());
  // Dates are nanoseconds since 1970, so -1000000000 is one second before it and must round down
  // into the day before. In a TZ string the offset is what is added to local time to reach UTC, so
  // JST-9 is nine hours ahead: 12-34-56 becomes 21-34-56. In the last row the pattern wants a date
  // and there is none, so no name comes out.
  const struct {
    const char* tz;
    std::optional<std::int64_t> date;
    bool windows;
    std::optional<std::string> name;
  } cases[] = {
      // 2005-06-15 12:34:56 UTC.
      {"UTC0", 1118838896000000000, false, "B: ZTK0001?2005-06-15T12-34-56*"},
      {"UTC0", 1118838896000000000, true, "B_ ZTK0001_2005-06-15T12-34-56_"},
      // The same moment on a clock nine hours ahead.
      {"JST-9", 1118838896000000000, false, "B: ZTK0001?2005-06-15T21-34-56*"},
      // A moment before 1970, a second before a day's end.
      {"UTC0", -1000000000, false, "B: ZTK0001?1969-12-31T23-59-59*"},
      {"UTC0", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Must stand before ExpandName is called and live through it, since the date fields are
    // written in local time.
    const TimeZone zone(c.tz);
    std::optional<std::string> expected = c.name;
#ifdef _WIN32
    if (c.date && *c.date < 0) expected.reset();  // its C library places nothing before 1970
#endif
    EXPECT_EQ(cli::ExpandName(*pattern, {"ZTK0001", "B", c.date}, c.windows), expected) << c.tz;
  }
  // Without a date field no date is needed; control characters go on Windows.
  const auto plain = cli::ParseNamePattern("x\x01{name}", &problem);
  // The hex escape in the pattern ends at '{', which is no hex digit, so the control character is
  // followed by the field as intended. A letter from a to f there would be swallowed into the
  // escape.
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->UsesDate());
  EXPECT_EQ(cli::ExpandName(*plain, {"n", "f", std::nullopt}, true), "x_n");
  EXPECT_EQ(cli::ExpandName(*plain, {"n", "f", std::nullopt}, false), "x\x01n");
}

TEST_F(CliCollect, TheFolderFieldIsTheNameOfTheFolderAlsoWhenSaidAsDots) {
  // The scratch folder's name is not fixed, so it is read from the path for the last check.
  const std::string folder_name = std::filesystem::path(dir_.path()).filename().string();
  // Folder B is never created in this test: the name comes from working out the path, and B/..
  // leads back to in without B having to exist.
  EXPECT_EQ(cli::FolderNameOf(In("B/ZTK0001.PDB")), "B");
  EXPECT_EQ(cli::FolderNameOf(In("B/../ZTK0001.PDB")), "in");
  EXPECT_EQ(cli::FolderNameOf(In("./ZTK0001.PDB")), "in");
  // The current folder belongs to the whole process, and the tests share that process. The checks
  // between here and the restoring line are EXPECTs, so a mismatch does not leave the test early
  // with the folder changed.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(In(""));
  EXPECT_EQ(cli::FolderNameOf("ZTK0001.PDB"), "in");
  EXPECT_EQ(cli::FolderNameOf("../ZTK0001.PDB"), folder_name);
  std::filesystem::current_path(before);
}

// ------------------------------------------------------------ trees

// The tree of the checks: three levels, two folders holding ZTK0001.PDB.
class CliTree : public CliCollect {
 protected:
  // The base comes first, as it makes the folders. The three pictures are 16, 32 and 48 pixels
  // wide, so an output's picture tells which capture it was made from even when names collide.
  void SetUp() override {
    CliCollect::SetUp();
    // 2005-06-15 12:34:56 and 2006-01-02 03:04:05 on the handheld's clock.
    b_ = Write("A/B/ZTK0001.PDB", PdbDated(0xBED5D0F0u, 16, 16));
    // The header counts seconds from 1904: 0xBFDE48A5 is 3219015845, and less the 2082844800
    // seconds up to 1970 that is 1136171045, the second of the two moments above.
    c_ = Write("A/C/ZTK0001.PDB", PdbDated(0xBFDE48A5u, 32, 16));
    top_ = Write("ZTK0003.PDB", fixtures::WrapPdb(Card(48, 16)));
  }
  std::string b_, c_, top_;
};

TEST_F(CliTree, TheTreeIsMirroredBelowTheOutputFolder) {
  // If it were walked, the count below would be 4. A leading dot hides nothing on Windows, so the
  // attribute is set there.
  Write(".hidden/ZTK0009.PDB", fixtures::WrapPdb(Card(16, 16)));  // hidden: not walked
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(In(".hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif
  std::filesystem::create_directories(In("A/empty"));
#ifndef _WIN32
  std::filesystem::create_directory_symlink(In("A/B"), In("A/link"));
#endif
  const CliResult r = RunCli({"-r", "-o", Out(), In("")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "3 converted, 0 failed\n");
  // The expected text is put together backwards: A is reported before the folders below it, so its
  // line is set in front. A itself holds no capture but has sub-folders that do, and gets no
  // warning for that. Warnings leave the exit code at 0.
  std::string expected = Line(In("A/empty"), std::string("warning: ") + cli::kNoCaptureInFolder);
#ifndef _WIN32
  // The link's folder says so in its one line (A holds no capture itself).
  expected = Line(In("A"), "warning: 1 link to a folder not followed") + expected;
#endif
  EXPECT_EQ(r.err, expected);
  // The list stands in parentheses because the preprocessor would take the commas inside its
  // braces as separators between macro arguments.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"A/B/ZTK0001.BMP", "A/C/ZTK0001.BMP", "ZTK0003.BMP"}));
  EXPECT_EQ(ReadBmp(ReadAll(Out("A/B/ZTK0001.BMP"))), fixtures::MakeTestCard(16, 16, 16));
  EXPECT_EQ(ReadBmp(ReadAll(Out("A/C/ZTK0001.BMP"))), fixtures::MakeTestCard(32, 16, 16));
  // No folder is made for a folder that gives nothing.
  EXPECT_FALSE(std::filesystem::exists(Out("A/empty")));

  // Again, deleting: every capture goes once its file is there, each in its
  // own folder; the tree's folders stay.
  const CliResult again = RunCli({"-r", "--delete-source", "-o", Out(), In("")});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "3 converted, 0 failed\n");
  EXPECT_FALSE(Exists(b_));
  EXPECT_FALSE(Exists(c_));
  EXPECT_FALSE(Exists(top_));
  // The files of the first run were still there, and -r settles collisions by suffix, yet no -2
  // appears: a name counts as taken when this run has used it, not when a file of that name
  // exists.
  EXPECT_EQ(OutFiles().size(), 3u);
}

TEST_F(CliTree, AnOutputFolderInsideTheTreeIsNotWalked) {
  std::filesystem::create_directories(In("pictures"));
  // The second round is the harder one: pictures/ now has folders inside, and walking them would
  // bring a warning for holding no capture.
  for (int run = 0; run < 2; ++run) {
    const CliResult r = RunCli({"-r", "-o", In("pictures"), In("")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no word of pictures/ or of the folders made in it
    EXPECT_EQ(r.out, "3 converted, 0 failed\n");
  }
  EXPECT_TRUE(Exists(In("pictures/A/C/ZTK0001.BMP")));
  EXPECT_FALSE(std::filesystem::exists(In("pictures/pictures")));
}

TEST_F(CliTree, FoldersAreWalkedInNameOrderDepthFirst) {
  // Damaged captures fail with a line each: the lines show the walk's order.
  Bytes damaged = Card(16, 32);
  // Cuts the end off the payload, so the captures are found and opened by name but fail with the
  // reason expected below.
  damaged.resize(damaged.size() - 40);
  // Clears away the tree SetUp made, in/ included; Write makes the folders again as it goes.
  std::filesystem::remove_all(In(""));
  for (const char* name : {"b/ZTK2.PDB", "a/c/ZTK4.PDB", "ZTK9.BSV", "a/B/ZTK5.PDB", "a/ZTK3.PDB",
                           "ZTK1.PDB"}) {
    const std::string n = name;
    Write(name, n.find(".BSV") != std::string::npos ? damaged : fixtures::WrapPdb(damaged));
  }
  // The captures were written in a jumbled order, so the lines cannot come out right by creation
  // order. A folder's own files go before its sub-folders: a/ZTK3.PDB precedes a/B, although B
  // sorts before Z.
  const std::string reason = capture::ErrorText(capture::CaptureError::PayloadTruncated);
  std::string expected;
  for (const char* name : {"ZTK1.PDB", "ZTK9.BSV", "a/ZTK3.PDB", "a/B/ZTK5.PDB", "a/c/ZTK4.PDB",
                           "b/ZTK2.PDB"})
    expected += Line(In(name), reason);
  const CliResult r = RunCli({"-r", "-o", Out(), In("")});
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.out, "0 converted, 6 failed\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(CliTree, NamesCarryTheHeaderDatesAndCollisionsFollowThePolicy) {
  // Date fields follow the local time zone, so it is pinned; otherwise the expected names would
  // depend on the machine.
  const TimeZone utc("UTC0");
  const CliResult dated = RunCli({"-r", "--name", "{date}_{time}", "-o", Out(), In("")});
  EXPECT_EQ(dated.code, 0) << dated.err;
  EXPECT_EQ(dated.out, "3 converted, 0 failed\n");
  const std::vector<std::string> files = OutFiles();
  ASSERT_EQ(files.size(), 3u);
  // ZTK0003.PDB keeps the fixtures' own header date.
  EXPECT_EQ(files, (std::vector<std::string>{"2000-07-25_22-06-56.BMP", "A/B/2005-06-15_12-34-56.BMP",
                                             "A/C/2006-01-02_03-04-05.BMP"}));
  std::filesystem::remove_all(Out());
  std::filesystem::create_directory(Out());

  // Flat: both pictures stay, the second with -2, and a repeated run writes
  // the same names.
  const std::string taken = Line(c_, "warning: written as " + cli::Shown(Out("ZTK0001-2.BMP")) +
                                         ": " + cli::Shown(Out("ZTK0001.BMP")) + " is made from " +
                                         cli::Shown(b_) + " in this run");
  // In the second round both files exist already. A policy that looked at the disk would move on
  // to further suffixes, while this one gives the same two names again.
  for (int run = 0; run < 2; ++run) {
    const CliResult r = RunCli({"--collision", "suffix", "-o", Out(), In("A/B"), In("A/C")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, taken);
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"ZTK0001-2.BMP", "ZTK0001.BMP"}));
    EXPECT_EQ(ReadBmp(ReadAll(Out("ZTK0001.BMP"))), fixtures::MakeTestCard(16, 16, 16));
    EXPECT_EQ(ReadBmp(ReadAll(Out("ZTK0001-2.BMP"))), fixtures::MakeTestCard(32, 16, 16));
  }
  // Resumed, the files there stand for their names: nothing is written.
  const CliResult resumed =
      RunCli({"--skip-existing", "--collision", "suffix", "-o", Out(), In("A/B"), In("A/C")});
  // Names are settled first and then looked up: the second capture stands for ZTK0001-2.BMP, finds
  // it there and is skipped like the first.
  EXPECT_EQ(resumed.out, "0 converted, 2 skipped, 0 failed\n");

  // A name a capture brings of its own is taken in turn.
  const std::string d = Write("D/ZTK0001-2.PDB", fixtures::WrapPdb(Card(16, 32)));
  // The capture from D would be ZTK0001-2 by its own name, but the one from A/C has just been
  // given that. The suffix is added to the full name, which makes ZTK0001-2-2.
  const CliResult third =
      RunCli({"--collision", "suffix", "-o", Out(), In("A/B"), In("A/C"), In("D")});
  EXPECT_EQ(third.code, 0) << third.err;
  EXPECT_EQ(ReadBmp(ReadAll(Out("ZTK0001-2-2.BMP"))), fixtures::MakeTestCard(16, 32, 16));

  // The same moment twice, by --name: a suffix as well (the default there).
  Write("E/ZTK0001.PDB", PdbDated(0xBED5D0F0u, 16, 48));
  // Without -r nothing is mirrored, so both captures land in the output folder itself and their
  // equal dates collide. The height of 48 marks the second one.
  const CliResult same = RunCli({"--name", "{date}_{time}", "-o", Out(), In("A/B"), In("E")});
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(ReadBmp(ReadAll(Out("2005-06-15_12-34-56-2.BMP"))), fixtures::MakeTestCard(16, 48, 16));

  // Replace, the default without --name and -r: today's run, the later wins.
  const CliResult replaced = RunCli({"-o", Out(), In("A/B"), In("A/C")});
  EXPECT_EQ(replaced.code, 0);
  EXPECT_EQ(replaced.err, Line(c_, "warning: its BMP " + cli::Shown(Out("ZTK0001.BMP")) +
                                       " replaces the one made from " + cli::Shown(b_) +
                                       " in this run"));
  EXPECT_EQ(ReadBmp(ReadAll(Out("ZTK0001.BMP"))), fixtures::MakeTestCard(32, 16, 16));

  // Fail: the second job fails and writes nothing; its capture stays.
  std::filesystem::remove_all(Out());
  std::filesystem::create_directory(Out());
  const CliResult failed =
      RunCli({"--collision", "fail", "--delete-source", "-o", Out(), In("A/B"), In("A/C")});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "1 converted, 1 failed\n");
  EXPECT_EQ(failed.err, Line(c_, "its BMP name is taken: " + cli::Shown(Out("ZTK0001.BMP")) +
                                     " is made from " + cli::Shown(b_) + " in this run"));
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"ZTK0001.BMP"});
  // Deleting follows success job by job: the converted capture goes, the one refused its name
  // stays, and D, no input of this run, is untouched.
  EXPECT_FALSE(Exists(b_));
  EXPECT_TRUE(Exists(c_));
  EXPECT_TRUE(Exists(d));
}

TEST_F(CliTree, AFolderTheTreeCannotMakeFailsItsCapturesAlone) {
  ASSERT_TRUE(fixtures::WriteBytes(Out("A"), Bytes{'x'}));  // a file where the folder goes
  // Both A/B and A/C need the folder A, which cannot be made over a file. ZTK0003.PDB goes
  // straight into the output folder and is not held up, hence 1 converted and 2 failed.
  const CliResult r = RunCli({"-r", "--delete-source", "-o", Out(), In("")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "1 converted, 2 failed\n");
  for (const std::string& capture : {b_, c_}) {
    EXPECT_NE(r.err.find("(capture " + cli::Shown(capture) + ", kept)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(Exists(capture));
  }
  // The text after the colon is the system's own reason and differs between platforms, so the
  // search ends there.
  EXPECT_NE(r.err.find("cannot create the folder " + cli::Shown(Out("A")) + ": "), std::string::npos)
      << r.err;
  EXPECT_TRUE(Exists(Out("ZTK0003.BMP")));
}

TEST_F(CliTree, TheProgressLineCountsTheWholeTree) {
  // The second argument turns the progress line on. The total of 3 is summed over the folders, not
  // restarted in each, and the carriage return at the end leaves the cursor where the next text
  // overwrites the line.
  const CliResult shown = RunCli({"-r", "-o", Out(), In("")}, true);
  EXPECT_NE(shown.err.find("[3/3] "), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.back(), '\r');
  const CliResult quiet = RunCli({"-r", "-o", Out(), In("")}, false);
  EXPECT_EQ(quiet.err, "");
}

// ------------------------------------------------------------ folders that give nothing

TEST_F(CliCollect, AFolderOfRenamedCapturesWarnsOnceAndTheRunFails) {
  for (const char* name : {"memos/Memo_1.PDB", "memos/Memo_2.PDB", "memos/Memo_3.bsv"})
    Write(name, fixtures::WrapPdb(Card(16, 16)));
  // Neither converted nor counted: the warning speaks of three files passed over, not four.
  Write("memos/notes.txt", {'x'});
  const std::string warning =
      Line(In("memos"), "warning: no capture here: " + cli::PassedOverText(3));
  const CliResult r = RunCli({"-o", Out(), In("memos")});
  EXPECT_EQ(r.err, warning + kNothing);
  EXPECT_EQ(r.out, "0 converted, 0 failed\n");
  // Nothing failed, yet the run is not a success, so that a script notices a folder that gave no
  // picture. One converted capture beside it is enough for 0, as the mixed run shows.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(cli::PassedOverText(3).find("3 capture files passed over (a folder gives only its "
                                        "ZTK*.PDB and ZTK*.BSV files"),
            0u);
  // With a capture beside it the run converts, and the folder keeps its line.
  const std::string named = Write("ZTK0001.PDB", fixtures::WrapPdb(Card(16, 16)));
  const CliResult mixed = RunCli({"-o", Out(), In("memos"), named});
  EXPECT_EQ(mixed.err, warning);
  EXPECT_EQ(mixed.code, 0);
}

// ------------------------------------------------------------ --scale

// Each capture at every scale, cut and framed: the output's pixels are the
// unscaled, unframed output's, enlarged and framed here.
TEST_F(CliCollect, ScaleEnlargesEachPixelAfterTheCutAndBeforeTheFrame) {
  // The 1 by 1 capture is the smallest case, where every edge of the picture is the same pixel.
  // The other two have rows to cut, so a cut made after enlarging with an unscaled row count would
  // show in the height.
  const struct {
    const char* name;
    Bytes capture;
  } captures[] = {
      {"ONE.BSV", fixtures::WrapBsv(fixtures::TestCardPayload(1, 1, 16, 1, 1))},
      // 16 and 160 rows below the screen.
      {"GREY.PDB", fixtures::WrapPdb(Card(160, 176, 2, 16))},
      {"WIDE.PDB", fixtures::WrapPdb(Card(320, 480, 16, 160))},
  };
  // In memory order blue, green, red; the option takes the same colour as red, green, blue,
  // FF0000.
  const std::uint8_t red[3] = {0x00, 0x00, 0xFF};
  for (const auto& c : captures) {
    const std::string src = Write(c.name, c.capture);
    const std::string bmp = Out(std::string(c.name).substr(0, std::string(c.name).size() - 4) + ".BMP");
    ASSERT_EQ(RunCli({"--screen-only", "-o", Out(), src}).code, 0) << c.name;
    // Read before the loop, since the runs in it write to the same file name.
    const Rgb24Image unscaled = ReadBmp(ReadAll(bmp));
    ASSERT_FALSE(unscaled.Empty()) << c.name;
    for (int n = 1; n <= 8; ++n) {
      const CliResult r = RunCli({"--screen-only", "--scale", std::to_string(n), "--frame",
                                  "outside", "--frame-color", "FF0000", "-o", Out(), src});
      ASSERT_EQ(r.code, 0) << c.name << " x" << n << ": " << r.err;
      const Rgb24Image got = ReadBmp(ReadAll(bmp));
      // The frame stays one pixel wide at any scale. For the 320 pixel wide capture at 8 that is
      // 320 * 8 + 2 = 2562; framing before enlarging would give 322 * 8 = 2576.
      ASSERT_EQ(got.width, unscaled.width * n + 2) << c.name << " x" << n;
      ASSERT_EQ(got.height, unscaled.height * n + 2) << c.name << " x" << n;
      EXPECT_TRUE(got == FramedOutside(Enlarged(unscaled, n), red)) << c.name << " x" << n;
    }
  }
  // A PNG keeps the palette and depth of the picture before.
  const std::string grey = In("GREY.PDB");
  ASSERT_EQ(RunCli({"-f", "png", "-o", Out(), grey}).code, 0);
  // Decoded before the next run, which writes GREY.PNG anew. Enlarging repeats pixels and adds no
  // colour, so there is no cause for a larger palette or a greater depth.
  const testpng::Decoded one = testpng::ReadPng(ReadAll(Out("GREY.PNG")));
  ASSERT_EQ(RunCli({"-fpng", "--scale=5", "-o", Out(), grey}).code, 0);
  const testpng::Decoded five = testpng::ReadPng(ReadAll(Out("GREY.PNG")));
  ASSERT_EQ(one.error, "");
  ASSERT_EQ(five.error, "");
  EXPECT_EQ(five.depth, one.depth);
  EXPECT_EQ(five.color_type, one.color_type);
  EXPECT_EQ(five.palette_size, one.palette_size);
  EXPECT_TRUE(five.image == Enlarged(one.image, 5));
}

TEST_F(CliCollect, AnEnlargementPastTheRasterLimitFailsWithItsReason) {
  // 1,040 pixels a side at 8: 8,320 by 8,320, past 8,192 by 8,192.
  const std::string src = Write("BIG.BSV", fixtures::WrapBsv(Card(1040, 1040, 1)));
  const CliResult r = RunCli({"--scale", "8", "-o", Out(), src});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, Line(src, capture::ErrorText(capture::CaptureError::TooLarge)));
  // The size is refused before an output is left behind: not even an empty file remains.
  EXPECT_TRUE(OutFiles().empty());
}

// ------------------------------------------------------------ today's runs

// The new options at their defaults, and a walk of a folder without
// sub-folders, write exactly what a run without them writes.
TEST_F(CliCollect, TheDefaultsWriteTodaysFiles) {
  // The two captures have different names on purpose. -r and --name change the default policy to
  // suffix, and without a collision that must make no difference to the files.
  Write("ZTK0001.PDB", fixtures::WrapPdb(Card(32, 48, 16, 16)));
  Write("ZTK0002.BSV", fixtures::WrapBsv(Card(160, 160, 2)));
  const std::vector<std::string> common = {"--screen-only", "--frame", "inside", "-o", Out()};
  std::vector<std::vector<Bytes>> outputs;
  // The first entry adds no option and is the baseline. The output folder is kept between rounds,
  // so files are replaced under the same names, and a variant that chose another name would add an
  // entry to the list checked below.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {"--scale", "1", "--collision", "replace", "--png-effort",
                                     "default"}, {"-r"}, {"--name", "{name}"}}) {
    for (const char* format : {"bmp", "png"}) {
      std::vector<std::string> args = common;
      args.insert(args.end(), extra.begin(), extra.end());
      args.insert(args.end(), {"-f", format, In("")});
      const CliResult r = RunCli(args);
      ASSERT_EQ(r.code, 0) << r.err;
      ASSERT_EQ(r.err, "");
    }
    std::vector<Bytes> files;
    for (const std::string& name : OutFiles()) files.push_back(ReadAll(Out(name)));
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0001.PNG", "ZTK0002.BMP",
                                                    "ZTK0002.PNG"}));
    outputs.push_back(files);
  }
  // Compares contents byte for byte, in the sorted order of names. A bare EXPECT_TRUE keeps a
  // mismatch from printing whole files; the number tells which variant differs.
  for (std::size_t i = 1; i < outputs.size(); ++i) EXPECT_TRUE(outputs[i] == outputs[0]) << i;
}

}  // namespace
