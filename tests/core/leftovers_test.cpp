// What a batch leaves behind when the world moves under it: temporaries of
// jobs that failed go through their folder's handle also after the folder
// was moved; one that cannot go is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "sys/file_io.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

namespace {

using convert::Reason;
using convert::Status;
using scratch::ScratchFolder;
using teststore::Step;

capture::Rgb24Image Picture() {
  capture::Rgb24Image p;
  p.width = 2;
  p.height = 2;
  p.pixels.assign(12, 9);
  return p;
}

std::vector<convert::Outcome> SaveThree(teststore::FailingStore& store, const std::string& folder) {
  std::vector<convert::Outcome> settled;
  convert::BatchSettings settings;
  settings.store = &store;
  settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
  convert::Batch batch(settings);
  for (const char* name : {"A", "B", "C"})
    batch.Add(convert::NamedSource("", sys::JoinPath(folder, std::string(name) + ".BMP")), Picture(),
              {});
  batch.Finish();
  return settled;
}

#ifndef _WIN32
// The output folder is renamed while the batch waits for its flush, which
// then fails: every temporary (and the run's lock file) still goes, from
// the folder where it now is.
TEST(Leftovers, TemporariesGoThroughTheFolderAlsoWhenItMoved) {
  ScratchFolder root;
  const std::string out = root / "out", moved = root / "moved";
  std::filesystem::create_directory(out);
  teststore::FailingStore store;
  store.Fail(Step::FlushData);
  store.before_flush = [&] {
    if (std::filesystem::exists(out)) std::filesystem::rename(out, moved);
  };
  const std::vector<convert::Outcome> settled = SaveThree(store, out);
  ASSERT_EQ(settled.size(), 3u);
  for (const convert::Outcome& o : settled) {
    EXPECT_EQ(o.status, Status::Failed);
    EXPECT_EQ(o.reason, Reason::FlushFailed);
    EXPECT_EQ(o.left_behind, "");
  }
  std::vector<std::string> there;
  for (const auto& e : std::filesystem::directory_iterator(moved))
    there.push_back(e.path().filename().string());
  EXPECT_EQ(there, std::vector<std::string>{});
}
#endif

// A temporary that cannot be removed is named, with the system's cause.
TEST(Leftovers, ATemporaryThatCannotBeRemovedIsNamed) {
  ScratchFolder out;
  teststore::FailingStore store;
  store.Fail(Step::FlushData);
  store.Fail(Step::RemoveTemp, sys::JoinPath(out.path(), "B.BMP"));
  const std::vector<convert::Outcome> settled = SaveThree(store, out.path());
  ASSERT_EQ(settled.size(), 3u);
  EXPECT_EQ(settled[0].left_behind, "");
  ASSERT_NE(settled[1].left_behind, "");
  EXPECT_EQ(settled[1].left_behind.rfind(out.path(), 0), 0u) << settled[1].left_behind;
  EXPECT_EQ(settled[1].left_error, teststore::FailingStore::Code(Step::RemoveTemp));
  EXPECT_EQ(convert::DescribeLeftBehind(settled[1]),
            "cannot remove the temporary file " + settled[1].left_behind + ": " +
                sys::SystemErrorText(teststore::FailingStore::Code(Step::RemoveTemp)));
  EXPECT_EQ(convert::DescribeLeftBehind(settled[0]), "");
  std::filesystem::remove(settled[1].left_behind);
}

}  // namespace
