// The capture files a folder offers, as the collect command and
// pelltrim-cli take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "capture/folder_captures.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FolderCaptures, PdbThenBsvEachPassingItsContentTest) {
  scratch::ScratchFolder dir;
  const Bytes payload = fixtures::TestCardPayload(16, 8, 8, 16, 8);
  const Bytes pdb = fixtures::WrapPdb(payload);
  const Bytes bsv = fixtures::WrapBsv(payload);
  const std::pair<std::string, const Bytes*> files[] = {
      {"ZTK0002.BSV", &bsv},     // listed after every PDB, whatever the system's order
      {"ZTK0001.PDB", &pdb},
      {"ztk0003.pdb", &pdb},     // the pattern folds a to z
      {"ZTK0004.PDB", &bsv},     // a BSV's content under a PDB name
      {"ZTK0005.BSV", &pdb},     // and the other way round
      {"XZTK0006.PDB", &pdb},    // not of the pattern
  };
  for (const auto& [name, bytes] : files) ASSERT_TRUE(fixtures::WriteBytes(dir / name, *bytes));
#ifndef _WIN32
  // Windows' own matching may take this one by its short name (ZTK000~1.PDB)
  // where the volume keeps short names; here the pattern is the whole name.
  ASSERT_TRUE(fixtures::WriteBytes(dir / "ZTK0007.PDBX", pdb));
#endif
  std::filesystem::create_directory(dir / "ZTK0008.PDB");  // a folder of the pattern
#ifndef _WIN32
  ASSERT_TRUE(fixtures::WriteBytes(dir / ".ZTK0009.PDB", pdb));  // hidden here
#endif

  const capture::FolderCaptures found = capture::ListFolderCaptures(dir.path());
  EXPECT_EQ(found.error, 0);
  ASSERT_EQ(found.paths.size(), 3u);
  // Within a group the system's order holds; compare the PDB pair as a set.
  std::vector<std::string> pdbs(found.paths.begin(), found.paths.begin() + 2);
  std::sort(pdbs.begin(), pdbs.end());
  EXPECT_EQ(pdbs, (std::vector<std::string>{dir / "ZTK0001.PDB", dir / "ztk0003.pdb"}));
  EXPECT_EQ(found.paths[2], dir / "ZTK0002.BSV");
}

TEST(FolderCaptures, FolderWithASeparatorGetsNoSecond) {
  scratch::ScratchFolder dir;
  ASSERT_TRUE(fixtures::WriteBytes(dir / "ZTK0001.BSV",
                                   fixtures::WrapBsv(fixtures::TestCardPayload(16, 8, 8, 16, 8))));
  const std::string with_separator = dir.path() + sys::PathSeparator();
  const capture::FolderCaptures found = capture::ListFolderCaptures(with_separator);
  EXPECT_EQ(found.paths, std::vector<std::string>{with_separator + "ZTK0001.BSV"});
}

TEST(FolderCaptures, AnEmptyFolderListsAndAMissingOneFails) {
  scratch::ScratchFolder dir;
  const capture::FolderCaptures empty = capture::ListFolderCaptures(dir.path());
  EXPECT_TRUE(empty.paths.empty());
  EXPECT_EQ(empty.error, 0);
  const capture::FolderCaptures missing = capture::ListFolderCaptures(dir / "missing");
  EXPECT_TRUE(missing.paths.empty());
  EXPECT_NE(missing.error, 0);
}

}  // namespace
