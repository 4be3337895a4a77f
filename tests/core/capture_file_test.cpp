// Capture containers: the content tests, the extension rule, the payload
// reader and the gathering of PDB records, on real files in a temp folder.
#include "capture/capture_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "capture/decoder.h"
#include "capture/limits.h"
#include "fixtures/capture_builder.h"
#include "fixtures/payload_access.h"
#include "output/bmp.h"
#include "sys/file_io.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <winioctl.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Reads file's whole payload as form into out, as the decoder reads it.
capture::CaptureError ReadInto(capture::CaptureFile& file, capture::Form form,
                               std::vector<std::uint8_t>& out, int* system_error) {
  fixtures::PayloadRead r = fixtures::ReadPayloadOf(file, form);
  out = std::move(r.payload);
  if (system_error) *system_error = r.system_error;
  return r.error;
}

using capture::CaptureError;
using capture::Form;
using capture::FormOfName;
using capture::IsBsvCapture;
using capture::IsPdbCapture;
using fixtures::ReadPayloadOf;
using fixtures::BuildPdb;
using fixtures::PdbOptions;
using fixtures::PdbRecord;
using Bytes = std::vector<std::uint8_t>;

class CaptureFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
    return path;
  }

  scratch::ScratchFolder dir_;
};

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Makes the file at path size bytes long without writing: the rest is a
// hole that reads as zeros and takes no disk space.
bool ExtendSparse(const std::string& path, std::uint64_t size) {
#ifdef _WIN32
  scratch::Handle h(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return false;
  // Without the sparse attribute NTFS would reserve every byte on disk;
  // where the file system has no such attribute, extending is sparse anyway.
  DWORD ignored = 0;
  (void)DeviceIoControl(h.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get());
#else
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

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

TEST(CaptureExtensionTest, TheFormComesFromTheExtensionAlone) {
  struct Case {
    const char* path;
    std::optional<Form> form;
  };
  const std::optional<Form> none;
  for (const Case& c : {Case{"ZTK0001.bsv", Form::Bsv}, Case{"ZTK0001.BSV", Form::Bsv},
                        Case{"ZTK0001.Bsv", Form::Bsv}, Case{"C:\\Sync\\ZTK0001.BSV", Form::Bsv},
                        Case{".bsv", Form::Bsv}, Case{"ZTK0001.PDB", Form::Pdb},
                        Case{"Memo_1.pdb", Form::Pdb}, Case{"C:\\Sync\\x.pDb", Form::Pdb},
                        Case{"dir.bsv/ZTK0001.PDB", Form::Pdb}, Case{"ZTK0001", none},
                        Case{"ZTK0001.BSV.bak", none}, Case{"ZTK0001.BSVX", none},
                        Case{"ZTK0001.PD", none}, Case{"C:\\dir.bsv\\ZTK0001", none},
                        Case{"C:dir.bsv\\x", none}, Case{"A.bsv:", none}, Case{"ZTK0001.", none},
                        Case{"dir.pdb/ZTK0001", none}}) {
    EXPECT_EQ(FormOfName(c.path), c.form) << c.path;
  }
}

TEST_F(CaptureFileTest, ReadChoosesTheFormByExtension) {
  const Bytes payload = Counting(40);
  for (const char* name : {"a.bsv", "b.BSV", "c.Bsv"}) {
    const auto r = ReadPayloadOf(Write(name, payload));
    ASSERT_TRUE(r.ok()) << name << ": " << capture::ErrorText(r.error);
    EXPECT_EQ(r.payload, payload) << name;
  }
  // The same bytes under other names are read as PDB captures, which these
  // bytes are not.
  for (const char* name : {"d.PDB", "e", "ZTK0001.BSV.bak"}) {
    EXPECT_FALSE(ReadPayloadOf(Write(name, payload)).ok()) << name;
  }
  // And a PDB capture named .bsv is read as a BSV capture: its whole file.
  const Bytes pdb = fixtures::WrapPdb(payload, 2);
  const auto as_bsv = ReadPayloadOf(Write("f.bsv", pdb));
  ASSERT_TRUE(as_bsv.ok());
  EXPECT_EQ(as_bsv.payload, pdb);
  const auto as_pdb = ReadPayloadOf(Write("ZTK0001.BSV.bak", pdb));
  ASSERT_TRUE(as_pdb.ok());
  EXPECT_EQ(as_pdb.payload, payload);
}

// ------------------------------------------------------------ content tests

TEST_F(CaptureFileTest, ContentTests) {
  const Bytes payload = Counting(48);
  const std::string pdb = Write("ZTK0001.PDB", fixtures::WrapPdb(payload, 2));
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
  EXPECT_FALSE(IsPdbCapture(Write("nobd.PDB", fixtures::WrapPdb(no_bd, 1))));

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
  Bytes cut = fixtures::WrapPdb(payload, 1);
  cut.resize(68);
  EXPECT_FALSE(IsPdbCapture(Write("cut.PDB", cut)));

  const std::string missing = dir_ / "missing.PDB";
  EXPECT_FALSE(IsPdbCapture(missing));
  EXPECT_FALSE(IsBsvCapture(missing));
  EXPECT_EQ(ReadPayloadOf(missing).error, CaptureError::CannotOpen);
  // A folder is no capture either.
  EXPECT_FALSE(IsBsvCapture(dir_.path()));
  EXPECT_FALSE(ReadPayloadOf(dir_.path()).ok());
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
  const auto r = ReadPayloadOf(path);
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_EQ(r.payload, payload);
}

// An open CaptureFile answers the content tests as the path functions do,
// from its first bytes or, past them, from the file.
TEST_F(CaptureFileTest, OpenFileTestsItsContentAsThePathDoes) {
  const Bytes payload = Counting(48);
  PdbOptions other_creator;
  other_creator.creator = "tqNX";
  Bytes cut = fixtures::WrapPdb(payload, 1);
  cut.resize(68);
  // The first record 5000 bytes in: "BD" past the first 4 KiB.
  PdbOptions deep;
  deep.padding_before_records = 5000;
  // Entry 0 at 65536 + 200: tested at 208, inside the first bytes.
  PdbOptions past64k;
  past64k.padding_before_records = 65536 + 200 - (78 + 8 + 2);
  Bytes tested_low = BuildPdb({Record(payload)}, past64k);
  tested_low[208] = 'B';
  tested_low[209] = 'D';
  struct Case {
    const char* name;
    Bytes bytes;
    bool pdb, bsv;
  };
  const Case cases[] = {
      {"a PDB capture", fixtures::WrapPdb(payload, 2), true, false},
      {"a BSV capture", payload, false, true},
      {"another creator", BuildPdb({Record(payload)}, other_creator), false, false},
      {"cut after the creator", cut, false, false},
      {"empty", {}, false, false},
      {"one byte", {'B'}, false, false},
      {"first record far in", BuildPdb({Record(payload)}, deep), true, false},
      {"first record past 64 KiB", BuildPdb({Record(payload)}, past64k), false, false},
      {"its low bytes read BD", tested_low, true, false},
  };
  for (const Case& c : cases) {
    const std::string path = Write("test.PDB", c.bytes);
    ASSERT_EQ(IsPdbCapture(path), c.pdb) << c.name;
    ASSERT_EQ(IsBsvCapture(path), c.bsv) << c.name;
    auto file = capture::CaptureFile::Open(path);
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(file->Is(Form::Pdb), c.pdb) << c.name;
    EXPECT_EQ(file->Is(Form::Bsv), c.bsv) << c.name;
    // The same handle then reads the payload.
    if (c.pdb) {
      std::vector<std::uint8_t> read;
      EXPECT_EQ(ReadInto(*file, Form::Pdb, read, nullptr), CaptureError::None) << c.name;
      EXPECT_EQ(read, payload) << c.name;
    }
  }
  int error = 0;
  EXPECT_FALSE(capture::CaptureFile::Open(dir_ / "missing.PDB", &error));
  EXPECT_NE(error, 0);
}

// One payload after another reads exactly as each capture holds it:
// larger, smaller, after a failure, in both forms.
TEST_F(CaptureFileTest, EachPayloadIsReadExactly) {
  const Bytes big = Counting(200, 3), small = Counting(20, 90), mid = Counting(64, 7);
  PdbRecord over = Record(small);
  over.length = 1000;
  const struct {
    std::string name;
    Bytes bytes;
    CaptureError error;
    Bytes payload;
  } steps[] = {
      {"a.PDB", fixtures::WrapPdb(big, 3), CaptureError::None, big},
      {"b.PDB", fixtures::WrapPdb(small, 1), CaptureError::None, small},
      {"c.PDB", BuildPdb({over}), CaptureError::BlocksDoNotFit, {}},
      {"d.BSV", mid, CaptureError::None, mid},
      {"e.PDB", fixtures::WrapPdb(big, 2), CaptureError::None, big},
  };
  std::vector<std::uint8_t> buffer;
  for (const auto& step : steps) {
    auto file = capture::CaptureFile::Open(Write(step.name, step.bytes));
    ASSERT_TRUE(file) << step.name;
    int system_error = -1;
    ASSERT_EQ(ReadInto(*file, *FormOfName(step.name), buffer, &system_error), step.error)
        << step.name;
    EXPECT_EQ(system_error, 0) << step.name;
    if (step.error == CaptureError::None) {
      EXPECT_EQ(buffer, step.payload) << step.name;
    }
  }
}

// ------------------------------------------------------------ reading PDB captures

TEST_F(CaptureFileTest, TwoRecordFileJoinsInListOrder) {
  const Bytes first = Counting(48, 0);
  const Bytes second = Counting(48, 100);
  const Bytes file = BuildPdb({Record(first), Record(second)});
  ASSERT_EQ(file.size(), 208u);
  const auto r = ReadPayloadOf(Write("two.PDB", file));
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_EQ(r.payload, Concat(first, second));

  PdbOptions swapped;
  swapped.order = {1, 0};
  const Bytes twin = BuildPdb({Record(first), Record(second)}, swapped);
  ASSERT_EQ(twin.size(), 208u);
  const auto t = ReadPayloadOf(Write("twin.PDB", twin));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.payload, Concat(second, first));
}

// Records laid out by hand: each (gap before it, content, claimed length)
// placed after the previous one, listed in the given order. The blocks are
// gathered in list order wherever they lie: back to back, a few bytes
// apart, far apart, out of file order, overlapping the next record.
TEST_F(CaptureFileTest, BlocksAreGatheredWhereverTheyLie) {
  struct Rec {
    std::size_t gap;  // bytes (0xEE) between the previous record's content and this one
    Bytes content;
    std::optional<std::uint32_t> length;  // claimed; the content's size when unset
  };
  struct Case {
    const char* name;
    std::vector<Rec> records;
    std::vector<std::size_t> order;  // list entry i names record order[i]; identity when empty
    Bytes expected;
  };
  const Bytes a = Counting(40, 1), b = Counting(17, 60), c = Counting(33, 120);
  Bytes many_expected;
  std::vector<Rec> many;
  for (int i = 0; i < 1300; ++i) {
    const Bytes piece = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x5A};
    many.push_back({0, piece, {}});
    many_expected.insert(many_expected.end(), piece.begin(), piece.end());
  }
  // A device's layout, 4,096 bytes a record, beyond what runs may hold
  // together (so that later headers are read one by one), and records
  // farther apart than a run spans.
  Bytes device_expected, wide_expected;
  std::vector<Rec> device, wide;
  for (int i = 0; i < 1100; ++i) {
    device.push_back({0, Counting(4096, static_cast<std::uint8_t>(i)), {}});
    device_expected.insert(device_expected.end(), device.back().content.begin(),
                           device.back().content.end());
  }
  for (int i = 0; i < 4; ++i) {
    wide.push_back({70000, Counting(100, static_cast<std::uint8_t>(i * 9)), {}});
    wide_expected.insert(wide_expected.end(), wide.back().content.begin(), wide.back().content.end());
  }
  // The overlapping record's last 8 bytes are the next record's tag and length.
  const Bytes next_header = {'D', 'B', 'L', 'K', 0, 0, 0, 17};
  const Bytes overlap = Concat(a, next_header);
  const Case cases[] = {
      {"back to back", {{0, a, {}}, {0, b, {}}, {0, c, {}}}, {}, Concat(Concat(a, b), c)},
      {"a byte apart", {{0, a, {}}, {1, b, {}}, {1, c, {}}}, {}, Concat(Concat(a, b), c)},
      {"a header's width apart", {{0, a, {}}, {24, b, {}}, {25, c, {}}}, {}, Concat(Concat(a, b), c)},
      {"far apart", {{0, a, {}}, {5000, b, {}}, {0, c, {}}}, {}, Concat(Concat(a, b), c)},
      {"listed backwards", {{0, a, {}}, {0, b, {}}, {3, c, {}}}, {2, 1, 0}, Concat(Concat(c, b), a)},
      {"listed out of order", {{0, a, {}}, {0, b, {}}, {0, c, {}}}, {1, 0, 2}, Concat(Concat(b, a), c)},
      {"empty blocks between", {{0, a, {}}, {0, {}, {}}, {0, {}, {}}, {0, b, {}}}, {}, Concat(a, b)},
      {"one block runs over the next header", {{0, a, 48}, {0, b, {}}}, {}, Concat(overlap, b)},
      {"more records than one read takes", many, {}, many_expected},
      {"a device's records past what runs hold", device, {}, device_expected},
      {"records farther apart than a run", wide, {}, wide_expected},
  };
  for (const Case& k : cases) {
    const std::size_t n = k.records.size();
    const std::size_t list_end = 78 + 8 * n + 2;
    Bytes file = BuildPdb({}, [&] {
      PdbOptions o;
      o.record_count = static_cast<std::uint16_t>(n);
      return o;
    }());
    file.resize(list_end, 0);
    std::vector<std::uint32_t> offsets;
    for (const Rec& r : k.records) {
      file.insert(file.end(), r.gap, 0xEE);
      offsets.push_back(static_cast<std::uint32_t>(file.size()));
      for (const char t : {'D', 'B', 'L', 'K'}) file.push_back(static_cast<std::uint8_t>(t));
      file.resize(file.size() + 4);
      fixtures::PutU32(file, file.size() - 4,
                       r.length.value_or(static_cast<std::uint32_t>(r.content.size())));
      file.insert(file.end(), r.content.begin(), r.content.end());
    }
    // Trailing bytes leave room for a block that claims more than its own.
    file.insert(file.end(), 16, 0xEE);
    for (std::size_t i = 0; i < n; ++i)
      fixtures::PutU32(file, 78 + 8 * i, offsets[k.order.empty() ? i : k.order[i]]);
    const auto r = ReadPayloadOf(Write("laid.PDB", file));
    ASSERT_TRUE(r.ok()) << k.name << ": " << capture::ErrorText(r.error);
    EXPECT_EQ(r.payload, k.expected) << k.name;
  }
}

TEST_F(CaptureFileTest, CapacityRule) {
  const Bytes a = Counting(30), b = Counting(20, 50);
  {
    // Exactly the capacity.
    const auto r = ReadPayloadOf(Write("exact.PDB", BuildPdb({Record(a), Record(b)})));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, Concat(a, b));
  }
  {
    // Trailing bytes raise the capacity; the payload is what was gathered.
    PdbOptions trailing;
    trailing.padding_after_records = 7;
    const auto r = ReadPayloadOf(Write("trail.PDB", BuildPdb({Record(a), Record(b)}, trailing)));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, Concat(a, b));
  }
  {
    // The last block claims one byte more than the room left.
    PdbRecord over = Record(b);
    over.length = static_cast<std::uint32_t>(b.size() + 1);
    const auto r = ReadPayloadOf(Write("over.PDB", BuildPdb({Record(a), over})));
    EXPECT_EQ(r.error, CaptureError::BlocksDoNotFit);
    EXPECT_TRUE(r.payload.empty());
  }
  {
    // A length near 4 GiB cannot wrap the running total.
    PdbRecord huge = Record(b);
    huge.length = 0xFFFFFFFFu;
    EXPECT_EQ(ReadPayloadOf(Write("huge.PDB", BuildPdb({Record(a), huge}))).error,
              CaptureError::BlocksDoNotFit);
  }
  {
    // Blocks of length 0 are gathered as nothing.
    const auto r = ReadPayloadOf(Write("zero.PDB", BuildPdb({Record({}), Record(a), Record({})})));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.payload, a);
  }
  {
    // A record count the file cannot hold: capacity below zero.
    PdbOptions many;
    many.record_count = 100;
    EXPECT_EQ(ReadPayloadOf(Write("many.PDB", BuildPdb({Record(a)}, many))).error,
              CaptureError::TooShort);
  }
  for (std::size_t n : {0, 1, 77, 78, 79}) {
    Bytes short_file = BuildPdb({});
    short_file.resize(n, 0);
    EXPECT_FALSE(ReadPayloadOf(Write("short.PDB", short_file)).ok()) << n;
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
  const auto r = ReadPayloadOf(Write("short_read.PDB", BuildPdb({past_end}, padded)));
  EXPECT_EQ(r.error, CaptureError::FileEndsEarly);
  EXPECT_EQ(r.system_error, 0);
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
    EXPECT_EQ(ReadPayloadOf(Write("bad.PDB", BuildPdb({Record(a)}, o))).error,
              CaptureError::BadBlockTag)
        << c.name;
  }
  PdbRecord wrong_tag = Record(a);
  wrong_tag.tag = {'D', 'B', 'L', 'k'};
  EXPECT_EQ(ReadPayloadOf(Write("tag.PDB", BuildPdb({wrong_tag}))).error,
            CaptureError::BadBlockTag);
}

TEST_F(CaptureFileTest, NoRecordsGivesAnEmptyPayloadThatDoesNotDecode) {
  const auto r = ReadPayloadOf(Write("none.PDB", BuildPdb({})));
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_TRUE(r.payload.empty());
  capture::Rgb24Image img;
  std::int32_t rows = 7;
  EXPECT_EQ(fixtures::DecodeBytes(r.payload, img, rows), CaptureError::NoImageTag);
  EXPECT_EQ(rows, 7);
}

TEST_F(CaptureFileTest, TestCardThroughBothForms) {
  const auto payload = fixtures::TestCardPayload(320, 480, 16, 320, 16, 160);
  const std::string pdb = Write("ZTK0003.PDB", fixtures::WrapPdb(payload, 5));
  const std::string bsv = Write("ZTK0003.BSV", fixtures::WrapBsv(payload));
  ASSERT_TRUE(IsPdbCapture(pdb));
  ASSERT_TRUE(IsBsvCapture(bsv));
  for (const std::string& path : {pdb, bsv}) {
    const auto r = ReadPayloadOf(path);
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_EQ(r.payload, payload);
    capture::Rgb24Image img;
    std::int32_t rows = 0;
    ASSERT_EQ(fixtures::DecodeBytes(r.payload, img, rows), CaptureError::None);
    EXPECT_EQ(rows, 320);
    EXPECT_TRUE(img == fixtures::MakeTestCard(320, 480, 16));
  }
}

// ------------------------------------------------------------ memory follows the picture

// A 20 GB file (sparse: it takes no disk) whose records, at its start, hold
// a 320 by 480 picture: the payload buffer is the picture's, not the file's.
#ifdef __linux__
// The read calls this process has made (the kernel's own count).
std::uint64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return 0;
}
#endif

// A capture costs a few reads whatever its record layout: a device's many
// records of 4,096 bytes (one read for each record's header would be 78),
// the same listed backwards, records of 60,000 bytes, and a BSV capture.
TEST_F(CaptureFileTest, EveryLayoutTakesAFewReads) {
#ifndef __linux__
  GTEST_SKIP() << "counts the kernel's read calls from /proc/self/io";
#else
  const Bytes payload = fixtures::TestCardPayload(320, 480, 16, 16, 16, 0);
  const auto records = [&](std::size_t bytes, bool backwards) {
    std::vector<PdbRecord> list;
    for (std::size_t at = 0; at < payload.size(); at += bytes) {
      PdbRecord r;
      r.content.assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
                       payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), at + bytes)));
      list.push_back(std::move(r));
    }
    PdbOptions o;
    if (backwards) {
      // The last piece first in the file; the list still names them in order.
      std::reverse(list.begin(), list.end());
      for (std::size_t i = list.size(); i-- > 0;) o.order.push_back(i);
    }
    return BuildPdb(list, o);
  };
  const struct {
    const char* name;
    Bytes file;
    Form form;
    std::uint64_t reads;
  } cases[] = {
      {"device layout", records(4096, false), Form::Pdb, 2},
      {"device layout stored backwards", records(4096, true), Form::Pdb, 2},
      {"60,000-byte records", records(60000, false), Form::Pdb, 2},
      {"one record", records(payload.size(), false), Form::Pdb, 2},
      {"BSV capture", payload, Form::Bsv, 1},
  };
  const std::uint64_t counting = [] {
    const std::uint64_t a = ReadCalls();
    return ReadCalls() - a;
  }();
  std::vector<std::uint8_t> read;
  for (const auto& c : cases) {
    auto file = capture::CaptureFile::Open(Write("layout.PDB", c.file));
    ASSERT_TRUE(file) << c.name;
    const std::uint64_t before = ReadCalls();
    ASSERT_EQ(ReadInto(*file, c.form, read, nullptr), CaptureError::None) << c.name;
    const std::uint64_t calls = ReadCalls() - before - counting;
    EXPECT_LE(calls, c.reads) << c.name;
    EXPECT_EQ(read, payload) << c.name;
  }
#endif
}

TEST_F(CaptureFileTest, HugeSparsePdbHoldingAScreenTakesTheScreensMemory) {
  const auto payload = fixtures::TestCardPayload(320, 480, 16, 320, 16, 160);
  const std::string path = Write("ZTK0009.PDB", fixtures::WrapPdb(payload, 5));
  ASSERT_TRUE(ExtendSparse(path, 20 * kGiB));
  ASSERT_EQ(sys::InfoOf(path).value_or(sys::FileInfo{}).size, 20 * kGiB);
  EXPECT_TRUE(IsPdbCapture(path));
  const auto r = ReadPayloadOf(path);
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  EXPECT_EQ(r.payload, payload);
  EXPECT_EQ(r.payload.capacity(), payload.size());
  capture::Rgb24Image img;
  std::int32_t rows = 0;
  ASSERT_EQ(fixtures::DecodeBytes(r.payload, img, rows), CaptureError::None);
  EXPECT_TRUE(img == fixtures::MakeTestCard(320, 480, 16));
}

// The payload limit, for both forms: refused as beyond our limit before the
// payload is allocated or read, whatever the capacity; accepted up to it.
// A PDB capture that the capacity rule already refuses is damaged, not too
// large: the format's rules come first.
TEST_F(CaptureFileTest, PayloadLimitForBothForms) {
  const std::uint64_t limit = capture::kMaxPayloadBytes;
  // Records holding 40 and 20 bytes that claim the given lengths; the
  // file is then extended so that the capacity holds them.
  auto pdb = [](std::uint32_t first, std::uint32_t second) {
    PdbRecord a = Record(Counting(40)), b = Record(Counting(20, 90));
    a.length = first;
    b.length = second;
    return BuildPdb({a, b});
  };
  const Bytes bd = {'B', 'D'};
  const auto half = static_cast<std::uint32_t>(limit / 2);
  const auto rest = static_cast<std::uint32_t>(limit - half);
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t extend_to;  // 0: as built
    CaptureError expected;
  };
  PdbRecord bad_tag = Record(Counting(20));
  bad_tag.tag = {'X', 'B', 'L', 'K'};
  PdbRecord beyond = Record(Counting(40));
  beyond.length = static_cast<std::uint32_t>(limit + 1);
  const Case cases[] = {
      // Beyond our limit:
      {"a.BSV", bd, limit + 1, CaptureError::PayloadTooLarge},
      {"b.BSV", bd, 3 * kGiB, CaptureError::PayloadTooLarge},
      {"c.PDB", pdb(static_cast<std::uint32_t>(limit + 1), 0), 20 * kGiB,
       CaptureError::PayloadTooLarge},
      {"d.PDB", pdb(half, rest + 1), 20 * kGiB, CaptureError::PayloadTooLarge},
      {"e.PDB", pdb(0xFFFFFFFFu, 0xFFFFFFFFu), 20 * kGiB, CaptureError::PayloadTooLarge},
      // The format forbids it, whatever its size:
      {"f.PDB", pdb(static_cast<std::uint32_t>(limit + 1), 0), 0, CaptureError::BlocksDoNotFit},
      {"g.PDB", BuildPdb({beyond, bad_tag}), 20 * kGiB, CaptureError::BadBlockTag},
      // At the limit:
      {"h.BSV", bd, limit, CaptureError::None},
      {"i.PDB", pdb(half, rest), 20 * kGiB, CaptureError::None},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    if (c.extend_to != 0) {
      ASSERT_TRUE(ExtendSparse(path, c.extend_to)) << c.name;
    }
    const auto r = ReadPayloadOf(path);
    EXPECT_EQ(r.error, c.expected) << c.name;
    if (r.ok()) {
      EXPECT_EQ(r.payload.size(), limit) << c.name;
      EXPECT_EQ(r.payload.capacity(), limit) << c.name;
      EXPECT_EQ(Bytes(r.payload.begin(), r.payload.begin() + 2), bd) << c.name;
    } else {
      EXPECT_EQ(r.payload.capacity(), 0u) << c.name;
    }
    std::filesystem::remove(path);
  }
  if (limit < 138543116) GTEST_SKIP() << "raster limit lowered";
  // 2 bytes a pixel of 8192 x 8192 in 16-by-16 tiles, with the header and
  // the longest palette.
  EXPECT_EQ(limit, 138543116u);
}

// A picture 16383 pixels wide and 1 high, in three tile columns from pixels
// 0, 5461 and 10922 (the last start the format allows): read from its BSV
// file, decoded and written as a BMP, byte for byte as worked out by hand.
TEST_F(CaptureFileTest, WideBsvCaptureDecodesAndWrites) {
  fixtures::PayloadDesc desc;
  desc.tile_width = 5461;
  desc.tile_height = 1;
  desc.tile_cols = 3;
  desc.tile_rows = 1;
  desc.bits_per_pixel = 16;
  // Red, green, blue tiles in 5-6-5.
  for (const std::uint16_t v : {0xF800, 0x07E0, 0x001F}) {
    fixtures::TileDesc t;
    t.bytes_per_row = 2 * 5461;
    t.row_count = 1;
    for (int p = 0; p < 5461; ++p) {
      t.data.push_back(static_cast<std::uint8_t>(v >> 8));
      t.data.push_back(static_cast<std::uint8_t>(v));
    }
    desc.tiles.push_back(std::move(t));
  }
  const std::string path = Write("ZTKWIDE.BSV", fixtures::BuildPayload(desc));
  ASSERT_TRUE(IsBsvCapture(path));
  const auto r = ReadPayloadOf(path);
  ASSERT_TRUE(r.ok()) << capture::ErrorText(r.error);
  capture::Rgb24Image img;
  std::int32_t rows = 0;
  ASSERT_EQ(fixtures::DecodeBytes(r.payload, img, rows), CaptureError::None);
  ASSERT_EQ(img.width, 16383);
  ASSERT_EQ(img.height, 1);
  Bytes bmp;
  output::EncodeBmp(img, bmp);

  // 16383 x 3 = 49149 bytes of pixels, padded to 49152; 49206 in all.
  Bytes expected = {'B', 'M', 0x36, 0xC0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                    0xFF, 0x3F, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                    0x00, 0xC0, 0, 0};
  expected.resize(54, 0);
  for (const Bytes& bgr : {Bytes{0, 0, 0xFF}, Bytes{0, 0xFF, 0}, Bytes{0xFF, 0, 0}}) {
    for (int p = 0; p < 5461; ++p) expected.insert(expected.end(), bgr.begin(), bgr.end());
  }
  expected.resize(expected.size() + 3, 0);
  ASSERT_EQ(expected.size(), 49206u);
  EXPECT_TRUE(bmp == expected);
}

// A failed open says why, in the system's own code, so that pelltrim-cli
// can name the cause; other failures carry none.
TEST_F(CaptureFileTest, OpenFailuresCarryTheSystemsCause) {
  const std::string file = Write("ZTK0001.PDB", fixtures::WrapPdb(Counting(48), 2));
  struct Case {
    const char* name;
    std::string path;
    int system_error;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"missing", dir_ / "missing.PDB", ERROR_FILE_NOT_FOUND},
      {"missing folder", dir_ / "nosuchdir\\x.PDB", ERROR_PATH_NOT_FOUND},
      {"a folder", dir_.path(), ERROR_ACCESS_DENIED},
  };
#else
  const Case cases[] = {
      {"missing", dir_ / "missing.PDB", ENOENT},
      {"missing folder", dir_ / "nosuchdir/x.PDB", ENOENT},
      {"a folder", dir_.path(), EISDIR},
      {"a file as a folder", file + "/x.PDB", ENOTDIR},
  };
#endif
  for (const Case& c : cases) {
    const auto r = ReadPayloadOf(c.path);
    EXPECT_EQ(r.error, CaptureError::CannotOpen) << c.name;
    EXPECT_EQ(r.system_error, c.system_error) << c.name;
  }
  const auto good = ReadPayloadOf(file);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.system_error, 0);
  PdbOptions many;
  many.record_count = 100;
  const auto damaged = ReadPayloadOf(Write("many.PDB", BuildPdb({Record(Counting(8))}, many)));
  EXPECT_EQ(damaged.error, CaptureError::TooShort);
  EXPECT_EQ(damaged.system_error, 0);
}

// ------------------------------------------------------------ a file held open

TEST_F(CaptureFileTest, FileHeldOpenByAnotherProcess) {
#ifdef _WIN32
  const Bytes payload = Counting(48);
  const std::string pdb = Write("held.PDB", fixtures::WrapPdb(payload, 2));
  const std::string bsv = Write("held.BSV", payload);
  for (const std::string& path : {pdb, bsv}) {
    {
      scratch::HeldFile held(path);
      ASSERT_FALSE(held.missing()) << "hold_file.exe is not built beside core_tests";
      ASSERT_EQ(held.error(), "");
      EXPECT_FALSE(IsPdbCapture(path)) << path;
      EXPECT_FALSE(IsBsvCapture(path)) << path;
      EXPECT_EQ(ReadPayloadOf(path).error, CaptureError::CannotOpen) << path;
    }
    // Once let go, the file reads again.
    EXPECT_TRUE(ReadPayloadOf(path).ok()) << path;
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

// Every code has a text of its own in plain words, and its kind shows: the
// capture is damaged, or it is beyond our limit, or neither (the file
// cannot be had, or is no capture).
TEST(CaptureErrorTest, EveryCodeHasItsOwnPlainText) {
  using capture::ErrorText;
  enum Kind { Other, Damaged, Limit };
  const std::pair<CaptureError, Kind> kinds[] = {
      {CaptureError::None, Other},
      {CaptureError::CannotOpen, Other},
      {CaptureError::ReadFailed, Other},
      {CaptureError::NotACapture, Other},
      {CaptureError::TooShort, Damaged},
      {CaptureError::BadBlockTag, Damaged},
      {CaptureError::BlocksDoNotFit, Damaged},
      {CaptureError::OutOfMemory, Other},
      {CaptureError::NoImageTag, Damaged},
      {CaptureError::BadTileTag, Damaged},
      {CaptureError::RowOutsidePicture, Damaged},
      {CaptureError::PayloadTruncated, Damaged},
      {CaptureError::BadField, Damaged},
      {CaptureError::TooLarge, Limit},
      {CaptureError::FileEndsEarly, Damaged},
      {CaptureError::PayloadTooLarge, Limit},
      {CaptureError::TileColumnTooFar, Damaged},
  };
  // The table holds every code: the value after its last names none.
  for (std::size_t i = 0; i < std::size(kinds); ++i)
    ASSERT_EQ(static_cast<std::size_t>(kinds[i].first), i);
  EXPECT_STREQ(ErrorText(static_cast<CaptureError>(std::size(kinds))), "unknown error");
  std::set<std::string> seen;
  for (const auto& [e, kind] : kinds) {
    const std::string text = ErrorText(e);
    EXPECT_TRUE(seen.insert(text).second) << text;
    const bool damaged = text.rfind("the capture is damaged: ", 0) == 0;
    const bool limit = text.ends_with(" is larger than this program handles");
    EXPECT_EQ(damaged, kind == Damaged) << text;
    EXPECT_EQ(limit, kind == Limit) << text;
  }
  EXPECT_STREQ(ErrorText(CaptureError::CannotOpen), "cannot open the file");
  EXPECT_STREQ(ErrorText(CaptureError::NotACapture), "not a capture file");
  EXPECT_STREQ(ErrorText(CaptureError::PayloadTruncated),
               "the capture is damaged: its picture data is cut short");
  EXPECT_STREQ(ErrorText(CaptureError::TooLarge), "the picture is larger than this program handles");
  EXPECT_STREQ(ErrorText(CaptureError::PayloadTooLarge),
               "the capture is larger than this program handles");
}

}  // namespace
