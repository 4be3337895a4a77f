// A capture replaced on disk while the window saves it with "Delete 'PDB',
// when saving." checked: the new capture stays, and the save counts as
// failed. The replacement happens at the save's flush, through the file
// layer's hook, so the test does not race the window.
#include <filesystem>

#include "save_test_support.h"
#include "tests/core/failing_store.h"

namespace {

using savetest::Capture;

// Replaces path by a capture of another picture, renamed over it.
void ReplaceCapture(const std::string& path) {
  savetest::MakeCapture(path + ".new", 40, 8);
  std::filesystem::rename(path + ".new", path);
}

TEST(SaveSourceChanged, SaveAllKeepsAReplacedCaptureAndCountsItFailed) {
  guitest::TempDir src, out;
  teststore::FailingStore store;
  guitest::TestWindow w(savetest::WithStore(store));
  std::vector<Capture> caps;
  for (const char* name : {"ONE.PDB", "TWO.PDB", "THREE.BSV"}) {
    caps.push_back(savetest::MakeCapture(src.File(name), 16, 8 + 8 * static_cast<int>(caps.size())));
    w->AddFileEntry(caps.back().path);
  }
  bool replaced = false;
  store.before_flush = [&] {
    if (!replaced) ReplaceCapture(caps[1].path);
    replaced = true;
  };
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out.Path());
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  const std::vector<std::uint8_t> theirs_before = *savetest::ReadAll(caps[1].path);

  guitest::Find<toolkit::SpeedButton>(*w, "SaveAllBtn").Click();

  ASSERT_TRUE(replaced);
  const std::optional<savetest::Counts> counts =
      savetest::ParseReport(savetest::LastReport(w.dialogs)->text);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->successes, 2);
  EXPECT_EQ(counts->failures, 1);
  EXPECT_FALSE(savetest::Exists(caps[0].path));
  EXPECT_FALSE(savetest::Exists(caps[2].path));
  // The new capture, not the one that was read.
  ASSERT_TRUE(savetest::Exists(caps[1].path));
  EXPECT_NE(*savetest::ReadAll(caps[1].path), theirs_before);
  EXPECT_EQ(savetest::ReadAll(out.File("TWO.BMP")), savetest::ExpectedBmp(caps[1].picture));
}

TEST(SaveSourceChanged, SaveOneKeepsAReplacedCapture) {
  guitest::TempDir src, out;
  teststore::FailingStore store;
  guitest::TestWindow w(savetest::WithStore(store));
  const Capture cap = savetest::MakeCapture(src.File("ZTK0001.PDB"), 16, 8);
  w->AddFileEntry(cap.path);
  savetest::SelectEntry(*w, 0);
  const std::vector<std::uint8_t> read = *savetest::ReadAll(cap.path);
  bool replaced = false;
  store.before_flush = [&] {
    if (!replaced) ReplaceCapture(cap.path);
    replaced = true;
  };
  guitest::Find<toolkit::CheckBox>(*w, "SaveAfterDeleteCB").SetChecked(true);
  const std::string target = out.File("ZTK0001.BMP");
  w.dialogs.QueueSavePicture(target);

  guitest::Find<toolkit::SpeedButton>(*w, "SaveOneBtn").Click();

  ASSERT_TRUE(replaced);
  ASSERT_TRUE(savetest::Exists(cap.path));
  EXPECT_NE(*savetest::ReadAll(cap.path), read);
  EXPECT_EQ(savetest::ReadAll(target), savetest::ExpectedBmp(cap.picture));
}

}  // namespace
