// What a batch leaves behind when the world moves under it: temporaries of
// jobs that failed go through their folder's handle also after the folder
// was moved; one that cannot go is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/capture_source.h"
#include "tests/core/failing_store.h"
#include "tests/core/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using convert::Reason;
using convert::Status;
using scratch::ScratchFolder;
using teststore::Step;

std::vector<convert::Outcome> SaveThree(teststore::FailingStore& store, const std::string& folder) {
  std::vector<convert::Outcome> settled;
  convert::BatchSettings settings;
  settings.store = &store;
  settings.on_settled = [&](const convert::Outcome& o) { settled.push_back(o); };
  const ScratchFolder in;  // the captures, away from the folder that moves
  convert::Batch batch(settings);
  for (const std::string name : {"A", "B", "C"})
    batch.Add(capsrc::CaptureSource(in / (name + ".BSV"), fixtures::MakeTestCard(2, 2, 16),
                                    sys::JoinPath(folder, name + ".BMP")),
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

// A run elsewhere (another PID namespace, another machine: its process id
// names nothing here) whose lock file is held keeps its temporaries; one
// whose lock file nobody holds loses them, and its lock file.
TEST(Leftovers, ARunThatHoldsItsLockKeepsItsTemporaries) {
  ScratchFolder out;
  constexpr std::uint64_t kElsewhere = 0xFFFFFFF0u;  // no process here has this id
  const std::string live = sys::TempFileName(kElsewhere, 1, 0),
                    dead = sys::TempFileName(kElsewhere, 2, 0);
  const std::string live_lock = "~pt4294967280-1.lock", dead_lock = "~pt4294967280-2.lock";
  for (const std::string& name : {live, dead, live_lock, dead_lock})
    ASSERT_TRUE(fixtures::WriteBytes(out / name, std::vector<std::uint8_t>{'t'}));
#ifdef _WIN32
  HANDLE held = ::CreateFileA((out / live_lock).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  const int held = ::open((out / live_lock).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
#endif
  {
    const ScratchFolder in;
    convert::Batch batch;
    batch.Add(capsrc::CaptureSource(in / "A.BSV", fixtures::MakeTestCard(2, 2, 16), out / "A.BMP"),
              {});
    batch.Finish();
  }
#ifdef _WIN32
  ::CloseHandle(held);
#else
  ::close(held);
#endif
  std::vector<std::string> kept = {"A.BMP", live, live_lock};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(out.Names(), kept);
}

}  // namespace
