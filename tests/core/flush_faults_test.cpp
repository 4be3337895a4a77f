// A flush that fails fails only the jobs whose files it covers: one file's
// flush that job alone, one folder's flush the jobs placed in that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "tests/core/capture_source.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

namespace {

using convert::Reason;
using convert::Status;
using scratch::Exists;
using scratch::ScratchFolder;
using teststore::Step;

// Saves each source to its target in one batch, deleting sources.
std::vector<convert::Outcome> SaveAll(teststore::FailingStore& store,
                                      const std::vector<std::string>& sources,
                                      const std::vector<std::string>& targets) {
  std::vector<convert::Outcome> settled;
  convert::BatchSettings settings;
  // The batch saves through the caller's store, so a test must arm its fault on that store before
  // calling SaveAll.
  settings.store = &store;
  // Outcomes are appended as they arrive, and the tests index them by job number, so they rely on
  // jobs settling in the order they were added.
  settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
  convert::JobOptions options;
  options.delete_source = true;
  convert::Batch batch(settings);
  // Each card is one row taller than the last: three sources give 2x2, 2x3 and 2x4 pictures. Both
  // lists need the same length, since targets is indexed by the sources' count.
  for (std::size_t i = 0; i < sources.size(); ++i)
    batch.Add(capsrc::CaptureSource(sources[i],
                                    fixtures::MakeTestCard(2, 2 + static_cast<std::int32_t>(i), 16),
                                    targets[i]),
              options);
  batch.Finish();
  return settled;
}

TEST(FlushFaults, OneFilesFlushFailsThatJobAlone) {
  ScratchFolder dir;
  std::vector<std::string> sources, targets;
  for (const char* name : {"A", "B", "C"}) {
    sources.push_back(dir / (std::string(name) + ".PDB"));
    targets.push_back(dir / (std::string(name) + ".BMP"));
  }
  teststore::FailingStore store;
  store.Fail(Step::FlushData, targets[1]);
  const std::vector<convert::Outcome> settled = SaveAll(store, sources, targets);
  // An assertion, not an expectation: a short list must stop the test before settled[2] is read.
  ASSERT_EQ(settled.size(), 3u);
  for (const std::size_t i : {0u, 2u}) {
    EXPECT_EQ(settled[i].status, Status::Saved) << i;
    EXPECT_TRUE(settled[i].source_deleted) << i;
  }
  EXPECT_EQ(settled[1].status, Status::Failed);
  EXPECT_EQ(settled[1].reason, Reason::FlushFailed);
  EXPECT_EQ(settled[1].system_error, teststore::FailingStore::Code(Step::FlushData));
  // Data that failed its flush never reaches the target name, so the source is still the only good
  // copy and must stay despite delete_source.
  EXPECT_TRUE(Exists(sources[1]));
  EXPECT_FALSE(Exists(targets[1]));
  // The exact listing also shows that no temporary or lock file remains.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.BMP", "B.PDB", "C.BMP"}));
}

TEST(FlushFaults, OneFoldersFlushFailsTheJobsPlacedThere) {
  ScratchFolder in, one, two;
  const std::vector<std::string> sources = {in / "A.PDB", in / "B.PDB", in / "C.PDB"};
  // Jobs 0 and 2 share a folder while job 1, added between them, goes elsewhere, so the failure
  // has to follow the folder and not the order of adding.
  const std::vector<std::string> targets = {one / "A.BMP", two / "B.BMP", one / "C.BMP"};
  teststore::FailingStore store;
  store.Fail(Step::FlushNames, one.path());
  const std::vector<convert::Outcome> settled = SaveAll(store, sources, targets);
  ASSERT_EQ(settled.size(), 3u);
  for (const std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    // Placed, but its name may not outlive a power cut: failed, kept.
    EXPECT_EQ(settled[i].status, Status::Saved);
    EXPECT_EQ(settled[i].reason, Reason::FlushFailed);
    // Status alone reads Saved here, so counting failures by status would miss these jobs.
    EXPECT_TRUE(convert::CountsAsFailed(settled[i]));
    EXPECT_FALSE(settled[i].source_deleted);
    EXPECT_TRUE(Exists(sources[i]));
    EXPECT_TRUE(Exists(targets[i]));
  }
  EXPECT_EQ(settled[1].reason, Reason::None);
  // Folder two was flushed, so this source may go even though the batch had failures.
  EXPECT_TRUE(settled[1].source_deleted);
  EXPECT_FALSE(convert::CountsAsFailed(settled[1]));
}

}  // namespace
