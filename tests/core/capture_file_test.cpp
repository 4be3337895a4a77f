// Capture containers: the content tests, the extension rule, the payload
// reader and the gathering of PDB records, on real files in a temp folder.
#include "capture/capture_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "capture/decoder.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"
#include "tests/support/capture_builder.h"


namespace {

using capture::CaptureError;
using capture::HasBsvExtension;
using capture::IsBsvCapture;
using capture::IsPdbCapture;
using capture::ReadCapturePayload;
using testsupport::BuildPdb;
using testsupport::PdbOptions;
using testsupport::PdbRecord;
using Bytes = std::vector<std::uint8_t>;

class CaptureFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(testsupport::WriteBytes(path, bytes)) << path;
    return path;
  }

  scratch::ScratchFolder dir_;
};

// A payload of n bytes that begins with "BD" and counts upwards, so that any
// misplaced byte shows.
Bytes Counting(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  if (n >= 2) b[0] = 'B', b[1] = 'D';
  return b;
}

PdbRecord Record(Bytes content) {
  PdbRecord r;
  r.content = std::move(content);
  return r;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// ------------------------------------------------------------ the extension rule

TEST(CaptureExtensionTest, BsvByExtensionAlone) {
  struct Case {
    const char* path;
    bool bsv;
  };
  for (const Case c : {Case{"ZTK0001.bsv", true}, Case{"ZTK0001.BSV", true},
                       Case{"ZTK0001.Bsv", true}, Case{"C:\\Sync\\ZTK0001.BSV", true},
                       Case{".bsv", true}, Case{"ZTK0001.PDB", false}, Case{"ZTK0001", false},
                       Case{"ZTK0001.BSV.bak", false}, Case{"ZTK0001.BSVX", false},
                       Case{"C:\\dir.bsv\\ZTK0001", false}, Case{"C:dir.bsv\\x", false},
                       Case{"A.bsv:", false}, Case{"ZTK0001.", false}}) {
    EXPECT_EQ(HasBsvExtension(c.path), c.bsv) << c.path;
  }
}

TEST_F(CaptureFileTest, ReadChoosesTheFormByExtension) {
  const Bytes payload = Counting(40);
  for (const char* name : {"a.bsv", "b.BSV", "c.Bsv"}) {
    const auto r = ReadCapturePayload(Write(name, payload));
    ASSERT_TRUE(r.ok()) << name << ": " << capture::ErrorText(r.error);
    EXPECT_EQ(r.payload, payload) << name;
  }
  // The same bytes under other names are read as PDB captures, which these
  // bytes are not.
  for (const char* name : {"d.PDB", "e", "ZTK0001.BSV.bak"}) {
    EXPECT_FALSE(ReadCapturePayload(Write(name, payload)).ok()) << name;
  }
  // And a PDB capture named .bsv is read as a BSV capture: its whole file.
  const Bytes pdb = testsupport::WrapPdb(payload, 2);
  const auto as_bsv = ReadCapturePayload(Write("f.bsv", pdb));
  ASSERT_TRUE(as_bsv.ok());
  EXPECT_EQ(as_bsv.payload, pdb);
  const auto as_pdb = ReadCapturePayload(Write("ZTK0001.BSV.bak", pdb));
  ASSERT_TRUE(as_pdb.ok());
  EXPECT_EQ(as_pdb.payload, payload);
}

// ------------------------------------------------------------ content tests

TEST_F(CaptureFileTest, ContentTests) {
  const Bytes payload = Counting(48);
  const std::string pdb = Write("ZTK0001.PDB", testsupport::WrapPdb(payload, 2));
  const std::string bsv = Write("ZTK0002.BSV", payload);
  EXPECT_TRUE(IsPdbCapture(pdb));
  EXPECT_FALSE(IsBsvCapture(pdb));
  EXPECT_TRUE(IsBsvCapture(bsv));
  EXPECT_FALSE(IsPdbCapture(bsv));
  // The name plays no part.
  EXPECT_TRUE(IsBsvCapture(Write("picture.txt", payload)));

  PdbOptions other_creator;
  other_creator.creator = "tqNX";
  EXPECT_FALSE(IsPdbCapture(Write("other.PDB", BuildPdb({Record(payload)}, other_creator))));

  Bytes no_bd = payload;
  no_bd[1] = 'X';
  EXPECT_FALSE(IsPdbCapture(Write("nobd.PDB", testsupport::WrapPdb(no_bd, 1))));

  // Only the creator code, entry 0's offset and the first two content bytes
  // count: no record count, no type, no "DBLK".
  PdbOptions loose;
  loose.record_count = 0;
  loose.type = "????";
  PdbRecord untagged = Record(payload);
  untagged.tag = {'X', 'X', 'X', 'X'};
  EXPECT_TRUE(IsPdbCapture(Write("loose.PDB", BuildPdb({untagged}, loose))));

  for (const Bytes& tiny : {Bytes{}, Bytes{'B'}}) {
    const std::string p = Write("tiny.PDB", tiny);
    EXPECT_FALSE(IsPdbCapture(p));
    EXPECT_FALSE(IsBsvCapture(p));
  }
  // A file that ends right after the creator code.
  Bytes cut = testsupport::WrapPdb(payload, 1);
  cut.resize(68);
  EXPECT_FALSE(IsPdbCapture(Write("cut.PDB", cut)));

  const std::string missing = dir_ / "missing.PDB";
  EXPECT_FALSE(IsPdbCapture(missing));
  EXPECT_FALSE(IsBsvCapture(missing));
  EXPECT_EQ(ReadCapturePayload(missing).error, CaptureError::CannotOpen);
  // A folder is no capture either.
  EXPECT_FALSE(IsBsvCapture(dir_.path()));
  EXPECT_FALSE(ReadCapturePayload(dir_.path()).ok());
}

TEST_F(CaptureFileTest, FirstRecordPastSixtyFourKilobytesIsTestedAtItsLowBytes) {
  const Bytes payload = Counting(48);
  PdbOptions options;
  options.padding_before_records = 65536 + 200 - (78 + 8 + 2);
  Bytes file = BuildPdb({Record(payload)}, options);
  ASSERT_EQ(file[65536 + 200 + 8], 'B');
  const std::uint64_t x = 200;
  // Bytes x + 8 and x + 9 lie in the padding: zeros, so not a capture ...
  EXPECT_FALSE(IsPdbCapture(Write("far.PDB", file)));
  // ... until they read "BD", though the record itself is unchanged.
  file[x + 8] = 'B';
  file[x + 9] = 'D';
  const std::string path = Write("far.PDB", file);
  EXPECT_TRUE(IsPdbCapture(path));
  // The reader uses the whole 32-bit offset.
  const auto r = ReadCapturePayload(path);
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_EQ(r.payload, payload);
}

// ------------------------------------------------------------ reading PDB captures

TEST_F(CaptureFileTest, TwoRecordFileJoinsInListOrder) {
  const Bytes first = Counting(48, 0);
  const Bytes second = Counting(48, 100);
  const Bytes file = BuildPdb({Record(first), Record(second)});
  ASSERT_EQ(file.size(), 208u);
  const auto r = ReadCapturePayload(Write("two.PDB", file));
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_EQ(r.payload, Concat(first, second));

  PdbOptions swapped;
  swapped.order = {1, 0};
  const Bytes twin = BuildPdb({Record(first), Record(second)}, swapped);
  ASSERT_EQ(twin.size(), 208u);
  const auto t = ReadCapturePayload(Write("twin.PDB", twin));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.payload, Concat(second, first));
}

TEST_F(CaptureFileTest, CapacityRule) {
  const Bytes a = Counting(30), b = Counting(20, 50);
  {
    // Exactly the capacity.
    const auto r = ReadCapturePayload(Write("exact.PDB", BuildPdb({Record(a), Record(b)})));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, Concat(a, b));
  }
  {
    // Trailing bytes raise the capacity; the payload is what was gathered.
    PdbOptions trailing;
    trailing.padding_after_records = 7;
    const auto r = ReadCapturePayload(Write("trail.PDB", BuildPdb({Record(a), Record(b)}, trailing)));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, Concat(a, b));
  }
  {
    // The last block claims one byte more than the room left.
    PdbRecord over = Record(b);
    over.length = static_cast<std::uint32_t>(b.size() + 1);
    const auto r = ReadCapturePayload(Write("over.PDB", BuildPdb({Record(a), over})));
    EXPECT_EQ(r.error, CaptureError::BlocksDoNotFit);
    EXPECT_TRUE(r.payload.empty());
  }
  {
    // A length near 4 GiB cannot wrap the running total.
    PdbRecord huge = Record(b);
    huge.length = 0xFFFFFFFFu;
    EXPECT_EQ(ReadCapturePayload(Write("huge.PDB", BuildPdb({Record(a), huge}))).error,
              CaptureError::BlocksDoNotFit);
  }
  {
    // Blocks of length 0 are gathered as nothing.
    const auto r = ReadCapturePayload(Write("zero.PDB", BuildPdb({Record({}), Record(a), Record({})})));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, a);
  }
  {
    // A record count the file cannot hold: capacity below zero.
    PdbOptions many;
    many.record_count = 100;
    EXPECT_EQ(ReadCapturePayload(Write("many.PDB", BuildPdb({Record(a)}, many))).error,
              CaptureError::TooShort);
  }
  for (std::size_t n : {0, 1, 77, 78, 79}) {
    Bytes short_file = BuildPdb({});
    short_file.resize(n, 0);
    EXPECT_FALSE(ReadCapturePayload(Write("short.PDB", short_file)).ok()) << n;
  }
}

TEST_F(CaptureFileTest, ReadThatComesUpShortFailsTheRead) {
  // Padding between the gap and the records lifts the capacity above the
  // contents, so a block may claim more than the file holds and still fit.
  const Bytes a = Counting(30);
  PdbOptions padded;
  padded.padding_before_records = 16;
  PdbRecord past_end = Record(a);
  past_end.length = static_cast<std::uint32_t>(a.size() + 8);
  const auto r = ReadCapturePayload(Write("short_read.PDB", BuildPdb({past_end}, padded)));
  EXPECT_EQ(r.error, CaptureError::ReadFailed);
  EXPECT_TRUE(r.payload.empty());
}

TEST_F(CaptureFileTest, RecordOffsetsThatLeadNowhere) {
  const Bytes a = Counting(30);
  struct Case {
    const char* name;
    std::uint32_t offset;
  };
  const Bytes plain = BuildPdb({Record(a)});
  for (const Case c : {Case{"past the end", static_cast<std::uint32_t>(plain.size())},
                       Case{"far past the end", 0xFFFFFFF0u}, Case{"into the header", 0},
                       Case{"one byte off", 78 + 8 + 2 + 1},
                       Case{"last 4 bytes", static_cast<std::uint32_t>(plain.size() - 4)}}) {
    PdbOptions o;
    o.offset_override = {c.offset};
    EXPECT_EQ(ReadCapturePayload(Write("bad.PDB", BuildPdb({Record(a)}, o))).error,
              CaptureError::BadBlockTag)
        << c.name;
  }
  PdbRecord wrong_tag = Record(a);
  wrong_tag.tag = {'D', 'B', 'L', 'k'};
  EXPECT_EQ(ReadCapturePayload(Write("tag.PDB", BuildPdb({wrong_tag}))).error,
            CaptureError::BadBlockTag);
}

TEST_F(CaptureFileTest, NoRecordsGivesAnEmptyPayloadThatDoesNotDecode) {
  const auto r = ReadCapturePayload(Write("none.PDB", BuildPdb({})));
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_TRUE(r.payload.empty());
  capture::Rgb24Image img;
  std::int32_t rows = 7;
  EXPECT_EQ(capture::DecodeCapture(r.payload, img, rows), CaptureError::NoImageTag);
  EXPECT_EQ(rows, 7);
}

TEST_F(CaptureFileTest, TestCardThroughBothForms) {
  const auto payload = testsupport::TestCardPayload(320, 480, 16, 320, 16, 160);
  const std::string pdb = Write("ZTK0003.PDB", testsupport::WrapPdb(payload, 5));
  const std::string bsv = Write("ZTK0003.BSV", testsupport::WrapBsv(payload));
  ASSERT_TRUE(IsPdbCapture(pdb));
  ASSERT_TRUE(IsBsvCapture(bsv));
  for (const std::string& path : {pdb, bsv}) {
    const auto r = ReadCapturePayload(path);
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_EQ(r.payload, payload);
    capture::Rgb24Image img;
    std::int32_t rows = 0;
    ASSERT_EQ(capture::DecodeCapture(r.payload, img, rows), CaptureError::None);
    EXPECT_EQ(rows, 320);
    EXPECT_TRUE(img == testsupport::MakeTestCard(320, 480, 16));
  }
}

// ------------------------------------------------------------ a file held open

TEST_F(CaptureFileTest, FileHeldOpenByAnotherProcess) {
#ifdef _WIN32
  const Bytes payload = Counting(48);
  const std::string pdb = Write("held.PDB", testsupport::WrapPdb(payload, 2));
  const std::string bsv = Write("held.BSV", payload);
  for (const std::string& path : {pdb, bsv}) {
    {
      scratch::HeldFile held(path);
      ASSERT_FALSE(held.missing()) << "hold_file.exe is not built beside core_tests";
      ASSERT_EQ(held.error(), "");
      EXPECT_FALSE(IsPdbCapture(path)) << path;
      EXPECT_FALSE(IsBsvCapture(path)) << path;
      EXPECT_EQ(ReadCapturePayload(path).error, CaptureError::CannotOpen) << path;
    }
    // Once let go, the file reads again.
    EXPECT_TRUE(ReadCapturePayload(path).ok()) << path;
  }
  EXPECT_TRUE(IsPdbCapture(pdb));
  EXPECT_TRUE(IsBsvCapture(bsv));
#else
  GTEST_SKIP() << "POSIX has no mandatory locking: a file held open by another process is "
                  "tested under Wine";
#endif
}

}  // namespace

namespace {

TEST(CaptureErrorTest, EveryCodeHasItsOwnText) {
  using capture::ErrorText;
  EXPECT_STREQ(ErrorText(CaptureError::CannotOpen), "cannot open");
  EXPECT_STREQ(ErrorText(CaptureError::NotACapture), "not a capture");
  EXPECT_STREQ(ErrorText(CaptureError::BlocksDoNotFit), "blocks do not fit");
  EXPECT_STREQ(ErrorText(CaptureError::BadTileTag), "bad tile tag");
  EXPECT_STREQ(ErrorText(CaptureError::RowOutsidePicture), "row outside the picture");
  std::set<std::string> seen;
  for (int e = static_cast<int>(CaptureError::None); e <= static_cast<int>(CaptureError::TooLarge); ++e) {
    const std::string text = ErrorText(static_cast<CaptureError>(e));
    EXPECT_FALSE(text.empty()) << e;
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
}

}  // namespace
