// The save engine where writing fails: real conditions where they can be
// made (a missing folder, a folder in the BMP's place), and through a file
// layer that fails one chosen step the failures that cannot be made here.
// Whatever step fails, an earlier file of the BMP's name keeps its bytes, no
// temporary file is left and no capture goes without its BMP.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "text/path_rules.h"
#include "tests/core/capture_source.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using convert::Reason;
using convert::Status;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;
using teststore::Step;

// A 2 by 1 picture whose colours a 16-bit capture holds exactly: pixel 0
// blue 0x40, green 0x20, red 0x80; pixel 1 blue 0xC0, green 0x10, red 0.
capture::Rgb24Image TwoPixels() {
  capture::Rgb24Image p;
  p.width = 2;
  p.height = 1;
  p.pixels = {0x40, 0x20, 0x80, 0xC0, 0x10, 0x00};
  return p;
}

// Its BMP, written out by hand: 54 header bytes, one row of 6 bytes and 2
// of padding.
const Bytes kTwoPixelsBmp = {
    'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                 // file header
    40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // info header
    8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x40, 0x20, 0x80, 0xC0, 0x10, 0x00, 0, 0};

struct Outcomes {
  convert::Added added;
  std::vector<convert::Outcome> settled;
};

// One job through a batch of one, as the window's save-one does, from a
// capture of picture written at source (its bottom `below` rows below the
// screen and cut off).
Outcomes SaveOne(const capture::Rgb24Image& picture, const std::string& source,
                 const std::string& target, bool delete_source,
                 convert::FileStore* store = nullptr, bool keep_date = false,
                 std::uint8_t below = 0) {
  Outcomes run;
  convert::BatchSettings settings;
  settings.store = store;
  settings.on_settled = [&run](const convert::Outcome& o) { run.settled.push_back(o); };
  convert::JobOptions options;
  options.delete_source = delete_source;
  options.keep_date = keep_date;
  options.screen_only = below > 0;
  convert::Batch batch(settings);
  run.added = batch.Add(capsrc::CaptureSource(source, picture, target, below), options);
  batch.Finish();
  return run;
}

bool HasTemporary(const ScratchFolder& dir) {
  for (const std::string& name : dir.Names())
    if (name.rfind("~pt", 0) == 0) return true;
  return false;
}

TEST(SaveFailures, EachStepThatFailsKeepsTheEarlierFileAndTheCapture) {
  struct Case {
    Step step;
    bool delete_source;
    Status added;  // what Add says at once
    Status status;
    Reason reason;
    bool placed;  // the new BMP stands
  } cases[] = {
      {Step::Create, false, Status::Failed, Status::Failed, Reason::CannotCreate, false},
      {Step::Create, true, Status::Failed, Status::Failed, Reason::CannotCreate, false},
      {Step::Write, false, Status::Failed, Status::Failed, Reason::WriteFailed, false},
      {Step::Write, true, Status::Failed, Status::Failed, Reason::WriteFailed, false},
      {Step::FlushData, false, Status::Pending, Status::Failed, Reason::FlushFailed, false},
      {Step::FlushData, true, Status::Pending, Status::Failed, Reason::FlushFailed, false},
      {Step::Place, false, Status::Pending, Status::Failed, Reason::PlaceFailed, false},
      {Step::Place, true, Status::Pending, Status::Failed, Reason::PlaceFailed, false},
      // The date goes on the temporary file before the flush: no BMP without it.
      {Step::SetTime, false, Status::Failed, Status::Failed, Reason::DateFailed, false},
      {Step::SetTime, true, Status::Failed, Status::Failed, Reason::DateFailed, false},
      // The BMP stands, its name perhaps not durable: the job counts as
      // failed, and the capture stays.
      {Step::FlushNames, false, Status::Pending, Status::Saved, Reason::FlushFailed, true},
      {Step::FlushNames, true, Status::Pending, Status::Saved, Reason::FlushFailed, true},
      {Step::Remove, true, Status::Pending, Status::Saved, Reason::DeleteFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + (c.delete_source ? " delete" : " keep"));
    ScratchFolder dir;
    const std::string source = dir / "ZTK0001.PDB", target = dir / "ZTK0001.BMP";
    const Bytes capture_bytes = capsrc::CaptureBytes(source, TwoPixels()),
                earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    // With deletion an earlier file with other bytes is refused before any
    // step: there is none then.
    if (!c.delete_source) {
      ASSERT_TRUE(fixtures::WriteBytes(target, earlier));
    }
    teststore::FailingStore store;
    // A date is set on the temporary file, whatever its name.
    // A folder's flush fails for the folder.
    store.Fail(c.step, c.step == Step::Remove       ? source
                       : c.step == Step::SetTime    ? ""
                       : c.step == Step::FlushNames ? text::FileFolderOf(target)
                                                    : target);

    const Outcomes run = SaveOne(TwoPixels(), source, target, c.delete_source, &store,
                                 c.step == Step::SetTime);

    // A failed batch flush is tried once more for the file alone, to tell
    // which files it failed for.
    EXPECT_EQ(store.Failed(), c.step == Step::FlushData ? 2 : 1);
    EXPECT_EQ(run.added.status, c.added);
    ASSERT_EQ(run.settled.size(), 1u);
    const convert::Outcome& o = run.settled[0];
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.system_error, c.reason == Reason::None ? 0 : teststore::FailingStore::Code(c.step));
    EXPECT_FALSE(o.source_deleted);
    EXPECT_EQ(ReadAll(source), capture_bytes);
    if (c.placed) {
      EXPECT_EQ(ReadAll(target), kTwoPixelsBmp);
    } else if (c.delete_source) {
      EXPECT_FALSE(Exists(target));
    } else {
      EXPECT_EQ(ReadAll(target), earlier);
    }
    EXPECT_FALSE(HasTemporary(dir));
  }
}

TEST(SaveFailures, RealConditions) {
  ScratchFolder dir;
  const std::string source = dir / "ZTK0001.PDB";

  // A folder that is not there: nothing can be created.
  Outcomes run = SaveOne(TwoPixels(), source, dir / "missing/ZTK0001.BMP", true);
  EXPECT_EQ(run.added.status, Status::Failed);
  ASSERT_EQ(run.settled.size(), 1u);
  EXPECT_EQ(run.settled[0].reason, Reason::CannotCreate);
  EXPECT_NE(run.settled[0].system_error, 0);

  // A folder in the BMP's place stays a folder.
  std::filesystem::create_directory(dir / "ZTK0001.BMP");
  run = SaveOne(TwoPixels(), source, dir / "ZTK0001.BMP", false);
  ASSERT_EQ(run.settled.size(), 1u);
  EXPECT_EQ(run.settled[0].status, Status::Failed);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ZTK0001.BMP"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0001.PDB"}));

  // A picture with no pixels (a capture whose rows all lie below the
  // screen) gives an empty file, also over a longer one.
  const std::string empty_target = dir / "EMPTY.BMP";
  ASSERT_TRUE(fixtures::WriteBytes(empty_target, kTwoPixelsBmp));
  run = SaveOne(TwoPixels(), source, empty_target, false, nullptr, false, 1);
  ASSERT_EQ(run.settled.size(), 1u);
  EXPECT_EQ(run.settled[0].status, Status::Saved);
  EXPECT_TRUE(Exists(empty_target));
  EXPECT_TRUE(ReadAll(empty_target).empty());
  EXPECT_TRUE(Exists(source));
  EXPECT_FALSE(HasTemporary(dir));
}

TEST(SaveFailures, ABareNameIsSavedInTheCurrentFolder) {
  ScratchFolder dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const Outcomes run = SaveOne(TwoPixels(), "ZTK0001.PDB", "ZTK0001.BMP", false);
  std::filesystem::current_path(before);
  ASSERT_EQ(run.settled.size(), 1u);
  EXPECT_EQ(run.settled[0].status, Status::Saved);
  EXPECT_EQ(ReadAll(dir / "ZTK0001.BMP"), kTwoPixelsBmp);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ZTK0001.BMP", "ZTK0001.PDB"}));
}

// A file layer whose chosen steps find no memory, as an allocation inside
// them would.
class NoMemoryStore : public teststore::FailingStore {
 public:
  bool write = false, flush = false, remove = false;
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    if (write) throw std::bad_alloc();
    return FailingStore::WriteTemp(target, data, out);
  }
  int Flush(const std::vector<std::string>& temps,
            const std::vector<std::string>& existing) override {
    if (flush) throw std::bad_alloc();
    return FailingStore::Flush(temps, existing);
  }
  sys::Removal RemoveIfSame(const std::string& path, const sys::FileInfo& read,
                            int* error) override {
    if (remove) throw std::bad_alloc();
    return FailingStore::RemoveIfSame(path, read, error);
  }
};

// Memory that runs out is an outcome like any other, once per job, made by
// the engine: nothing raises out of Add or Finish, no capture goes, no
// temporary file stays.
TEST(SaveFailures, MemoryThatRunsOutIsTheJobsOutcome) {
  const struct {
    const char* name;
    bool write, flush, remove;
    Status added, status;
    Reason reason;
    bool placed;
  } cases[] = {
      {"writing", true, false, false, Status::Failed, Status::Failed, Reason::WriteFailed, false},
      {"flushing", false, true, false, Status::Pending, Status::Failed, Reason::FlushFailed, false},
      {"deleting", false, false, true, Status::Pending, Status::Saved, Reason::DeleteFailed, true},
  };
  for (const auto& c : cases) {
    ScratchFolder dir;
    const std::string source = dir / "ZTK0001.PDB", target = dir / "ZTK0001.BMP";
    NoMemoryStore store;
    store.write = c.write;
    store.flush = c.flush;
    store.remove = c.remove;
    Outcomes run;
    ASSERT_NO_THROW(run = SaveOne(TwoPixels(), source, target, true, &store)) << c.name;
    EXPECT_EQ(run.added.status, c.added) << c.name;
    ASSERT_EQ(run.settled.size(), 1u) << c.name;
    EXPECT_EQ(run.settled[0].status, c.status) << c.name;
    EXPECT_EQ(run.settled[0].reason, c.reason) << c.name;
    EXPECT_FALSE(run.settled[0].source_deleted) << c.name;
    EXPECT_TRUE(Exists(source)) << c.name;
    EXPECT_EQ(Exists(target), c.placed) << c.name;
    EXPECT_FALSE(HasTemporary(dir)) << c.name;
  }
}

}  // namespace
