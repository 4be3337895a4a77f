// pelltrim-cli, run in-process: usage, intake, conversion, failures and the
// rules that keep a source until its picture is safe.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "convert/save_engine.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/run.h"
#include "output/bmp.h"
#include "sys/file_io.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"
#include "tests/support/capture_builder.h"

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

CliResult RunCli(const std::vector<std::string>& args, bool progress = false) {
  std::ostringstream out, err;
  CliResult r;
  r.code = cli::Run(args, out, err, progress);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A small capture: a w by h test card in 16 by 16 tiles, 16 bits per pixel.
Bytes CardPayload(int w, int h, std::uint8_t rows_below_screen = 0) {
  return testsupport::TestCardPayload(w, h, 16, 16, 16, rows_below_screen);
}

std::string WriteFile(const std::string& path, const Bytes& bytes) {
  EXPECT_TRUE(testsupport::WriteBytes(path, bytes)) << path;
  return path;
}

std::string TargetDiffersText() {
  convert::Outcome o;
  o.reason = convert::Reason::TargetDiffers;
  return convert::Describe(o);
}

// The BMP that converting this payload should give, with no options.
Bytes ExpectedBmp(const Bytes& payload) {
  capture::Rgb24Image picture;
  std::int32_t screen_rows = 0;
  EXPECT_EQ(capture::DecodeCapture(payload, picture, screen_rows), capture::CaptureError::None);
  Bytes bmp;
  output::EncodeBmp(picture, bmp);
  return bmp;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
    in_ = dir_ / "in";
    out_ = dir_ / "out";
  }
  void TearDown() override { sys::faults::ClearFaults(); }
  std::string In(const std::string& name) const { return sys::JoinPath(in_, name); }
  std::string Out(const std::string& name) const { return sys::JoinPath(out_, name); }
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder dir_;
  std::string in_, out_;
};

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
      {"-x", "a.pdb"},
  };
  for (const auto& args : cases) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.code, cli::kExitUsage) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find(std::string("usage: ") + cli::kUsageLine), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliOptions, HelpShowsTheUsage) {
  const CliResult r = RunCli({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind(std::string("usage: ") + cli::kUsageLine + "\n", 0), 0u);
  EXPECT_STREQ(cli::kUsageLine,
               "pelltrim-cli [--output DIR] [--frame outside|inside] [--frame-color RRGGBB] "
               "[--screen-only] [--delete-source] FILE|FOLDER...");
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

TEST_F(CliTest, TargetNames) {
  cli::Options o;
  o.output_dir = out_;
  EXPECT_EQ(cli::TargetFor(o, In("ZTK0001.PDB")), Out("ZTK0001.BMP"));
  EXPECT_EQ(cli::TargetFor(o, In("A.B.BSV")), Out("A.B.BMP"));
  EXPECT_EQ(cli::TargetFor(o, "NOTE"), Out("NOTE.BMP"));
  EXPECT_EQ(cli::TargetFor(o, "C:\\Sync\\ZTK0001.PDB"), Out("ZTK0001.BMP"));
  EXPECT_EQ(cli::TargetFor(o, "sub/dir/Z.PDB"), Out("Z.BMP"));
  EXPECT_EQ(cli::TargetFor(o, "D:sub\\x/Y.bsv"), Out("Y.BMP"));
}

TEST_F(CliTest, FolderGivesItsPdbCapturesThenItsBsvCaptures) {
  const Bytes payload = CardPayload(16, 16);
  WriteFile(In("ZTK0002.BSV"), testsupport::WrapBsv(payload));
  WriteFile(In("ZTK0001.PDB"), testsupport::WrapPdb(payload));
  WriteFile(In("OTHER.PDB"), testsupport::WrapPdb(payload));
  WriteFile(In("ZTK0005.PDB"), {'n', 'o', 't', 'e', 's'});  // not a capture: passed over
  std::filesystem::create_directory(In("ZTK0006.PDB"));       // a folder: skipped
#ifdef _WIN32
  WriteFile(In("ZTK0003.PDB"), testsupport::WrapPdb(payload));
  ASSERT_TRUE(SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif

  const std::vector<cli::WorkItem> items = cli::CollectInputs({in_});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, In("ZTK0001.PDB"));
  EXPECT_EQ(items[1].path, In("ZTK0002.BSV"));
  EXPECT_EQ(items[0].refused, "");

  const CliResult r = RunCli({"--output", out_, in_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "2 converted, 0 failed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0002.BMP"}));
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), ExpectedBmp(payload));
#ifdef _WIN32
  SetFileAttributesA(In("ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST_F(CliTest, LowerCaseCaptureNamesAreCollected) {
  WriteFile(In("ztk0004.pdb"), testsupport::WrapPdb(CardPayload(16, 16)));
  const std::vector<cli::WorkItem> items = cli::CollectInputs({in_});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, In("ztk0004.pdb"));
}

TEST_F(CliTest, FilesAreTakenByExtensionAndContent) {
  const Bytes payload = CardPayload(16, 16);
  // A PDB whose bytes would pass as a BSV but whose creator is not ours.
  testsupport::PdbOptions foreign;
  foreign.creator = "abcd";
  testsupport::PdbRecord record;
  record.content = payload;
  Bytes foreign_pdb = testsupport::BuildPdb({record}, foreign);
  foreign_pdb[0] = 'B';
  foreign_pdb[1] = 'D';
  const std::vector<cli::WorkItem> items = cli::CollectInputs({
      WriteFile(In("picture.Bsv"), testsupport::WrapBsv(payload)),
      WriteFile(In("notes.txt"), payload),
      WriteFile(In("foreign.PDB"), foreign_pdb),
      In("missing.pdb"),
  });
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].refused, "");
  EXPECT_EQ(items[1].refused, "not a capture");
  EXPECT_EQ(items[2].refused, "not a capture");
  EXPECT_EQ(items[3].refused, capture::ErrorText(capture::CaptureError::CannotOpen));
}

TEST_F(CliTest, OneLinePerFailedFileWithItsReason) {
  const Bytes good = CardPayload(16, 16);
  const Bytes broken = {'B', 'D', 0, 0, 0, 0};  // passes the BSV test, fails the decode
  capture::Rgb24Image unused;
  std::int32_t rows = 0;
  const capture::CaptureError broken_error = capture::DecodeCapture(broken, unused, rows);
  ASSERT_NE(broken_error, capture::CaptureError::None);

  const std::string files[] = {
      WriteFile(In("good.pdb"), testsupport::WrapPdb(good)),
      WriteFile(In("notes.txt"), {'x'}),
      WriteFile(In("fake.pdb"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'b'}),
      In("missing.bsv"),
      WriteFile(In("broken.bsv"), broken),
  };
  const CliResult r = RunCli({"--output", out_, files[0], files[1], files[2], files[3], files[4]});
  EXPECT_EQ(r.code, cli::kExitSomeFailed);
  EXPECT_EQ(r.err, files[1] + ": not a capture\n" + files[2] + ": not a capture\n" + files[3] +
                       ": " + capture::ErrorText(capture::CaptureError::CannotOpen) + "\n" +
                       files[4] + ": " + capture::ErrorText(broken_error) + "\n");
  EXPECT_EQ(r.out, "1 converted, 4 failed\n");
  EXPECT_EQ(OutNames(), std::vector<std::string>{"good.BMP"});
}

TEST_F(CliTest, MissingOutputFolderFailsEveryFile) {
  const std::string src = WriteFile(In("A.PDB"), testsupport::WrapPdb(CardPayload(16, 16)));
  const CliResult r = RunCli({"--output", sys::JoinPath(out_, "nope"), src});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, src + ": cannot create the BMP: No such file or directory\n");
  EXPECT_EQ(r.out, "0 converted, 1 failed\n");
}

TEST_F(CliTest, DefaultOutputIsTheCurrentFolder) {
  const std::string src = WriteFile(In("A.PDB"), testsupport::WrapPdb(CardPayload(16, 16)));
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(out_);
  const CliResult r = RunCli({src});
  std::filesystem::current_path(before);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OutNames(), std::vector<std::string>{"A.BMP"});
}

TEST_F(CliTest, ScreenOnlyFrameAndColour) {
  // 320 by 480 with 160 rows below the screen.
  const std::string src =
      WriteFile(In("ZTK0001.BSV"), testsupport::WrapBsv(CardPayload(320, 480, 160)));
  CliResult r = RunCli({"--output", out_, src});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")).size(), 460854u);

  r = RunCli({"--output", out_, "--screen-only", "--frame", "outside", "--frame-color", "FF0000",
              src});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes bmp = ReadAll(Out("ZTK0001.BMP"));
  ASSERT_EQ(bmp.size(), output::BmpFileSize(322, 322));
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 57), (Bytes{0x00, 0x00, 0xFF}));

  r = RunCli({"--output", out_, "--screen-only", "--frame", "inside", "--frame-color", "0000FF",
              src});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes inside = ReadAll(Out("ZTK0001.BMP"));
  ASSERT_EQ(inside.size(), output::BmpFileSize(320, 320));
  EXPECT_EQ(Bytes(inside.begin() + 54, inside.begin() + 57), (Bytes{0xFF, 0x00, 0x00}));
}

TEST_F(CliTest, DeleteSourceAfterTheBmpIsInPlace) {
  const Bytes payload = CardPayload(32, 16);
  const std::string src = WriteFile(In("ZTK0001.PDB"), testsupport::WrapPdb(payload, 2));
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(Exists(src));
  EXPECT_EQ(ReadAll(Out("ZTK0001.BMP")), ExpectedBmp(payload));
}

TEST_F(CliTest, DeleteSourceNeverTwiceIntoOneTarget) {
  std::filesystem::create_directory(In("A"));
  std::filesystem::create_directory(In("B"));
  const Bytes first = CardPayload(16, 16), second = CardPayload(32, 32);
  const std::string a = WriteFile(sys::JoinPath(In("A"), "X.PDB"), testsupport::WrapPdb(first));
  const std::string b = WriteFile(sys::JoinPath(In("B"), "X.BSV"), testsupport::WrapBsv(second));

  const CliResult r = RunCli({"--output", out_, "--delete-source", a, b});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, b + ": " + TargetDiffersText() + "\n");
  EXPECT_EQ(r.out, "1 converted, 1 failed\n");
  EXPECT_FALSE(Exists(a));
  EXPECT_TRUE(Exists(b));  // the only copy of the second picture stays
  EXPECT_EQ(ReadAll(Out("X.BMP")), ExpectedBmp(first));

  // Without deleting, the second simply replaces the first.
  const std::string a2 = WriteFile(sys::JoinPath(In("A"), "X.PDB"), testsupport::WrapPdb(first));
  const CliResult plain = RunCli({"--output", out_, a2, b});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(ReadAll(Out("X.BMP")), ExpectedBmp(second));
}

TEST_F(CliTest, SameTargetIsDecidedByIdentityNotByName) {
  std::filesystem::create_directory(In("A"));
  std::filesystem::create_directory(In("B"));
  const std::string a =
      WriteFile(sys::JoinPath(In("A"), "X.PDB"), testsupport::WrapPdb(CardPayload(16, 16)));
  const std::string b =
      WriteFile(sys::JoinPath(In("B"), "x.bsv"), testsupport::WrapBsv(CardPayload(32, 32)));
  const CliResult r = RunCli({"--output", out_, "--delete-source", a, b});
#ifdef _WIN32
  // X.BMP and x.BMP are one file here.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, b + ": " + TargetDiffersText() + "\n");
  EXPECT_TRUE(Exists(b));
#else
  // Two files on a case-sensitive file system: both written, both sources gone.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"X.BMP", "x.BMP"}));
  EXPECT_FALSE(Exists(b));
#endif
  EXPECT_FALSE(Exists(a));
}

TEST_F(CliTest, TargetThatIsTheSourceIsRefused) {
  const Bytes capture = testsupport::WrapPdb(CardPayload(16, 16));
  const std::string src = WriteFile(In("X.PDB"), capture);
  std::error_code ec;
  std::filesystem::create_hard_link(src, Out("X.BMP"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 1);
  convert::Outcome is_source;
  is_source.reason = convert::Reason::TargetIsSource;
  EXPECT_EQ(r.err, src + ": " + convert::Describe(is_source) + "\n");
  EXPECT_EQ(ReadAll(src), capture);
  EXPECT_EQ(ReadAll(Out("X.BMP")), capture);
}

TEST_F(CliTest, EmptyBmpIsWrittenButKeepsItsSource) {
  // ScreenRows 0 (all 16 rows below the screen) and ScreenRows -4.
  for (std::uint8_t below : {16, 20}) {
    const std::string src =
        WriteFile(In("E.BSV"), testsupport::WrapBsv(CardPayload(16, 16, below)));
    const CliResult r = RunCli({"--output", out_, "--screen-only", "--delete-source", src});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 converted, 0 failed\n");
    EXPECT_NE(r.err.find(src + ": source kept"), std::string::npos) << r.err;
    EXPECT_TRUE(Exists(src));
    EXPECT_TRUE(Exists(Out("E.BMP")));
    EXPECT_EQ(ReadAll(Out("E.BMP")).size(), 0u);
  }
  // Framed outside, the same capture gives an 18 by 2 frame alone: none of the
  // picture's pixels, so the source stays too.
  std::filesystem::remove(Out("E.BMP"));
  const std::string src = WriteFile(In("E.BSV"), testsupport::WrapBsv(CardPayload(16, 16, 16)));
  const CliResult r =
      RunCli({"--output", out_, "--screen-only", "--frame", "outside", "--delete-source", src});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(Out("E.BMP")).size(), output::BmpFileSize(18, 2));
  EXPECT_NE(r.err.find(src + ": source kept"), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(src));
}

TEST_F(CliTest, FailedWriteKeepsTheSourceAndTheEarlierBmp) {
  const std::string src = WriteFile(In("X.PDB"), testsupport::WrapPdb(CardPayload(16, 16)));
  WriteFile(Out("X.BMP"), {'o', 'l', 'd'});
  // Without deletion the earlier BMP would be replaced, were it not for the fault.
  for (sys::FaultOp op : {sys::FaultOp::Create, sys::FaultOp::Write, sys::FaultOp::Flush,
                          sys::FaultOp::Move}) {
    sys::faults::FailNth(op, 1);
    const CliResult r = RunCli({"--output", out_, src});
    EXPECT_EQ(r.code, 1) << static_cast<int>(op);
    EXPECT_EQ(r.out, "0 converted, 1 failed\n");
    EXPECT_TRUE(Exists(src));
    EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(OutNames(), std::vector<std::string>{"X.BMP"});
  }
}

TEST_F(CliTest, SourceThatCannotBeDeletedIsStillASuccess) {
  const std::string src = WriteFile(In("X.PDB"), testsupport::WrapPdb(CardPayload(16, 16)));
  sys::faults::FailNth(sys::FaultOp::Delete, 1);
  const CliResult r = RunCli({"--output", out_, "--delete-source", src});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "1 converted, 0 failed\n");
  EXPECT_NE(r.err.find(src + ": source kept"), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(src));
}

TEST_F(CliTest, ProgressLineOnlyOnATerminalBatch) {
  const Bytes capture = testsupport::WrapPdb(CardPayload(16, 16));
  const std::string a = WriteFile(In("A.PDB"), capture), b = WriteFile(In("B.PDB"), capture);
  const CliResult quiet = RunCli({"--output", out_, a, b}, false);
  EXPECT_EQ(quiet.err, "");
  const CliResult shown = RunCli({"--output", out_, a, b}, true);
  EXPECT_NE(shown.err.find("[2/2]"), std::string::npos);
  EXPECT_EQ(shown.err.back(), '\r');  // the line is cleared at the end
  const CliResult single = RunCli({"--output", out_, a}, true);
  EXPECT_EQ(single.err, "");
}

TEST_F(CliTest, HeldFilesFailAndLoseNothing) {
#ifdef _WIN32
  const Bytes capture = testsupport::WrapPdb(CardPayload(16, 16));
  const std::string src = WriteFile(In("X.PDB"), capture);
  {
    // A source held open elsewhere cannot be read.
    scratch::HeldFile held(src);
    if (held.missing()) GTEST_SKIP() << "hold_file.exe is not built beside core_tests";
    ASSERT_EQ(held.error(), "");
    const CliResult r = RunCli({"--output", out_, "--delete-source", src});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, src + ": " + capture::ErrorText(capture::CaptureError::CannotOpen) + "\n");
  }
  WriteFile(Out("X.BMP"), {'o', 'l', 'd'});
  {
    // A target held open elsewhere is not replaced, and the source stays.
    scratch::HeldFile held(Out("X.BMP"));
    ASSERT_EQ(held.error(), "");
    const CliResult kept = RunCli({"--output", out_, "--delete-source", src});
    EXPECT_EQ(kept.code, 1);
    EXPECT_EQ(kept.err, src + ": " + TargetDiffersText() + "\n");
    const CliResult r = RunCli({"--output", out_, src});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind(src + ": cannot move the BMP into place: ", 0), 0u) << r.err;
  }
  EXPECT_EQ(ReadAll(src), capture);
  EXPECT_EQ(ReadAll(Out("X.BMP")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(OutNames(), std::vector<std::string>{"X.BMP"});
#else
  GTEST_SKIP() << "POSIX has no mandatory locking: held files are tested under Wine";
#endif
}

}  // namespace
