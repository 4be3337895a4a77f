// The save engine with workers against the same batch on one thread: the
// same outcomes in the same order, the same file steps in the same order,
// the same bytes, and a stop that settles the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/rgb24_image.h"
#include "convert/file_store.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "output/bmp.h"
#include "tests/core/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using scratch::ReadAll;
using scratch::ScratchFolder;

// The real file system, with every step that writes, flushes, places or
// deletes written down in order; the folders of the paths and each
// temporary file's name (unique to its process) are left out, so that two
// runs in two folders compare.
class LoggingStore : public convert::FileStore {
 public:
  std::vector<std::string> log;

  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    return real().Info(path, error);
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    const int e = real().WriteTemp(target, data, out);
    temps_[out.path] = "temp" + std::to_string(temps_.size());
    Note("write " + Name(target) + " as " + Name(out.path) + " " + std::to_string(data.size()), e);
    return e;
  }
  int Flush(const std::vector<std::string>& temps,
            const std::vector<std::string>& existing) override {
    std::string text = "flush";
    for (const std::string& p : temps) text += " " + Name(p);
    for (const std::string& p : existing) text += " " + Name(p);
    return Note(text, real().Flush(temps, existing));
  }
  int FlushEach(const std::vector<std::string>& paths) override {
    std::string text = "flush each";
    for (const std::string& p : paths) text += " " + Name(p);
    return Note(text, real().FlushEach(paths));
  }
  sys::Placement PlaceNoReplace(const std::string& temp, const std::string& target,
                                int* error) override {
    const sys::Placement p = real().PlaceNoReplace(temp, target, error);
    Note("place " + Name(temp) + " " + Name(target), static_cast<int>(p));
    return p;
  }
  int PlaceReplacing(const std::string& temp, const std::string& target) override {
    return Note("replace " + Name(temp) + " " + Name(target), real().PlaceReplacing(temp, target));
  }
  int FlushFolders(const std::vector<std::string>& folders) override {
    return Note("flush folders " + std::to_string(folders.size()), real().FlushFolders(folders));
  }
  int Remove(const std::string& path) override {
    return Note("remove " + Name(path), real().Remove(path));
  }
  sys::Comparison CompareWith(const std::string& path, std::span<const std::uint8_t> data) override {
    const sys::Comparison c = real().CompareWith(path, data);
    Note("compare " + Name(path), static_cast<int>(c));
    return c;
  }
  sys::Comparison CompareFiles(const std::string& a, const std::string& b) override {
    const sys::Comparison c = real().CompareFiles(a, b);
    Note("compare " + Name(a) + " " + Name(b), static_cast<int>(c));
    return c;
  }
  void RemoveStaleTemps(const std::string& folder) override {
    log.push_back("sweep");
    real().RemoveStaleTemps(folder);
  }
  int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) override {
    return Note("date " + Name(path) + " " + std::to_string(unix_nanos),
                real().SetModifiedTime(path, unix_nanos));
  }

 private:
  static convert::FileStore& real() { return convert::RealFileStore(); }
  std::string Name(const std::string& path) const {
    if (const auto t = temps_.find(path); t != temps_.end()) return t->second;
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  int Note(const std::string& text, int result) {
    log.push_back(text + " -> " + std::to_string(result));
    return result;
  }
  std::map<std::string, std::string> temps_;
};

std::string Name(int i) {
  std::string digits = std::to_string(i);
  return "ZTK" + std::string(4 - digits.size(), '0') + digits;
}

// 200 captures of a few sizes and depths, every 17th damaged, every 23rd no
// capture at all, every 11th with an earlier BMP of other bytes and every
// 13th with one of its very bytes (written by a first run).
void WriteCaptures(const ScratchFolder& in) {
  for (int i = 0; i < 200; ++i) {
    const int bits[] = {1, 2, 4, 8, 16};
    const int side = 8 + 3 * (i % 7);
    Bytes file = fixtures::WrapPdb(fixtures::TestCardPayload(side, 4 * (3 + i % 5), bits[i % 5], side, 4),
                                   1 + i % 3);
    if (i % 17 == 0) file.resize(file.size() - 9);
    if (i % 23 == 0) file = Bytes(100, 'x');
    ASSERT_TRUE(fixtures::WriteBytes(in / (Name(i) + ".PDB"), file));
  }
}

struct BatchRun {
  std::vector<std::string> outcomes, log;
  std::map<std::string, Bytes> files;
};

// One batch over in's captures into a fresh out.
BatchRun Convert(const ScratchFolder& in, unsigned workers, const convert::JobOptions& options,
            bool stop = false) {
  ScratchFolder out;
  for (int i = 0; i < 200; i += 11)
    EXPECT_TRUE(fixtures::WriteBytes(out / (Name(i) + ".BMP"), Bytes{'o', 'l', 'd'}));
  LoggingStore store;
  bool stopped = false;
  BatchRun run;
  {
    convert::BatchSettings settings;
    settings.workers = workers;
    settings.store = &store;
    settings.should_stop = [&stopped] { return stopped; };
    settings.on_settled = [&run](const convert::Outcome& o) {
      run.outcomes.push_back(std::to_string(o.job) + " " + std::to_string(static_cast<int>(o.status)) +
                             " " + convert::Describe(o) + (o.failed_at_add ? " at add" : ""));
    };
    convert::Batch batch(settings);
    for (int i = 0; i < 200; ++i) {
      stopped = stop && i >= 60;
      const std::string source = in / (Name(i) + ".PDB");
      const std::string target = convert::TargetPath(out.path(), source, options.format);
      batch.Add(convert::OpenSource(source, capture::Form::Pdb, target), options);
    }
    batch.Finish();
  }
  run.log = store.log;
  for (const std::string& name : out.Names()) run.files[name] = ReadAll(out / name);
  return run;
}

class EngineWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PELLTRIM_ONE_THREAD"))
      GTEST_SKIP() << "a second thread cannot run in this process (under qemu-i386)";
    WriteCaptures(in_);
  }
  ScratchFolder in_;
};

TEST_F(EngineWorkers, SameOutcomesStepsAndBytesAsOneThread) {
  convert::JobOptions bmp;
  convert::JobOptions png;
  png.format = convert::Format::Png;
  png.frame = convert::Frame::Outside;
  png.frame_color = 0x0000FF;
  png.screen_only = true;
  png.keep_date = true;
  for (const convert::JobOptions& options : {bmp, png}) {
    const BatchRun one = Convert(in_, 0, options);
    ASSERT_EQ(one.outcomes.size(), 200u);
    ASSERT_GT(one.files.size(), 150u);
    for (const unsigned workers : {1u, 3u, 8u}) {
      const BatchRun many = Convert(in_, workers, options);
      EXPECT_EQ(many.outcomes, one.outcomes) << workers;
      EXPECT_EQ(many.log, one.log) << workers;
      EXPECT_TRUE(many.files == one.files) << workers;
    }
  }
}

TEST_F(EngineWorkers, DeletingSourcesStepsAsOneThread) {
  convert::JobOptions options;
  options.delete_source = true;
  // Each run deletes its sources: each gets a copy of them.
  ScratchFolder a, b;
  for (const std::string& name : in_.Names()) {
    ASSERT_TRUE(fixtures::WriteBytes(a / name, ReadAll(in_ / name)));
    ASSERT_TRUE(fixtures::WriteBytes(b / name, ReadAll(in_ / name)));
  }
  const BatchRun one = Convert(a, 0, options);
  const BatchRun many = Convert(b, 4, options);
  EXPECT_EQ(many.outcomes, one.outcomes);
  EXPECT_EQ(many.log, one.log);
  EXPECT_TRUE(many.files == one.files);
  EXPECT_EQ(a.Names(), b.Names());
  EXPECT_LT(a.Names().size(), in_.Names().size());
}

// A stop after the 60th job was added: those added before settle whole,
// also those whose work was still running on a worker when it came.
TEST_F(EngineWorkers, AStopSettlesAsOnOneThread) {
  const BatchRun one = Convert(in_, 0, {}, true);
  const BatchRun many = Convert(in_, 6, {}, true);
  EXPECT_EQ(many.outcomes, one.outcomes);
  EXPECT_EQ(many.log, one.log);
  EXPECT_TRUE(many.files == one.files);
  std::size_t interrupted = 0;
  for (const std::string& o : one.outcomes)
    interrupted += o.find("stopped before") != std::string::npos;
  EXPECT_GT(interrupted, 100u);
}

}  // namespace

namespace {

// A picture too large to hold beside others (here 5120 x 5120: its raster,
// framed copy and file together pass 128 MB) is done on the adding thread,
// its file written as it is encoded, in pieces: the same bytes as a whole
// file's, and the jobs around it keep their order.
TEST(EngineLargePicture, IsWrittenInPiecesWithTheSameBytes) {
  constexpr int kSide = 5120;
  const capture::Rgb24Image card = fixtures::MakeTestCard(kSide, kSide, 16);
  ScratchFolder in;
  ASSERT_TRUE(fixtures::WriteBytes(in / "ZTK0001.PDB",
                                   fixtures::WrapPdb(fixtures::EncodePayload(card, 16, 320, 16), 40)));
  const Bytes small = fixtures::WrapPdb(fixtures::TestCardPayload(32, 32, 8, 32, 8));
  ASSERT_TRUE(fixtures::WriteBytes(in / "ZTK0000.PDB", small));
  ASSERT_TRUE(fixtures::WriteBytes(in / "ZTK0002.PDB", small));
  Bytes want;
  output::EncodeBmp(card, want);
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    ScratchFolder out;
    std::vector<std::size_t> order;
    convert::BatchSettings settings;
    settings.workers = std::getenv("PELLTRIM_ONE_THREAD") ? 0 : workers;
    settings.on_settled = [&order](const convert::Outcome& o) {
      EXPECT_EQ(o.status, convert::Status::Saved) << convert::Describe(o);
      order.push_back(o.job);
    };
    {
      convert::Batch batch(settings);
      for (const char* name : {"ZTK0000", "ZTK0001", "ZTK0002"}) {
        const std::string source = in / (std::string(name) + ".PDB");
        batch.Add(convert::OpenSource(source, capture::Form::Pdb,
                                      convert::TargetPath(out.path(), source)),
                  convert::JobOptions{});
      }
      batch.Finish();
    }
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(ReadAll(out / "ZTK0001.BMP") == want);
    EXPECT_EQ(ReadAll(out / "ZTK0000.BMP"), ReadAll(out / "ZTK0002.BMP"));
  }
}

}  // namespace
