// The save engine's rules, on the real file system: one table of cases, the
// collisions inside a batch, a target that changes under the engine, stops,
// stale temporary files, long paths and a batch far longer than the handle
// limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "convert/file_store.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "output/bmp.h"
#include "tests/core/capture_source.h"
#include "sys/file_io.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using capture::Rgb24Image;
using convert::Frame;
using convert::Reason;
using convert::Status;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

// A picture of w by h pixels, each pixel's bytes from its place and a seed,
// so that two seeds give two different BMPs; its colours are those a 16-bit
// capture holds, so that the capture of it decodes to it.
Rgb24Image Picture(int w, int h, std::uint8_t seed = 1) {
  Rgb24Image p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (std::size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return fixtures::As16Bit(std::move(p));
}

// The BMP of a 1 by 1 picture, written out by hand: 54 header bytes, then
// one row of blue, green, red and one byte of padding.
Bytes OnePixelBmp(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  // The 58 is the file size, 54 header bytes plus one row of 4: three colour bytes padded to a
  // multiple of 4. That row size appears again as the 4 in the info header. Being literal, these
  // bytes can catch an encoder fault that a comparison with Encoded would share.
  return Bytes{'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
               40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,  // info header
               0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0,
               b, g, r, 0};
}

// The expected bytes come from the BMP encoder itself. A match with them shows which picture
// reached the disk, not that the format is right; OnePixelBmp covers the format.
Bytes Encoded(const Rgb24Image& picture) {
  Bytes out;
  output::EncodeBmp(picture, out);
  return out;
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this function: after a failed
// write the calling test is marked as failed but runs on.
void Write(const std::string& path, const Bytes& bytes) {
  ASSERT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
}

// permissions() replaces the whole mode here, so the writable branch does not bring back what the
// file had before; it sets read and write for the owner and read for the others.
void SetReadOnly(const std::string& path, bool read_only) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      path, read_only ? perms::owner_read | perms::group_read | perms::others_read
                      : perms::owner_read | perms::owner_write | perms::group_read |
                            perms::others_read);
}

// Runs jobs through one batch and gathers what the settle callback says.
struct Recorder {
  std::vector<convert::Outcome> settled;
  // The callback holds this Recorder's address, so the Recorder must outlive the batch and stay
  // where it is. The tests declare it before the batch for that reason. Outcomes are appended in
  // the order they arrive, and a second batch on the same Recorder adds to the first one's.
  convert::BatchSettings Settings() {
    convert::BatchSettings s;
    s.on_settled = [this](const convert::Outcome& o) { settled.push_back(o); };
    return s;
  }
};

// rfind with position 0 can match only at the start of the name, so this is a prefix test. It is
// looser than sys::ParseTempFileName on purpose of the checks below: a malformed leftover that
// starts with ~pt counts too.
bool HasTemporary(const ScratchFolder& dir) {
  for (const std::string& name : dir.Names())
    if (name.rfind("~pt", 0) == 0) return true;
  return false;
}

// Fields not set here keep their defaults; tests that need a frame colour or the cut to the screen
// set those on the result.
convert::JobOptions Options(bool delete_source, Frame frame = Frame::None) {
  convert::JobOptions o;
  o.delete_source = delete_source;
  o.frame = frame;
  return o;
}

// GoogleTest builds a new fixture object for each test, so each gets its own folder. Tests that
// loop over cases open a further folder in each pass, because their cases reuse the same file
// names.
class SaveEngineTest : public ::testing::Test {
 protected:
  ScratchFolder dir_;
};

// ------------------------------------------------------------- the table

TEST_F(SaveEngineTest, RuleTable) {
  enum class Before { None, SameBytes, OtherBytes, ReadOnly, IsSource };
  struct Case {
    const char* name;
    Before before;
    bool delete_source;
    Rgb24Image picture;  // the capture's, all of it on the screen unless below says
    Frame frame;
    Status status;
    Reason reason;
    bool source_deleted;
    bool replaced;
    std::uint8_t below = 0;  // the capture's rows below the screen, cut off
  };
  const Rgb24Image card = Picture(5, 4);
  const Case cases[] = {
      {"new, keep source", Before::None, false, card, Frame::None, Status::Saved, Reason::None,
       false, false},
      {"new, delete source", Before::None, true, card, Frame::None, Status::Saved, Reason::None,
       true, false},
      {"same bytes, keep", Before::SameBytes, false, card, Frame::None, Status::Saved,
       Reason::None, false, true},
      {"same bytes, delete: counts as placed", Before::SameBytes, true, card, Frame::None,
       Status::Saved, Reason::None, true, false},
      {"other bytes, keep: replaced", Before::OtherBytes, false, card, Frame::None,
       Status::Saved, Reason::None, false, true},
      {"other bytes, delete: refused", Before::OtherBytes, true, card, Frame::None,
       Status::Failed, Reason::TargetDiffers, false, false},
      {"read-only, keep", Before::ReadOnly, false, card, Frame::None, Status::Failed,
       Reason::TargetReadOnly, false, false},
      {"read-only, delete", Before::ReadOnly, true, card, Frame::None, Status::Failed,
       Reason::TargetReadOnly, false, false},
      {"own source", Before::IsSource, true, card, Frame::None, Status::Failed,
       Reason::TargetIsSource, false, false},
      {"empty picture: every row below the screen", Before::None, true, Picture(5, 1),
       Frame::None, Status::Saved, Reason::NoPicturePixels, false, false, 1},
      {"empty picture framed outside: frame alone", Before::None, true, Picture(3, 2),
       Frame::Outside, Status::Saved, Reason::NoPicturePixels, false, false, 2},
      {"inside frame on 2 rows: frame alone", Before::None, true, Picture(6, 2), Frame::Inside,
       Status::Saved, Reason::NoPicturePixels, false, false},
      {"inside frame on 2 columns: frame alone", Before::None, true, Picture(2, 6),
       Frame::Inside, Status::Saved, Reason::NoPicturePixels, false, false},
      {"inside frame on 3 by 3: one pixel shows", Before::None, true, Picture(3, 3),
       Frame::Inside, Status::Saved, Reason::None, true, false},
      {"1 by 1 framed outside", Before::None, true, Picture(1, 1), Frame::Outside, Status::Saved,
       Reason::None, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    const std::string source = dir / "ZTK1.PDB", target = dir / "ZTK1.BMP";
    const Bytes capture = capsrc::CaptureBytes(source, c.picture, c.below), other{'o', 'l', 'd'};
    Write(source, capture);
    convert::JobOptions options = Options(c.delete_source, c.frame);
    options.frame_color = 0x00FF00;
    options.screen_only = true;
    Rgb24Image screen = c.picture, shown;
    capture::CropToRows(screen, screen.height - c.below);
    ASSERT_TRUE(output::MakeFramedCopy(screen, options.frame_color, c.frame == Frame::Inside, shown));
    const Bytes fresh = Encoded(c.frame == Frame::None ? screen : shown);
    switch (c.before) {
      case Before::None: break;
      case Before::SameBytes: Write(target, fresh); break;
      case Before::OtherBytes: Write(target, other); break;
      case Before::ReadOnly:
        Write(target, other);
        SetReadOnly(target, true);
        break;
      case Before::IsSource: {
        std::error_code ec;
        std::filesystem::create_hard_link(source, target, ec);
        if (ec) {
          ADD_FAILURE() << "no hard link: " << ec.message();
          continue;
        }
        break;
      }
    }
    Recorder rec;
    {
      convert::Batch batch(rec.Settings());
      const convert::Added now =
          batch.Add(convert::OpenSource(source, capture::Form::Pdb, target), options);
      EXPECT_EQ(now.status, c.status == Status::Failed ? Status::Failed : Status::Pending);
      batch.Finish();
    }
    ASSERT_EQ(rec.settled.size(), 1u);
    const convert::Outcome& o = rec.settled[0];
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.source_deleted, c.source_deleted);
    EXPECT_EQ(o.replaced, c.replaced);
    EXPECT_EQ(o.source, source);
    EXPECT_EQ(o.target, target);
    EXPECT_EQ(Exists(source), !c.source_deleted);
    if (c.before == Before::IsSource) {
      EXPECT_EQ(ReadAll(target), capture);
    } else if (c.status == Status::Saved) {
      EXPECT_EQ(ReadAll(target), fresh);
    } else {
      EXPECT_EQ(ReadAll(target), other);
    }
    EXPECT_FALSE(HasTemporary(dir));
    if (c.before == Before::ReadOnly) SetReadOnly(target, false);
  }
}

TEST_F(SaveEngineTest, CaptureJobDecodesCropsAndFrames) {
  // An 16 by 16 capture whose bottom 4 rows lie below the screen: cut to
  // 16 by 12, framed outside in red.
  const Bytes payload = fixtures::TestCardPayload(16, 16, 16, 16, 16, 4);
  const std::string source = dir_ / "ZTK1.BSV", target = dir_ / "ZTK1.BMP";
  Write(source, fixtures::WrapBsv(payload));
  Rgb24Image expected = fixtures::MakeTestCard(16, 16, 16);
  expected.height = 12;
  expected.pixels.resize(16 * 12 * 3);
  convert::JobOptions options = Options(true, Frame::Outside);
  options.screen_only = true;
  options.frame_color = 0x0000FF;
  Recorder rec;
  convert::Batch batch(rec.Settings());
  batch.Add(convert::OpenSource(source, capture::Form::Bsv, target), options);
  // A capture that cannot be opened fails at once, with the cause of the
  // one open that failed.
  EXPECT_EQ(batch.Add(convert::OpenSource(dir_ / "GONE.PDB", capture::Form::Pdb, dir_ / "GONE.BMP"),
                      options).status,
            Status::Failed);
  batch.Finish();
  ASSERT_EQ(rec.settled.size(), 2u);
  EXPECT_EQ(rec.settled[0].status, Status::Saved);
  EXPECT_TRUE(rec.settled[0].source_deleted);
  EXPECT_FALSE(rec.settled[0].failed_at_add);
  EXPECT_EQ(rec.settled[1].reason, Reason::CannotRead);
  EXPECT_EQ(rec.settled[1].capture_error, capture::CaptureError::CannotOpen);
  EXPECT_TRUE(rec.settled[1].failed_at_add);
  const Bytes bmp = ReadAll(target);
  Rgb24Image framed;
  ASSERT_TRUE(output::MakeFramedCopy(expected, 0x0000FF, false, framed));
  EXPECT_EQ(bmp, Encoded(framed));
  ASSERT_EQ(bmp.size(), output::BmpFileSize(18, 14));
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 57), (Bytes{0x00, 0x00, 0xFF}));
}

TEST_F(SaveEngineTest, OnePixelBmpMatchesItsHandWrittenBytes) {
  Rgb24Image p;
  p.width = p.height = 1;
  p.pixels = {0x40, 0x20, 0x80};  // blue, green, red: each exact in 5-6-5
  const std::string source = dir_ / "P.PDB", target = dir_ / "P.BMP";
  convert::Batch batch;
  batch.Add(capsrc::CaptureSource(source, p, target), Options(true));
  batch.Finish();
  EXPECT_EQ(ReadAll(target), OnePixelBmp(0x40, 0x20, 0x80));
  EXPECT_FALSE(Exists(source));
}

TEST_F(SaveEngineTest, DescribeNamesEachReason) {
#ifdef _WIN32
  const int no_access = ERROR_ACCESS_DENIED, no_file = ERROR_FILE_NOT_FOUND,
            full = ERROR_DISK_FULL, read_only_fs = ERROR_WRITE_PROTECT;
#else
  const int no_access = EACCES, no_file = ENOENT, full = ENOSPC, read_only_fs = EROFS;
#endif
  struct Case {
    Status status;
    Reason reason;
    int system_error;
    const char* text;
  } cases[] = {
      {Status::Saved, Reason::None, 0, ""},
      {Status::Failed, Reason::TargetIsSource, 0, "target is the source"},
      {Status::Failed, Reason::TargetDiffers, 0, "a different BMP of that name exists"},
      {Status::Failed, Reason::TargetReadOnly, 0, "the BMP is read-only"},
      {Status::Failed, Reason::CannotCreate, no_access, "cannot create the BMP: Permission denied"},
      {Status::Failed, Reason::CannotCreate, no_file,
       "cannot create the BMP: No such file or directory"},
      {Status::Failed, Reason::WriteFailed, full, "writing the BMP failed: No space left on device"},
      {Status::Failed, Reason::FlushFailed, read_only_fs,
       "flushing the BMP to disk failed: Read-only file system"},
      {Status::Failed, Reason::PlaceFailed, no_access,
       "cannot move the BMP into place: Permission denied"},
      {Status::Failed, Reason::DateFailed, no_access, "cannot set the BMP's date: Permission denied"},
      {Status::Failed, Reason::Interrupted, 0, "stopped before the BMP was written"},
      {Status::Saved, Reason::SourceChanged, 0, "the capture changed while it was converted"},
      {Status::Saved, Reason::NoPicturePixels, 0,
       "source kept: the BMP holds none of the picture's pixels"},
      {Status::Saved, Reason::NoAtomicPlacement, 0,
       "source kept: the file system cannot refuse to replace a BMP"},
      {Status::Saved, Reason::TargetChanged, 0, "source kept: the BMP changed after it was saved"},
      {Status::Saved, Reason::DeleteFailed, no_access,
       "source kept: it could not be deleted: Permission denied"},
      {Status::Saved, Reason::FlushFailed, full,
       "flushing the folder to disk failed: No space left on device"},
  };
  for (const Case& c : cases) {
    convert::Outcome o;
    o.status = c.status;
    o.reason = c.reason;
    o.system_error = c.system_error;
    EXPECT_EQ(convert::Describe(o), c.text);
  }
  // A PNG job's words name what it writes.
  const struct {
    Status status;
    Reason reason;
    const char* text;
  } png[] = {
      {Status::Failed, Reason::TargetDiffers, "a different PNG of that name exists"},
      {Status::Failed, Reason::FlushFailed, "flushing the PNG to disk failed"},
      {Status::Saved, Reason::LinkedTarget,
       "source kept: the PNG's name is a link, and the file it leads to is not flushed by this "
       "run"},
  };
  for (const auto& c : png) {
    convert::Outcome o;
    o.status = c.status;
    o.reason = c.reason;
    o.format = convert::Format::Png;
    EXPECT_EQ(convert::Describe(o), c.text);
  }
  convert::Outcome bad;
  bad.status = Status::Failed;
  bad.reason = Reason::CannotDecode;
  bad.capture_error = capture::CaptureError::NoImageTag;
  EXPECT_EQ(convert::Describe(bad), capture::ErrorText(capture::CaptureError::NoImageTag));
}

// ------------------------------------------------ the door

// A file whose content is not that of its form fails as such, a reason
// like the others, named for the form it was taken as; nothing is written
// for it, and its file stays.
TEST_F(SaveEngineTest, NotACaptureIsAReason) {
  const Bytes card = fixtures::WrapBsv(fixtures::TestCardPayload(8, 8, 16, 8, 8));
  const struct {
    const char* name;
    Bytes bytes;
    capture::Form form;
    const char* text;
  } cases[] = {
      {"NOTE.PDB", {'n', 'o', 't', 'e', 's'}, capture::Form::Pdb,
       "not a capture file (its content is not that of a .PDB capture)"},
      {"ODD.BSV", {'B', 'X', 0, 0}, capture::Form::Bsv,
       "not a capture file (its content is not that of a .BSV capture)"},
      // A BSV capture's bytes are no PDB capture: the form given decides.
      {"CARD.PDB", card, capture::Form::Pdb,
       "not a capture file (its content is not that of a .PDB capture)"},
  };
  for (const auto& c : cases) {
    const std::string source = dir_ / c.name, target = dir_ / "OUT.BMP";
    Write(source, c.bytes);
    Recorder rec;
    {
      convert::Batch batch(rec.Settings());
      // Opening succeeds here and the content check has already been made, so the two members
      // differ: there is a file, but it is no capture of the given form. Add then turns that
      // finding into a reason.
      convert::Source from = convert::OpenSource(source, c.form, target);
      EXPECT_TRUE(from.file) << c.name;
      EXPECT_FALSE(from.is_capture) << c.name;
      // The source carries the open file, so it is handed over with std::move and not used again.
      // Deletion is on, so the check at the end of the loop also shows that a failed job does not
      // delete its source.
      EXPECT_EQ(batch.Add(std::move(from), Options(true)).status, Status::Failed) << c.name;
      batch.Finish();
    }
    ASSERT_EQ(rec.settled.size(), 1u) << c.name;
    EXPECT_EQ(rec.settled[0].reason, Reason::NotACapture) << c.name;
    EXPECT_EQ(convert::Describe(rec.settled[0]), c.text) << c.name;
    EXPECT_FALSE(Exists(target)) << c.name;
    EXPECT_EQ(ReadAll(source), c.bytes) << c.name;
  }
}

// A file that cannot be opened reports the cause of the one open that
// failed: a file made at its path afterwards is never looked at.
TEST_F(SaveEngineTest, AFileIsOpenedOnce) {
  const std::string source = dir_ / "ZTK1.BSV", target = dir_ / "ZTK1.BMP";
  // The open happens here, while nothing exists at the path, and its error is kept in the Source
  // for Add to report.
  convert::Source from = convert::OpenSource(source, capture::Form::Bsv, target);
  ASSERT_FALSE(from.file);
  EXPECT_TRUE(sys::IsNoSuchFile(from.open_error));
  // A valid capture now stands at the path. If Add opened the path a second time it would succeed
  // and return Pending, so the expected Failed shows that it relies on the first open.
  Write(source, fixtures::WrapBsv(fixtures::TestCardPayload(8, 8, 16, 8, 8)));
  Recorder rec;
  {
    convert::Batch batch(rec.Settings());
    EXPECT_EQ(batch.Add(std::move(from), Options(false)).status, Status::Failed);
    batch.Finish();
  }
  ASSERT_EQ(rec.settled.size(), 1u);
  EXPECT_EQ(rec.settled[0].reason, Reason::CannotRead);
  EXPECT_EQ(rec.settled[0].capture_error, capture::CaptureError::CannotOpen);
  EXPECT_TRUE(sys::IsNoSuchFile(rec.settled[0].system_error));
  EXPECT_FALSE(Exists(target));
}

// Each job's outcome reaches the callback exactly once, in the order the
// jobs were added, whether it failed as it was added or after the flush,
// also across the groups a long batch settles in; Add says at once only
// whether the job failed already, and the outcome says the same.
TEST_F(SaveEngineTest, EachOutcomeOnceInJobOrder) {
  const std::string not_capture = dir_ / "NOTE.PDB";
  Write(not_capture, {'n', 'o'});
  ScratchFolder in;
  Recorder rec;
  std::vector<Status> added;
  constexpr std::size_t kJobs = 2100;  // past two groups of pending jobs
  {
    convert::Batch batch(rec.Settings());
    for (std::size_t i = 0; i < kJobs; ++i) {
      const std::string target = dir_ / ("T" + std::to_string(i % 7) + ".BMP");
      if (i % 3 == 0) {
        added.push_back(batch.Add(convert::OpenSource(not_capture, capture::Form::Pdb, target),
                                  Options(false))
                            .status);
      } else {
        added.push_back(batch.Add(capsrc::CaptureSource(in / (std::to_string(i) + ".PDB"),
                                                        Picture(2, 2, static_cast<std::uint8_t>(i)),
                                                        target),
                                  Options(false))
                            .status);
      }
      // Outcomes come only for jobs already added, never ahead of them.
      EXPECT_LE(rec.settled.size(), added.size());
    }
    batch.Finish();
  }
  ASSERT_EQ(rec.settled.size(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) {
    const convert::Outcome& o = rec.settled[i];
    ASSERT_EQ(o.job, i);
    EXPECT_EQ(added[i], i % 3 == 0 ? Status::Failed : Status::Pending) << i;
    EXPECT_EQ(o.failed_at_add, i % 3 == 0) << i;
    EXPECT_EQ(o.status, i % 3 == 0 ? Status::Failed : Status::Saved) << i;
  }
  EXPECT_FALSE(HasTemporary(dir_));
}

// A settle callback that raises leaves no temporary file behind: each job
// removes its own.
TEST_F(SaveEngineTest, ACallbackThatRaisesLeavesNoTemporary) {
  convert::BatchSettings settings;
  settings.on_settled = [](const convert::Outcome&) { throw std::runtime_error("front end"); };
  convert::Batch batch(std::move(settings));
  for (int i = 0; i < 3; ++i)
    batch.Add(capsrc::CaptureSource(dir_ / ("S" + std::to_string(i) + ".PDB"), Picture(2, 2),
                                    dir_ / ("T" + std::to_string(i) + ".BMP")),
              Options(false));
  EXPECT_THROW(batch.Finish(), std::runtime_error);
  EXPECT_FALSE(HasTemporary(dir_));
}

// ------------------------------------------------ one target, two jobs

TEST_F(SaveEngineTest, TwoJobsOneTarget) {
  const Rgb24Image first = Picture(4, 4, 1), second = Picture(4, 4, 2);
  for (const bool del : {false, true}) {
    SCOPED_TRACE(del ? "deleting" : "keeping");
    ScratchFolder dir;
    const std::string a = dir / "X.PDB", b = dir / "X.BSV", target = dir / "X.BMP";
    Recorder rec;
    convert::Batch batch(rec.Settings());
    batch.Add(capsrc::CaptureSource(a, first, target), Options(del));
    batch.Add(capsrc::CaptureSource(b, second, target), Options(del));
    batch.Finish();
    ASSERT_EQ(rec.settled.size(), 2u);
    EXPECT_EQ(rec.settled[0].status, Status::Saved);
    if (del) {
      // The second would replace the only copy of the first: refused.
      EXPECT_EQ(rec.settled[1].status, Status::Failed);
      EXPECT_EQ(rec.settled[1].reason, Reason::TargetDiffers);
      EXPECT_EQ(ReadAll(target), Encoded(first));
      EXPECT_FALSE(Exists(a));
      EXPECT_TRUE(Exists(b));
    } else {
      EXPECT_EQ(rec.settled[1].status, Status::Saved);
      EXPECT_TRUE(rec.settled[1].replaced);
      EXPECT_EQ(ReadAll(target), Encoded(second));
      EXPECT_TRUE(Exists(a));
      EXPECT_TRUE(Exists(b));
    }
    EXPECT_FALSE(HasTemporary(dir));
  }
  // The same picture twice with deletion: both sources go, the BMP holds it.
  ScratchFolder dir;
  const std::string a = dir / "X.PDB", b = dir / "X.BSV", target = dir / "X.BMP";
  Recorder rec;
  convert::Batch batch(rec.Settings());
  batch.Add(capsrc::CaptureSource(a, first, target), Options(true));
  batch.Add(capsrc::CaptureSource(b, first, target), Options(true));
  batch.Finish();
  ASSERT_EQ(rec.settled.size(), 2u);
  EXPECT_TRUE(rec.settled[0].source_deleted);
  EXPECT_TRUE(rec.settled[1].source_deleted);
  EXPECT_EQ(ReadAll(target), Encoded(first));
}

TEST_F(SaveEngineTest, LaterJobWithoutDeletionKeepsTheEarlierJobsSource) {
  // The first job deletes its source only while the BMP is the file it
  // placed; a later job without deletion replaced it, so that source stays.
  const std::string a = dir_ / "X.PDB", b = dir_ / "X.BSV", target = dir_ / "X.BMP";
  Recorder rec;
  convert::Batch batch(rec.Settings());
  batch.Add(capsrc::CaptureSource(a, Picture(3, 3, 1), target), Options(true));
  batch.Add(capsrc::CaptureSource(b, Picture(3, 3, 2), target), Options(false));
  batch.Finish();
  ASSERT_EQ(rec.settled.size(), 2u);
  EXPECT_EQ(rec.settled[0].status, Status::Saved);
  EXPECT_EQ(rec.settled[0].reason, Reason::TargetChanged);
  EXPECT_TRUE(Exists(a));
  EXPECT_EQ(ReadAll(target), Encoded(Picture(3, 3, 2)));
}

// ------------------------------------------- the target under the engine

// The real file system with hooks in the steps of the settle.
class HookedStore : public convert::FileStore {
 public:
  // Called with the target before each attempt to place a temporary file.
  std::function<void(const std::string& target)> before_place;
  // Called once the placed names are on disk and before the sources are deleted, which is the
  // moment at which a test can disturb the target or the source.
  std::function<void()> after_folders_flushed;
  // The error is handed to the engine together with Placement::NotSupported, and the real
  // placement is not attempted.
  std::function<int()> place_result;  // when set: placement fails with this error

  std::optional<sys::FileInfo> Info(const std::string& p, int* e) override {
    return real().Info(p, e);
  }
  int WriteTemp(const std::string& t, std::span<const std::uint8_t> d,
                sys::TempFile& out) override {
    return real().WriteTemp(t, d, out);
  }
  int Flush(const std::vector<std::string>& t, const std::vector<std::string>& e) override {
    return real().Flush(t, e);
  }
  // The hook runs ahead of the simulated refusal, so a test can make a file appear and refuse the
  // placement in the same call. Here t is the temporary file and g the target.
  sys::Placement PlaceNoReplace(const std::string& t, const std::string& g, int* e) override {
    if (before_place) before_place(g);
    if (place_result) {
      *e = place_result();
      return sys::Placement::NotSupported;
    }
    return real().PlaceNoReplace(t, g, e);
  }
  // The same hook is called here, so a job that tries both ways of placing calls it twice. Hooks
  // that count calls must allow for that.
  int PlaceReplacing(const std::string& t, const std::string& g) override {
    if (before_place) before_place(g);
    return real().PlaceReplacing(t, g);
  }
  // The real flush comes first and its error is passed on unchanged; the hook runs whether or not
  // the flush succeeded.
  int FlushFolders(const std::vector<std::string>& f) override {
    const int e = real().FlushFolders(f);
    if (after_folders_flushed) after_folders_flushed();
    return e;
  }
  int Remove(const std::string& p) override { return real().Remove(p); }
  sys::Comparison CompareWith(const std::string& p, std::span<const std::uint8_t> d) override {
    return real().CompareWith(p, d);
  }
  sys::Comparison CompareFiles(const std::string& a, const std::string& b) override {
    return real().CompareFiles(a, b);
  }
  void RemoveStaleTemps(const std::string& f) override { real().RemoveStaleTemps(f); }
  int SetModifiedTime(const std::string& p, std::int64_t t) override {
    return real().SetModifiedTime(p, t);
  }

 private:
  static convert::FileStore& real() { return convert::RealFileStore(); }
};

// One job with deletion on, with a hook after the placed names were flushed;
// its settled outcome.
convert::Outcome SaveDeletingWith(const std::string& source, const std::string& target,
                                  std::function<void()> after_folders_flushed) {
  HookedStore store;
  store.after_folders_flushed = std::move(after_folders_flushed);
  Recorder rec;
  convert::BatchSettings settings = rec.Settings();
  settings.store = &store;
  convert::Batch batch(settings);
  batch.Add(capsrc::CaptureSource(source, Picture(3, 3), target), Options(true));
  batch.Finish();
  EXPECT_EQ(rec.settled.size(), 1u);
  return rec.settled.empty() ? convert::Outcome{} : rec.settled[0];
}

TEST_F(SaveEngineTest, TargetChangedBetweenPlacementAndDeletionKeepsTheSource) {
  const Bytes mine = Encoded(Picture(3, 3));
  // Only the last byte is flipped. The rewritten file keeps the size of 90 bytes (54 + 3 rows of
  // 12), so a check of the size cannot notice the change.
  Bytes rewritten = mine;
  rewritten.back() ^= 0xFF;
  const struct {
    const char* name;
    bool in_place;  // the same file rewritten; else another file renamed over it
    Bytes theirs;
  } cases[] = {
      {"another file of the same size renamed over it", false, Bytes(mine.size(), 0x77)},
      // The same file, the same size, other bytes: only its change time tells.
      {"rewritten in place", true, rewritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    const std::string source = dir / "X.PDB", target = dir / "X.BMP";
    const convert::Outcome o = SaveDeletingWith(source, target, [&] {
      if (c.in_place) {
        // Opening for both input and output keeps the existing file and its length, and the write
        // then covers it from the start. The target stays the same file with new content, unlike
        // in the other case.
        std::fstream f(target, std::ios::in | std::ios::out | std::ios::binary);
        f.write(reinterpret_cast<const char*>(c.theirs.data()),
                static_cast<std::streamsize>(c.theirs.size()));
      } else {
        Write(dir / "theirs.tmp", c.theirs);
        // Renaming puts a different file under the target's name in one step. The engine can
        // notice this from the file's identity, where the case above leaves only its times and
        // content.
        std::filesystem::rename(dir / "theirs.tmp", target);
      }
    });
    EXPECT_EQ(o.status, Status::Saved);
    EXPECT_EQ(o.reason, Reason::TargetChanged);
    EXPECT_TRUE(Exists(source));
    // The engine has to leave the other program's bytes alone: it keeps the source and does not
    // put its own BMP back.
    EXPECT_EQ(ReadAll(target), c.theirs);
  }
}

TEST_F(SaveEngineTest, ASourceGoneBeforeItsDeletionIsReportedAsGone) {
  const std::string source = dir_ / "X.PDB", target = dir_ / "X.BMP";
  // Another run deletes it first.
  const convert::Outcome o =
      SaveDeletingWith(source, target, [&] { std::filesystem::remove(source); });
  EXPECT_EQ(o.status, Status::Saved);
  EXPECT_EQ(o.reason, Reason::SourceGone);
  EXPECT_FALSE(o.source_deleted);
  EXPECT_EQ(convert::Describe(o), "source already gone: deleted by another program");
  EXPECT_EQ(ReadAll(target), Encoded(Picture(3, 3)));
}

#ifndef _WIN32
TEST_F(SaveEngineTest, ATargetThatIsNotAFileSaysWhatItIs) {
  const Rgb24Image mine = Picture(3, 3);
  enum Made { Folder, Fifo, BrokenLink, LinkToSameBytes };
  struct Case {
    const char* name;
    Made made;
    bool delete_source;
    Status status;
    Reason reason;
    const char* text;
  } cases[] = {
      {"a folder, deleting", Folder, true, Status::Failed, Reason::TargetIsFolder,
       "a folder of that name exists"},
      {"a folder, keeping", Folder, false, Status::Failed, Reason::TargetIsFolder,
       "a folder of that name exists"},
      {"a pipe, deleting", Fifo, true, Status::Failed, Reason::TargetIsSpecial,
       "a device, pipe or socket of that name exists"},
      {"a link to nothing, deleting", BrokenLink, true, Status::Failed,
       Reason::TargetIsBrokenLink, "a link of that name exists that leads nowhere"},
      // The file the link leads to lies in a folder this run does not flush.
      {"a link to the same bytes, deleting", LinkToSameBytes, true, Status::Saved,
       Reason::LinkedTarget,
       "source kept: the BMP's name is a link, and the file it leads to is not flushed by "
       "this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir, elsewhere;
    const std::string source = dir / "X.PDB", target = dir / "X.BMP";
    switch (c.made) {
      case Folder: std::filesystem::create_directory(target); break;
      case Fifo: ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0); break;
      case BrokenLink: std::filesystem::create_symlink(elsewhere / "none.BMP", target); break;
      case LinkToSameBytes:
        Write(elsewhere / "real.BMP", Encoded(mine));
        std::filesystem::create_symlink(elsewhere / "real.BMP", target);
        break;
    }
    Recorder rec;
    {
      convert::Batch batch(rec.Settings());
      batch.Add(capsrc::CaptureSource(source, mine, target), Options(c.delete_source));
      batch.Finish();
    }
    ASSERT_EQ(rec.settled.size(), 1u);
    EXPECT_EQ(rec.settled[0].status, c.status);
    EXPECT_EQ(rec.settled[0].reason, c.reason);
    EXPECT_EQ(convert::Describe(rec.settled[0]), c.text);
    EXPECT_TRUE(Exists(source));
    EXPECT_FALSE(HasTemporary(dir));
  }
}
#endif

TEST_F(SaveEngineTest, TargetCreatedBeforePlacementIsNotReplaced) {
  const Rgb24Image mine = Picture(4, 3);
  struct Case {
    const char* name;
    bool delete_source;
    bool same_bytes;  // the file that appears holds exactly our bytes
    Status status;
    Reason reason;
    bool source_deleted;
  } cases[] = {
      {"deleting, other bytes: refused", true, false, Status::Failed, Reason::TargetDiffers,
       false},
      {"deleting, same bytes: counts as placed", true, true, Status::Saved, Reason::None, true},
      {"keeping: replaced", false, false, Status::Saved, Reason::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    const std::string source = dir / "X.PDB", target = dir / "X.BMP";
    const Bytes appeared = c.same_bytes ? Encoded(mine) : Bytes{'t', 'h', 'e', 'i', 'r', 's'};
    Recorder rec;
    HookedStore store;
    store.before_place = [&](const std::string& t) {
      EXPECT_EQ(t, target);
      Write(target, appeared);
    };
    convert::BatchSettings settings = rec.Settings();
    settings.store = &store;
    {
      convert::Batch batch(settings);
      EXPECT_EQ(batch.Add(capsrc::CaptureSource(source, mine, target), Options(c.delete_source))
                    .status,
                Status::Pending);
      batch.Finish();
    }
    ASSERT_EQ(rec.settled.size(), 1u);
    EXPECT_EQ(rec.settled[0].status, c.status);
    EXPECT_EQ(rec.settled[0].reason, c.reason);
    EXPECT_EQ(rec.settled[0].source_deleted, c.source_deleted);
    EXPECT_EQ(Exists(source), !c.source_deleted);
    EXPECT_EQ(ReadAll(target), c.delete_source ? appeared : Encoded(mine));
    EXPECT_FALSE(HasTemporary(dir));
  }
}

TEST_F(SaveEngineTest, NoAtomicPlacementConvertsAndKeepsTheSource) {
  HookedStore store;
#ifdef _WIN32
  store.place_result = [] { return static_cast<int>(ERROR_INVALID_FUNCTION); };
#else
  store.place_result = [] { return EINVAL; };
#endif
  const std::string a = dir_ / "A.PDB", b = dir_ / "B.PDB";
  Write(dir_ / "B.BMP", {'o', 'l', 'd'});
  Recorder rec;
  convert::BatchSettings settings = rec.Settings();
  settings.store = &store;
  // The second job's target appears after it was added: with no refusing
  // placement, the engine must not replace it.
  store.before_place = [&](const std::string& t) {
    if (t == dir_ / "C.BMP") Write(t, {'n', 'e', 'w'});
  };
  convert::Batch batch(settings);
  batch.Add(capsrc::CaptureSource(a, Picture(2, 2), dir_ / "A.BMP"), Options(true));
  batch.Add(capsrc::CaptureSource(b, Picture(2, 2), dir_ / "C.BMP"), Options(true));
  batch.Finish();
  ASSERT_EQ(rec.settled.size(), 2u);
  EXPECT_EQ(rec.settled[0].status, Status::Saved);
  EXPECT_EQ(rec.settled[0].reason, Reason::NoAtomicPlacement);
  EXPECT_EQ(ReadAll(dir_ / "A.BMP"), Encoded(Picture(2, 2)));
  EXPECT_TRUE(Exists(a));
  EXPECT_EQ(rec.settled[1].status, Status::Failed);
  EXPECT_EQ(rec.settled[1].reason, Reason::TargetDiffers);
  EXPECT_EQ(ReadAll(dir_ / "C.BMP"), (Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(Exists(b));
  EXPECT_FALSE(HasTemporary(dir_));
}

// A stop during the settling keeps what is written: every job settles
// whole (placed, its source deleted), and a job added after the stop
// writes nothing.
TEST_F(SaveEngineTest, AStopSettlesWhatIsWrittenAndWritesNoMore) {
  std::vector<std::string> sources;
  for (int i = 0; i < 5; ++i) sources.push_back(dir_ / ("S" + std::to_string(i) + ".PDB"));
  Recorder rec;
  HookedStore store;
  convert::BatchSettings settings = rec.Settings();
  settings.store = &store;
  int placed = 0;
  bool stop = false;
  settings.should_stop = [&] { return stop; };
  store.before_place = [&](const std::string&) {
    if (++placed == 2) stop = true;  // the stop arrives amid the placements
  };
  {
    convert::Batch batch(settings);
    for (int i = 0; i < 4; ++i)
      batch.Add(capsrc::CaptureSource(sources[i], Picture(2, 2, static_cast<std::uint8_t>(i)),
                                      dir_ / ("T" + std::to_string(i) + ".BMP")),
                Options(true));
    batch.Finish();
    EXPECT_EQ(
        batch.Add(capsrc::CaptureSource(sources[4], Picture(2, 2), dir_ / "T4.BMP"), Options(true))
            .status,
        Status::Failed);
    batch.Finish();
  }
  ASSERT_EQ(rec.settled.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec.settled[i].status, Status::Saved);
    EXPECT_TRUE(rec.settled[i].source_deleted);
    EXPECT_EQ(ReadAll(dir_ / ("T" + std::to_string(i) + ".BMP")),
              Encoded(Picture(2, 2, static_cast<std::uint8_t>(i))));
  }
  EXPECT_EQ(rec.settled[4].reason, Reason::Interrupted);
  EXPECT_FALSE(convert::CountsAsFailed(rec.settled[4]));
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"S4.PDB", "T0.BMP", "T1.BMP", "T2.BMP", "T3.BMP"}));
}

TEST_F(SaveEngineTest, BatchLeftUnfinishedRemovesItsTemporaries) {
  {
    convert::Batch batch;
    EXPECT_EQ(
        batch.Add(capsrc::CaptureSource(dir_ / "S.PDB", Picture(8, 8), dir_ / "T.BMP"), Options(true))
            .status,
        Status::Pending);
    EXPECT_TRUE(HasTemporary(dir_));
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"S.PDB"});
}

// ----------------------------------------------- stale temporary files

TEST_F(SaveEngineTest, StaleTemporariesOfDeadProcessesGoOthersStay) {
  const std::uint64_t me = sys::CurrentProcessId(), my_start = sys::CurrentProcessStart();
  // A process id no system hands out, and this process's id with another
  // start time (an id reused since): both dead.
  const std::string dead = sys::TempFileName(0xFFFFFFF0u, 12345, 7);
  const std::string reused = sys::TempFileName(me, my_start + 1, 3);
  const std::string live = sys::TempFileName(me, my_start, 900001);
  std::vector<std::string> kept = {
      live,
      "~pt12-3.tmp",                         // the old pattern: not ours to judge
      "~pt4294967280-12345-7.tmp.bak",
      "x~pt4294967280-12345-7.tmp",
      "~pt4294967280-12345-.tmp",
      "~pt4294967280-x-7.tmp",
      "notes.txt",
  };
#ifndef _WIN32
  // Letter case counts where the file system keeps it apart.
  kept.push_back("~PT4294967280-12345-7.tmp");
#endif
  for (const std::string& name : kept) Write(dir_ / name, {'k'});
  Write(dir_ / dead, {'d'});
  Write(dir_ / reused, {'r'});
  {
    convert::Batch batch;
    batch.Add(capsrc::CaptureSource(dir_ / "S.PDB", Picture(2, 2), dir_ / "S.BMP"),
              Options(false));
    batch.Finish();
  }
  kept.push_back("S.BMP");
  kept.push_back("S.PDB");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir_.Names(), kept);
}

TEST(TempNames, PatternAndParse) {
  EXPECT_EQ(sys::TempFileName(42, 7, 0), "~pt42-7-0.tmp");
  std::uint64_t pid = 0, start = 0;
  // The start time 18446744073 does not fit in 32 bits, so this also checks that the value is read
  // at full width.
  EXPECT_TRUE(sys::ParseTempFileName("~pt42-18446744073-9.tmp", pid, start));
  EXPECT_EQ(pid, 42u);
  EXPECT_EQ(start, 18446744073u);
  // Each name breaks the pattern in one place. The last has a process id of twenty nines, above
  // the largest 64-bit value, 18446744073709551615; it has to be rejected, not wrapped round to
  // some other id.
  for (const char* bad : {"~pt42-7.tmp", "~pt-7-1.tmp", "~pt42-7-1.tm", "~pt42-7-1.tmpx",
                          "pt42-7-1.tmp", "~pt42--1.tmp", "~pt42-7-1x.tmp",
                          "~pt99999999999999999999-1-1.tmp"})
    EXPECT_FALSE(sys::ParseTempFileName(bad, pid, start)) << bad;
  // A process is identified by its id and start time together, which is what lets the clean-up
  // tell a running owner from a dead one.
  EXPECT_TRUE(sys::ProcessRuns(sys::CurrentProcessId(), sys::CurrentProcessStart()));
  EXPECT_FALSE(sys::ProcessRuns(0xFFFFFFF0u, 1));
}

// ------------------------------------------------------------ long paths

TEST_F(SaveEngineTest, PathsLongerThanMaxPath) {
  // Folders of 60 characters, so that each stays within a folder's limit
  // and the BMP's full path lands between 261 and 270 characters.
  std::string folder = dir_.path();
  const std::string part(60, 'd');
  while (folder.size() + 1 + part.size() + 1 + 12 <= 270 - 1) {
    folder = sys::JoinPath(folder, part);
#ifdef _WIN32
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + std::filesystem::path(folder).wstring()).c_str(),
                                   nullptr));
#else
    std::filesystem::create_directory(folder);
#endif
  }
  std::string target = sys::JoinPath(folder, "ZTK0001.BMP");
  while (target.size() < 261) {
    target.insert(target.size() - 4, "x");
  }
  ASSERT_GE(target.size(), 261u);
  ASSERT_LE(target.size(), 270u);
  std::string source = target;
  source.replace(source.size() - 3, 3, "PDB");
  // The source is written through the file layer too: the test's own
  // helpers would meet the length limit.
  sys::TempFile temp;
  const Bytes capture = capsrc::CaptureBytes(source, Picture(3, 3));
  ASSERT_EQ(sys::WriteTempBeside(source, capture, temp), 0);
  ASSERT_EQ(sys::PlaceReplacing(temp.path, source), 0);
  ASSERT_TRUE(sys::InfoOf(source));

  Recorder rec;
  {
    convert::Batch batch(rec.Settings());
    batch.Add(convert::OpenSource(source, capture::Form::Pdb, target), Options(true));
    batch.Finish();
  }
  ASSERT_EQ(rec.settled.size(), 1u);
  EXPECT_EQ(rec.settled[0].status, Status::Saved) << convert::Describe(rec.settled[0]);
  EXPECT_TRUE(rec.settled[0].source_deleted);
  EXPECT_FALSE(sys::InfoOf(source));
  EXPECT_EQ(sys::CompareFileWith(target, Encoded(Picture(3, 3))), sys::Comparison::Same);
  // A second run finds the same bytes in place: it counts as placed.
  ASSERT_EQ(sys::WriteTempBeside(source, capture, temp), 0);
  ASSERT_EQ(sys::PlaceReplacing(temp.path, source), 0);
  {
    convert::Batch batch(rec.Settings());
    batch.Add(convert::OpenSource(source, capture::Form::Pdb, target), Options(true));
    batch.Finish();
  }
  ASSERT_EQ(rec.settled.size(), 2u);
  EXPECT_TRUE(rec.settled[1].source_deleted);
  EXPECT_EQ(sys::RemoveFile(target), 0);
#ifdef _WIN32
  // The scratch folder's own removal meets the length limit: the long
  // folders go here, innermost first.
  while (folder.size() > dir_.path().size()) {
    ::RemoveDirectoryW((L"\\\\?\\" + std::filesystem::path(folder).wstring()).c_str());
    folder.erase(folder.rfind('\\'));
  }
#endif
}

// ------------------------------------------------------------ long batches

#ifndef _WIN32
// Runs body in a child process whose open-file limit is 64; true when the
// child exits with 0.
template <typename Body>
bool InChildWithFewHandles(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit lim{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(SaveEngineTest, TenThousandJobsUnderSixtyFourHandles) {
  const std::string out = dir_.path();
  ScratchFolder in;
  constexpr int kJobs = 10000;
  const bool ok = InChildWithFewHandles([&] {
    std::size_t saved = 0;
    convert::BatchSettings s;
    s.on_settled = [&](const convert::Outcome& o) { saved += o.status == Status::Saved; };
    convert::Batch batch(s);
    Rgb24Image p = Picture(1, 1);
    for (int i = 0; i < kJobs; ++i) {
      // The job's number as the pixel's 5-6-5 fields: blue, green, red.
      p.pixels = {static_cast<std::uint8_t>((i & 31) << 3), static_cast<std::uint8_t>((i >> 5 & 63) << 2),
                  static_cast<std::uint8_t>((i >> 11 & 31) << 3)};
      const std::string name = std::to_string(i);
      batch.Add(capsrc::CaptureSource(in / (name + ".BSV"), fixtures::As16Bit(p),
                                      sys::JoinPath(out, name + ".BMP")),
                Options(false));
    }
    batch.Finish();
    return saved == kJobs;
  });
  EXPECT_TRUE(ok);
  const std::vector<std::string> names = dir_.Names();
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kJobs));
  EXPECT_FALSE(HasTemporary(dir_));
  // 9999: blue 15, green 56, red 4, each widened with its own low bits.
  EXPECT_EQ(ReadAll(dir_ / "9999.BMP"), OnePixelBmp(127, 224, 36));
}
#endif

}  // namespace
