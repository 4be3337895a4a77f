// A source is deleted only while it is the file that was read: captures
// replaced while their job waits for the disk (renamed over, rewritten in
// place at the same size) stay, and their jobs fail with the reason. The
// replacement happens at the batch's flush, through the file layer's hook,
// so the test does not race the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using convert::Format;
using convert::Reason;
using convert::Status;
using scratch::Exists;
using scratch::ReadAll;
using scratch::ScratchFolder;

// Two captures of one size and layout whose pictures differ.
Bytes Capture(std::uint8_t shade) {
  capture::Rgb24Image card = fixtures::MakeTestCard(16, 8, 16);
  for (std::uint8_t& b : card.pixels) b = static_cast<std::uint8_t>(b ^ shade);
  return fixtures::WrapPdb(fixtures::EncodePayload(card, 16, 16, 8));
}

enum class Change { None, RenamedOver, RewrittenInPlace, RemovedAndWritten };

void ChangeSource(const std::string& path, const Bytes& theirs, Change how) {
  switch (how) {
    case Change::None: return;
    case Change::RenamedOver:
      ASSERT_TRUE(fixtures::WriteBytes(path + ".new", theirs));
      std::filesystem::rename(path + ".new", path);
      return;
    case Change::RewrittenInPlace: {
      // What a sync tool does: the same file, the same size, other bytes.
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.write(reinterpret_cast<const char*>(theirs.data()),
              static_cast<std::streamsize>(theirs.size()));
      return;
    }
    case Change::RemovedAndWritten:
      std::filesystem::remove(path);
      ASSERT_TRUE(fixtures::WriteBytes(path, theirs));
      return;
  }
}

TEST(SourceIdentity, AReplacedCaptureIsKeptAndItsJobFails) {
  const Bytes mine = Capture(0x00), theirs = Capture(0x5A);
  ASSERT_EQ(mine.size(), theirs.size());
  ASSERT_NE(mine, theirs);
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"untouched", Change::None},
      {"renamed over", Change::RenamedOver},
      {"rewritten in place", Change::RewrittenInPlace},
      {"removed and written anew", Change::RemovedAndWritten},
  };
  for (const Format format : {Format::Bmp, Format::Png}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (format == Format::Png ? ", PNG" : ", BMP"));
      ScratchFolder dir;
      const std::string source = dir / "ZTK0001.PDB";
      ASSERT_TRUE(fixtures::WriteBytes(source, mine));
      teststore::FailingStore store;
      store.before_flush = [&] { ChangeSource(source, theirs, c.change); };
      std::vector<convert::Outcome> settled;
      convert::BatchSettings settings;
      settings.store = &store;
      settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
      convert::JobOptions options;
      options.delete_source = true;
      options.format = format;
      {
        convert::Batch batch(settings);
        batch.Add(convert::OpenSource(source, capture::Form::Pdb,
                                      convert::TargetPath(dir.path(), source, format)),
                  options);
        batch.Finish();
      }
      ASSERT_EQ(settled.size(), 1u);
      const convert::Outcome& o = settled[0];
      EXPECT_EQ(o.status, Status::Saved);
      const std::string output = format == Format::Png ? "ZTK0001.PNG" : "ZTK0001.BMP";
      if (c.change == Change::None) {
        EXPECT_EQ(o.reason, Reason::None);
        EXPECT_TRUE(o.source_deleted);
        EXPECT_FALSE(convert::CountsAsFailed(o));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{output});
        continue;
      }
      EXPECT_EQ(o.reason, Reason::SourceChanged);
      EXPECT_FALSE(o.source_deleted);
      EXPECT_TRUE(convert::CountsAsFailed(o));
      EXPECT_EQ(convert::Describe(o), "the capture changed while it was converted");
      // The new capture is there under its own name, and nothing else is
      // left beside it (no private name of the deletion).
      EXPECT_EQ(ReadAll(source), theirs);
      std::vector<std::string> both{output, "ZTK0001.PDB"};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(dir.Names(), both);
    }
  }
}

// The file layer's check on its own: only the file described is deleted.
TEST(SourceIdentity, RemoveIfSameTakesOnlyTheFileRead) {
  ScratchFolder dir;
  const std::string path = dir / "A.PDB";
  ASSERT_TRUE(fixtures::WriteBytes(path, Bytes{1, 2, 3}));
  const std::optional<sys::FileInfo> read = sys::InfoOf(path);
  ASSERT_TRUE(read);
  int error = -1;
  ASSERT_TRUE(fixtures::WriteBytes(dir / "B.PDB", Bytes{1, 2, 3}));
  EXPECT_EQ(sys::RemoveIfSame(dir / "B.PDB", *read, &error), sys::Removal::Changed);
  EXPECT_TRUE(Exists(dir / "B.PDB"));
  EXPECT_EQ(sys::RemoveIfSame(path, *read, &error), sys::Removal::Removed);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(sys::RemoveIfSame(path, *read, &error), sys::Removal::Gone);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"B.PDB"});
}

}  // namespace
