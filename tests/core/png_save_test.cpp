// PNG through the whole program: pelltrim-cli's --format option and the
// engine's rules for a PNG job (the name, the pixels, deletion only beside
// the same bytes). The PNG files are read by the test tree's own reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "fixtures/capture_builder.h"
#include "output/bmp.h"
#include "tests/core/png_reader.h"
#include "tests/core/scratch_folder.h"
#include "tests/core/time_zone.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

int RunCli(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::ostringstream out, error;
  const int code = cli::Run(args, out, error, false, nullptr);
  if (err) *err = error.str();
  return code;
}

TEST(CliFormat, EveryFormOfTheOption) {
  const struct {
    std::vector<std::string> args;
    convert::Format format;
  } good[] = {
      {{"a.pdb"}, convert::Format::Bmp},
      {{"--format", "png", "a.pdb"}, convert::Format::Png},
      {{"--format=png", "a.pdb"}, convert::Format::Png},
      {{"-f", "png", "a.pdb"}, convert::Format::Png},
      {{"a.pdb", "-f", "bmp"}, convert::Format::Bmp},
      {{"-f", "png", "--format", "bmp", "a.pdb"}, convert::Format::Bmp},  // the last one holds
  };
  for (const auto& c : good) {
    const cli::ParseResult p = cli::ParseArgs(c.args);
    ASSERT_TRUE(p.ok()) << c.args[0] << ": " << p.error;
    EXPECT_EQ(p.options.format, c.format) << c.args[0];
    EXPECT_EQ(p.options.inputs, std::vector<std::string>{"a.pdb"});
  }
  const struct {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--format", "gif", "a.pdb"}, "--format takes bmp or png, not 'gif'"},
      {{"-f", "", "a.pdb"}, "--format takes bmp or png, not ''"},
      {{"a.pdb", "-f"}, "option -f needs a value"},
      {{"a.pdb", "--format"}, "option --format needs a value"},
  };
  for (const auto& c : bad) EXPECT_EQ(cli::ParseArgs(c.args).error, c.error);
}

TEST(CliFormat, PngEffort) {
  EXPECT_EQ(cli::ParseArgs({"a.pdb"}).options.png_effort, convert::PngEffort::Default);
  EXPECT_EQ(cli::ParseArgs({"--png-effort", "max", "a.pdb"}).options.png_effort, convert::PngEffort::Max);
  EXPECT_EQ(cli::ParseArgs({"--png-effort=default", "a.pdb"}).options.png_effort,
            convert::PngEffort::Default);
  EXPECT_EQ(cli::ParseArgs({"--png-effort", "best", "a.pdb"}).error,
            "--png-effort takes default or max, not 'best'");
}

class PngSave : public ::testing::Test {
 protected:
  std::string Capture(const std::string& name, const Bytes& payload) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(fixtures::WriteBytes(path, fixtures::WrapPdb(payload, 3)));
    return path;
  }
  testpng::Decoded Png(const std::string& name) { return testpng::ReadPng(ReadAll(out_ / name)); }

  ScratchFolder dir_, out_;
};

// The file is NAME.PNG and holds the capture's picture, cut and framed as
// asked; BMP stays the default.
TEST_F(PngSave, TheCliWritesNamePngWithThePicture) {
  const std::string capture = Capture("ZTK0001.PDB", fixtures::TestCardPayload(48, 32, 16, 16, 16, 8));
  const capture::Rgb24Image card = fixtures::MakeTestCard(48, 32, 16);

  ASSERT_EQ(RunCli({"-f", "png", "--output", out_.path(), capture}), 0);
  EXPECT_EQ(out_.Names(), std::vector<std::string>{"ZTK0001.PNG"});
  testpng::Decoded d = Png("ZTK0001.PNG");
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.image, card);

  // Cut to the 24 screen rows, then framed in pure red: 50 by 26, the
  // ring red, the inside the card's top rows.
  ASSERT_EQ(RunCli({"--format=png", "--screen-only", "--frame", "outside", "--frame-color", "FF0000",
                    "--output", out_.path(), capture}),
            0);
  d = Png("ZTK0001.PNG");
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.image.width, 50);
  ASSERT_EQ(d.image.height, 26);
  for (std::int32_t y = 0; y < 26; ++y)
    for (std::int32_t x = 0; x < 50; ++x) {
      const std::uint8_t* got = d.image.Row(y) + 3 * x;
      const bool ring = x == 0 || y == 0 || x == 49 || y == 25;
      const std::uint8_t red[3] = {0, 0, 0xFF};
      const std::uint8_t* want = ring ? red : card.Row(y - 1) + 3 * (x - 1);
      ASSERT_EQ(Bytes(got, got + 3), Bytes(want, want + 3)) << x << "," << y;
    }

  ASSERT_EQ(RunCli({"--output", out_.path(), capture}), 0);
  EXPECT_EQ(out_.Names(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0001.PNG"}));
  Bytes bmp;
  output::EncodeBmp(card, bmp);
  EXPECT_EQ(ReadAll(out_ / "ZTK0001.BMP"), bmp);
}

// Deleting sources: a PNG of the same bytes already there counts as saved
// and the capture goes; a PNG of another picture is never replaced and
// the capture stays.
TEST_F(PngSave, DeletionOnlyBesideTheSameBytes) {
  const Bytes card = fixtures::TestCardPayload(32, 32, 8, 16, 16);
  const std::string capture = Capture("ZTK0002.PDB", card);
  ASSERT_EQ(RunCli({"-f", "png", "--delete-source", "--output", out_.path(), capture}), 0);
  EXPECT_FALSE(Exists(capture));
  const Bytes first = ReadAll(out_ / "ZTK0002.PNG");
  ASSERT_EQ(testpng::ReadPng(first).error, "");

  Capture("ZTK0002.PDB", card);
  ASSERT_EQ(RunCli({"-f", "png", "--delete-source", "--output", out_.path(), capture}), 0);
  EXPECT_FALSE(Exists(capture));
  EXPECT_EQ(ReadAll(out_ / "ZTK0002.PNG"), first);

  Capture("ZTK0002.PDB", fixtures::TestCardPayload(32, 32, 4, 16, 16));
  std::string err;
  EXPECT_EQ(RunCli({"-f", "png", "--delete-source", "--output", out_.path(), capture}, &err), 1);
  EXPECT_TRUE(Exists(capture));
  EXPECT_EQ(ReadAll(out_ / "ZTK0002.PNG"), first);
  EXPECT_NE(err.find("ZTK0002.PDB"), std::string::npos) << err;
  // The reason names what is there: a PNG, not a BMP.
  EXPECT_NE(err.find("a different PNG of that name exists"), std::string::npos) << err;
}

// With --keep-date the PNG carries the capture's header date as its
// Creation Time text, in UTC (the date read in this machine's zone, here
// UTC), and the same capture gives the same bytes again; without it there
// is no text.
TEST_F(PngSave, KeepDateWritesTheCreationTime) {
  const scratch::TimeZone utc("UTC0");
  Bytes pdb = fixtures::WrapPdb(fixtures::TestCardPayload(32, 32, 8, 16, 16));
  const std::uint32_t palm = 0xBED5D0F0u;  // 2005-06-15 12:34:56 on the handheld's clock
  for (int i = 0; i < 4; ++i) pdb[36 + i] = static_cast<std::uint8_t>(palm >> (24 - 8 * i));
  const std::string capture = dir_ / "ZTK0003.PDB";
  ASSERT_TRUE(fixtures::WriteBytes(capture, pdb));

  ASSERT_EQ(RunCli({"-f", "png", "--keep-date", "--output", out_.path(), capture}), 0);
  const Bytes first = ReadAll(out_ / "ZTK0003.PNG");
  testpng::Decoded d = testpng::ReadPng(first);
  ASSERT_EQ(d.error, "");
  std::vector<std::string> types;
  for (const testpng::Chunk& c : d.chunks) types.push_back(c.type);
  ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "tEXt", "IDAT", "IEND"}));
  EXPECT_EQ(std::string(d.chunks[2].data.begin(), d.chunks[2].data.end()),
            std::string("Creation Time\0Wed, 15 Jun 2005 12:34:56 +0000", 45));
  EXPECT_EQ(d.image, fixtures::MakeTestCard(32, 32, 8));

  ASSERT_EQ(RunCli({"-f", "png", "--keep-date", "--output", out_.path(), capture}), 0);
  EXPECT_EQ(ReadAll(out_ / "ZTK0003.PNG"), first);
  ASSERT_EQ(RunCli({"-f", "png", "--output", out_.path(), capture}), 0);
  d = testpng::ReadPng(ReadAll(out_ / "ZTK0003.PNG"));
  ASSERT_EQ(d.error, "");
  for (const testpng::Chunk& c : d.chunks) EXPECT_NE(c.type, "tEXt");
}

}  // namespace
