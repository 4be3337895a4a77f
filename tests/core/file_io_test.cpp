// The file interface on real files: reading, identity, deletion, folder
// listings, path joining and the save engine's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/held_file.h"
#include "tests/core/scratch_folder.h"
#include "text/path_rules.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/vfs.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using scratch::ReadAll;
using scratch::ScratchFolder;

// Byte i is start + i mod 256, so a slice of a long pattern can be written as another pattern: in
// Counting(300), the ten bytes from offset 290 equal Counting(10, 34), since 290 - 256 = 34. A
// different start gives contents that tell files apart.
Bytes Counting(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

// The ASSERT sits in a void helper because gtest's fatal checks return from the function they
// stand in. A failed write therefore ends this helper and marks the test failed, but the caller's
// next lines still run.
void Write(const std::string& path, const Bytes& bytes) {
  ASSERT_TRUE(fixtures::WriteBytes(path, bytes)) << path;
}

// gtest builds a new fixture object for each test, so each one starts with its own ScratchFolder
// and may expect exact folder contents through dir_.Names().
class FileIoTest : public ::testing::Test {
 protected:
  ScratchFolder dir_;
};

TEST_F(FileIoTest, InputFileReadsAtOffsets) {
  const std::string path = dir_ / "in.bin";
  Write(path, Counting(300));
  auto file = sys::InputFile::OpenExisting(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 300u);
  Bytes got(10);
  ASSERT_TRUE(file->ReadAt(290, got.data(), 10));
  EXPECT_EQ(got, Counting(10, 290 % 256));
  // 295 + 10 = 305 is past the 300 bytes: a read that could be met only in part counts as failed,
  // not as a short success.
  EXPECT_FALSE(file->ReadAt(295, got.data(), 10));  // runs past the end
  EXPECT_FALSE(file->ReadAt(1000, got.data(), 1));
  EXPECT_TRUE(file->ReadAt(0, got.data(), 0));
  // Moving keeps one owner of the open file.
  sys::InputFile moved = std::move(*file);
  EXPECT_TRUE(moved.ReadAt(0, got.data(), 1));
}

// Pieces of a file read each into its own place, however they lie in
// memory: side by side, scattered, several into one scratch area (the last
// read wins), empty ones, one larger than any buffer a read goes through.
TEST_F(FileIoTest, InputFileReadsPiecesIntoTheirPlaces) {
  // 1,048,576 + 4,099 = 1,052,675 bytes for the largest piece. The content is 20,000 bytes longer,
  // which leaves room for the 123 bytes skipped at the start and the 8,013 bytes of smaller
  // pieces.
  constexpr std::size_t kLarge = (1u << 20) + 4099;
  const Bytes content = Counting(kLarge + 20000, 7);
  const std::string path = dir_ / "pieces.bin";
  Write(path, content);
  auto file = sys::InputFile::OpenExisting(path);
  ASSERT_TRUE(file);

  Bytes side(3000), spread(5000), scratch(8), large(kLarge);
  using Piece = sys::InputFile::Piece;
  // The pieces take consecutive bytes of the file in list order, whatever their addresses: file
  // offset 123 goes to side[0], 1,123 to side[1000], 3,123 to scratch[0], 3,131 to spread[4000].
  // An empty piece takes nothing from the file and must not shift the ones after it.
  const std::vector<Piece> pieces = {
      {side.data(), 1000},        {side.data() + 1000, 2000},  // side by side
      {scratch.data(), 8},        {spread.data() + 4000, 1000},   // scattered
      {spread.data(), 0},            {scratch.data(), 5},         // empty, then into the scratch again
      {spread.data(), 4000},         {large.data(), kLarge},
  };
  const std::size_t from = 123;
  ASSERT_TRUE(file->ReadPiecesAt(from, pieces));
  std::size_t at = from;
  // Returns the next n expected bytes and moves the cursor on, so the calls below have to follow
  // the order of the pieces list. That is why the back of spread is checked before its front.
  const auto part = [&](std::size_t n) {
    Bytes b(content.begin() + static_cast<std::ptrdiff_t>(at), content.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return b;
  };
  EXPECT_EQ(side, part(3000));
  const Bytes scratch_first = part(8);
  EXPECT_EQ(Bytes(spread.begin() + 4000, spread.end()), part(1000));
  const Bytes scratch_again = part(5);
  EXPECT_EQ(Bytes(scratch.begin(), scratch.begin() + 5), scratch_again);
  // The second read into scratch is only 5 bytes long, so bytes 5 to 7 must still be those of the
  // first, 8-byte read.
  EXPECT_EQ(Bytes(scratch.begin() + 5, scratch.end()), Bytes(scratch_first.begin() + 5, scratch_first.end()));
  EXPECT_EQ(Bytes(spread.begin(), spread.begin() + 4000), part(4000));
  EXPECT_EQ(large, part(kLarge));

  // Pieces that reach past the end fail, as one read past the end would.
  const std::vector<Piece> past = {{side.data(), 100}, {spread.data(), 200}};
  // The two pieces want 300 bytes where 250 remain. The first piece alone would fit, yet the whole
  // call fails.
  EXPECT_FALSE(file->ReadPiecesAt(content.size() - 250, past));
  // Reaching the end of the file is no system error, so the code stays 0; a caller can tell a file
  // that is too short from a read the system refused.
  EXPECT_EQ(file->last_read_error(), 0);
  // Exactly 300 bytes remain here, so reading right up to the end is still allowed.
  EXPECT_TRUE(file->ReadPiecesAt(content.size() - 300, past));
}

TEST_F(FileIoTest, InputFileDoesNotOpenMissingFilesOrFolders) {
  EXPECT_FALSE(sys::InputFile::OpenExisting(dir_ / "missing.bin"));
  // On POSIX a plain open for reading succeeds on a folder, so OpenExisting has to turn folders
  // away itself, even one named like a capture.
  std::filesystem::create_directory(dir_ / "X.PDB");
  EXPECT_FALSE(sys::InputFile::OpenExisting(dir_ / "X.PDB"));
}

TEST_F(FileIoTest, IsFolder) {
  Write(dir_ / "f", Counting(123));
  EXPECT_TRUE(sys::IsFolder(dir_.path()));
  EXPECT_FALSE(sys::IsFolder(dir_ / "f"));
  EXPECT_FALSE(sys::IsFolder(dir_ / "missing"));
}

// Yields nullopt when the path has no info. Two nullopts compare equal, so a test that expects
// equal identities first asserts that one of them is present.
std::optional<sys::FileId> IdentityOf(const std::string& path) {
  const std::optional<sys::FileInfo> info = sys::InfoOf(path);
  return info ? std::optional<sys::FileId>(info->id) : std::nullopt;
}

TEST_F(FileIoTest, IdentityIsTheFileNotThePath) {
  Write(dir_ / "One.bin", Counting(4));
  Write(dir_ / "two.bin", Counting(4));
  const auto one = IdentityOf(dir_ / "One.bin");
  ASSERT_TRUE(one);
  EXPECT_NE(one, IdentityOf(dir_ / "two.bin"));
  EXPECT_FALSE(IdentityOf(dir_ / "missing.bin"));
  EXPECT_TRUE(IdentityOf(dir_.path()));  // folders have one too
  // Another spelling of the same file.
  EXPECT_EQ(one, IdentityOf(sys::JoinPath(dir_.path(), ".") + sys::PathSeparator() + "One.bin"));
#ifdef _WIN32
  EXPECT_EQ(one, IdentityOf(dir_ / "ONE.BIN"));
#else
  // A hard link is a second name for one file: no path comparison could match the two names, only
  // the identity can.
  std::filesystem::create_hard_link(dir_ / "One.bin", dir_ / "link.bin");
  EXPECT_EQ(one, IdentityOf(dir_ / "link.bin"));
#endif
}

TEST_F(FileIoTest, RemoveFileDeletesFilesOnly) {
  Write(dir_ / "d", Counting(4));
  EXPECT_EQ(sys::RemoveFile(dir_ / "d"), 0);
  EXPECT_FALSE(scratch::Exists(dir_ / "d"));
  EXPECT_EQ(sys::SystemErrorText(sys::RemoveFile(dir_ / "d")), "No such file or directory");
  std::filesystem::create_directory(dir_ / "sub");
  // The folder is empty, so a call that also removes empty folders would succeed here. RemoveFile
  // must refuse and leave it in place.
  EXPECT_NE(sys::RemoveFile(dir_ / "sub"), 0);
  EXPECT_TRUE(sys::IsFolder(dir_ / "sub"));
}

std::vector<std::string> NamesOf(const std::vector<sys::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // File systems list entries in no agreed order, so names are sorted bytewise: '.' comes before
  // digits and capitals before small letters, which puts ZTK.PDB first and ztk0002.pdb last.
  std::sort(names.begin(), names.end());
  return names;
}

// The listing of a folder that can be listed.
std::vector<sys::DirEntry> Listed(const std::string& folder, const std::string& pattern) {
  std::vector<sys::DirEntry> entries;
  // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function that
  // returns a value. On failure the entries are still returned as they stand.
  EXPECT_EQ(sys::ListFolderChecked(folder, pattern, entries), 0) << folder;
  return entries;
}

// The name must match exactly, case included. The pointer leads into the caller's vector, so it
// lasts only as long as that vector lives unchanged; null means no such entry.
const sys::DirEntry* Find(const std::vector<sys::DirEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST_F(FileIoTest, ListFolderMatchesThePatternAndReportsAttributes) {
  for (const char* name : {"ZTK0001.PDB", "ztk0002.pdb", "OTHER.PDB", "ZTK0003.BSV", "ZTK.PDB"})
    Write(dir_ / name, Counting(4));
  std::filesystem::create_directory(dir_ / "ZTK0009.PDB");

  // The pattern ignores case on every platform, so ztk0002.pdb matches, and * may stand for
  // nothing, so ZTK.PDB matches. Folders are listed as well; it is the directory flag that sets
  // them apart.
  const auto entries = Listed(dir_.path(), "ZTK*.PDB");
  EXPECT_EQ(NamesOf(entries),
            (std::vector<std::string>{"ZTK.PDB", "ZTK0001.PDB", "ZTK0009.PDB", "ztk0002.pdb"}));
  ASSERT_TRUE(Find(entries, "ZTK0009.PDB"));
  EXPECT_TRUE(Find(entries, "ZTK0009.PDB")->directory);
  EXPECT_FALSE(Find(entries, "ZTK0001.PDB")->directory);
  EXPECT_FALSE(Find(entries, "ZTK0001.PDB")->hidden);
  EXPECT_FALSE(Find(entries, "ZTK0001.PDB")->system);
  EXPECT_FALSE(Find(entries, "ZTK0001.PDB")->volume_label);
  // With or without a trailing separator.
  EXPECT_EQ(NamesOf(Listed(dir_.path() + sys::PathSeparator(), "ZTK*.BSV")),
            std::vector<std::string>{"ZTK0003.BSV"});
  EXPECT_TRUE(Listed(dir_.path(), "*.XYZ").empty());  // no match is no failure
  // The vector starts with one entry so that the check below proves a failed listing empties it,
  // leaving no old entries to be taken for the folder's.
  std::vector<sys::DirEntry> none{sys::DirEntry{}};
  EXPECT_NE(sys::ListFolderChecked(dir_ / "missing", "*", none), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(FileIoTest, ListFolderMarksHiddenAndSystemEntries) {
#ifdef _WIN32
  for (const char* name : {"ZTK0001.PDB", "ZTK0002.PDB", "ZTK0003.PDB"}) Write(dir_ / name, Counting(4));
  ASSERT_TRUE(SetFileAttributesA((dir_ / "ZTK0002.PDB").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA((dir_ / "ZTK0003.PDB").c_str(), FILE_ATTRIBUTE_SYSTEM));
  const auto entries = Listed(dir_.path(), "ZTK*.PDB");
  // Hidden and system files are still listed, only marked; leaving them out is up to the caller.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(Find(entries, "ZTK0001.PDB")->hidden);
  EXPECT_TRUE(Find(entries, "ZTK0002.PDB")->hidden);
  EXPECT_FALSE(Find(entries, "ZTK0002.PDB")->system);
  EXPECT_TRUE(Find(entries, "ZTK0003.PDB")->system);
  for (const char* name : {"ZTK0002.PDB", "ZTK0003.PDB"})
    SetFileAttributesA((dir_ / name).c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  // Dot-files are the hidden files here.
  for (const char* name : {"a.PDB", ".b.PDB"}) Write(dir_ / name, Counting(4));
  const auto entries = Listed(dir_.path(), "*.PDB");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(Find(entries, "a.PDB")->hidden);
  EXPECT_TRUE(Find(entries, ".b.PDB")->hidden);
#endif
}

TEST(JoinPath, Cases) {
  const std::string sep(1, sys::PathSeparator());
  EXPECT_EQ(sys::JoinPath("out", "X.BMP"), "out" + sep + "X.BMP");
  EXPECT_EQ(sys::JoinPath("out" + sep, "X.BMP"), "out" + sep + "X.BMP");
  // A forward slash counts as a separator on both platforms, so nothing is added after it.
  EXPECT_EQ(sys::JoinPath("out/", "X.BMP"), "out/X.BMP");
  EXPECT_EQ(sys::JoinPath("", "X.BMP"), "X.BMP");  // the current folder, never the root
#ifdef _WIN32
  EXPECT_EQ(sys::JoinPath("C:\\", "X.BMP"), "C:\\X.BMP");
  // A double-byte character whose second byte is 0x5C does not end in a separator.
  const text::LeadByteFn saved = text::SystemLeadByte();
  text::SetSystemLeadByte(&text::ShiftJisLeadByte);
  // The last byte is 0x5C but belongs to the character begun by 0x95, so a separator is added. In
  // the next case a real one follows the character and is not doubled, which gives the same path.
  EXPECT_EQ(sys::JoinPath("D:\\\x95\x5C", "X.BMP"), "D:\\\x95\x5C\\X.BMP");
  EXPECT_EQ(sys::JoinPath("D:\\\x95\x5C\\", "X.BMP"), "D:\\\x95\x5C\\X.BMP");
  text::SetSystemLeadByte(saved);
#endif
}

TEST_F(FileIoTest, TargetHeldOpenElsewhereFailsAndStaysIntact) {
#ifdef _WIN32
  const std::string path = dir_ / "HELD.BMP";
  const Bytes earlier = Counting(2000, 5);
  Write(path, earlier);
  sys::TempFile temp;
  // The temporary is written before the target is held, so what fails below is the placement and
  // not the writing.
  ASSERT_EQ(sys::WriteTempBeside(path, Counting(10), temp), 0);
  {
    scratch::HeldFile held(path);
    if (held.missing()) GTEST_SKIP() << "hold_file.exe is not built beside core_tests";
    ASSERT_EQ(held.error(), "");
    // MoveFileEx refuses at once: a failure, in bounded time, never a hang.
    EXPECT_NE(sys::PlaceReplacing(temp.path, path), 0);
    EXPECT_FALSE(sys::InputFile::OpenExisting(path));
    // Identity and size still answer for a file held with no sharing.
    const std::optional<sys::FileInfo> info = sys::InfoOf(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 2000u);
    EXPECT_NE(sys::RemoveFile(path), 0);
  }
  EXPECT_EQ(ReadAll(path), earlier);
  // The same temporary is placed once the holder's block has ended, which shows that the refused
  // attempt left it complete and usable.
  EXPECT_EQ(sys::PlaceReplacing(temp.path, path), 0);
  EXPECT_EQ(ReadAll(path), Counting(10));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"HELD.BMP"});
#else
  GTEST_SKIP() << "POSIX has no mandatory locking: a held target is tested under Wine";
#endif
}

// ------------------------------------------------ the save engine's steps

TEST_F(FileIoTest, TemporaryBesideTheTargetCarriesOurPattern) {
  sys::TempFile temp;
  ASSERT_EQ(sys::WriteTempBeside(dir_ / "X.BMP", Counting(70000), temp), 0);
  EXPECT_TRUE(temp.created);
  const std::string name = std::filesystem::path(temp.path).filename().string();
  std::uint64_t pid = 0, start = 0;
  // The name alone carries the process id and the process's start time. The pair matters because
  // systems reuse process ids: the start time tells this process from an earlier one with the same
  // number.
  ASSERT_TRUE(sys::ParseTempFileName(name, pid, start)) << name;
  EXPECT_EQ(pid, sys::CurrentProcessId());
  EXPECT_EQ(start, sys::CurrentProcessStart());
  EXPECT_EQ(text::FileFolderOf(temp.path), dir_.path());
  EXPECT_EQ(ReadAll(temp.path), Counting(70000));
  // The identity handed back with the temporary is that of the file on disk, so the file can be
  // recognised later under another name.
  EXPECT_EQ(sys::InfoOf(temp.path)->id, temp.id);
  ASSERT_EQ(sys::FlushFiles({temp.path}, {}), 0);

  // A failure before the file existed says so and leaves nothing.
  sys::TempFile nowhere;
  // The folder nope does not exist, so the creation itself fails: created stays false and there is
  // no path to clean up.
  const int e = sys::WriteTempBeside(sys::JoinPath(dir_ / "nope", "X.BMP"), Counting(4), nowhere);
  EXPECT_EQ(sys::SystemErrorText(e), "No such file or directory");
  EXPECT_FALSE(nowhere.created);
  EXPECT_TRUE(nowhere.path.empty());
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{name});
}

TEST_F(FileIoTest, PlacementRefusesOrReplaces) {
  const std::string target = dir_ / "X.BMP";
  // The three contents differ in start or length, 100.. for the earlier target, 1.. for a and 2..
  // with six bytes for b, so each read of the target tells which file is there.
  ASSERT_TRUE(fixtures::WriteBytes(target, Counting(5, 100)));
  sys::TempFile a, b;
  ASSERT_EQ(sys::WriteTempBeside(target, Counting(5, 1), a), 0);
  ASSERT_EQ(sys::WriteTempBeside(target, Counting(6, 2), b), 0);
  int error = 0;
  // A refusal must leave both files untouched, since the caller still needs the temporary for a
  // replacing placement, as happens next.
  EXPECT_EQ(sys::PlaceNoReplace(a.path, target, &error), sys::Placement::TargetExists);
  EXPECT_EQ(ReadAll(target), Counting(5, 100));
  EXPECT_EQ(ReadAll(a.path), Counting(5, 1));
  EXPECT_EQ(sys::PlaceReplacing(a.path, target), 0);
  EXPECT_EQ(ReadAll(target), Counting(5, 1));
  // The target now has the temporary's identity: the file itself was moved, not its bytes copied
  // into the old target.
  EXPECT_EQ(sys::InfoOf(target)->id, a.id);
  ASSERT_EQ(sys::RemoveFile(target), 0);
  EXPECT_EQ(sys::PlaceNoReplace(b.path, target, &error), sys::Placement::Placed);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadAll(target), Counting(6, 2));
  EXPECT_EQ(sys::FlushFolders({dir_.path()}), 0);
  // Both temporaries were moved, so neither of their names remains beside the target.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"X.BMP"});
  // A missing source gives the same code from both calls, so callers can treat the cause alike
  // whichever step met it.
  EXPECT_EQ(sys::RemoveFile(dir_ / "gone"), sys::PlaceReplacing(dir_ / "gone", target));
  EXPECT_EQ(sys::SystemErrorText(sys::RemoveFile(dir_ / "gone")), "No such file or directory");
}

TEST_F(FileIoTest, ComparisonsReadInChunks) {
  // Longer than one chunk, with the difference in the last byte.
  Bytes big = Counting(200000, 3);
  const std::string a = dir_ / "a", b = dir_ / "b", c = dir_ / "c";
  ASSERT_TRUE(fixtures::WriteBytes(a, big));
  ASSERT_TRUE(fixtures::WriteBytes(b, big));
  EXPECT_EQ(sys::CompareFileWith(a, big), sys::Comparison::Same);
  EXPECT_EQ(sys::CompareFiles(a, b), sys::Comparison::Same);
  // The last byte goes from 66 to 67 (3 + 199,999 is 66 mod 256) and the length stays the same, so
  // a comparison that stops before the final chunk would call the files equal.
  big.back() ^= 1;
  ASSERT_TRUE(fixtures::WriteBytes(c, big));
  EXPECT_EQ(sys::CompareFileWith(a, big), sys::Comparison::Differs);
  EXPECT_EQ(sys::CompareFiles(a, c), sys::Comparison::Differs);
  big.pop_back();
  EXPECT_EQ(sys::CompareFileWith(a, big), sys::Comparison::Differs);
  EXPECT_EQ(sys::CompareFileWith(a, {}), sys::Comparison::Differs);
  // A file that cannot be read gives Failed, kept apart from Differs: nothing is known about its
  // contents.
  EXPECT_EQ(sys::CompareFileWith(dir_ / "none", big), sys::Comparison::Failed);
  EXPECT_EQ(sys::CompareFiles(a, dir_ / "none"), sys::Comparison::Failed);
  ASSERT_TRUE(fixtures::WriteBytes(dir_ / "empty", {}));
  EXPECT_EQ(sys::CompareFileWith(dir_ / "empty", {}), sys::Comparison::Same);
}

TEST_F(FileIoTest, InfoTellsReadOnlyAndFolders) {
  const std::string f = dir_ / "f";
  ASSERT_TRUE(fixtures::WriteBytes(f, Counting(9)));
  auto info = sys::InfoOf(f);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 9u);
  EXPECT_TRUE(info->regular);
  EXPECT_FALSE(info->read_only);
  using std::filesystem::perms;
  // Takes the write bit from everyone. On POSIX root could write regardless, so read_only tells of
  // the file's permissions, not of what this process may do.
  std::filesystem::permissions(f, perms::owner_read | perms::group_read | perms::others_read);
  EXPECT_TRUE(sys::InfoOf(f)->read_only);
  std::filesystem::permissions(f, perms::owner_read | perms::owner_write);
  EXPECT_FALSE(sys::InfoOf(f)->regular && sys::InfoOf(dir_.path())->regular);
  int error = 0;
  EXPECT_FALSE(sys::InfoOf(dir_ / "none", &error));
  EXPECT_EQ(sys::SystemErrorText(error), "No such file or directory");
  const auto folder_of = [](const std::string& path) {
    return text::FileFolderOf(path);
  };
  // A bare name lies in the current folder, given as "." and not as an empty string, so the result
  // can be used as a folder path.
  EXPECT_EQ(folder_of("x.bmp"), ".");
  EXPECT_EQ(folder_of(sys::JoinPath(dir_.path(), "x.bmp")), dir_.path());
}

TEST_F(FileIoTest, ChangeTimeFollowsARewriteInPlaceAndFoldersAndLinksAreTold) {
  const std::string f = dir_ / "f";
  Write(f, Counting(9));
  const auto before = sys::InfoOf(f);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->folder);
  EXPECT_FALSE(before->link);
  EXPECT_TRUE(sys::InfoOf(dir_.path())->folder);
  // File times advance in coarse steps, so without the pause the rewrite could get the same change
  // time as the first write.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    // Opening for both reading and writing does not truncate, so one byte is replaced and the file
    // keeps its 9 bytes. The block closes the stream, which hands the byte to the system before
    // the info is read again.
    std::fstream out(f, std::ios::in | std::ios::out | std::ios::binary);
    out.put('x');
  }
  const auto after = sys::InfoOf(f);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->id, before->id);
  EXPECT_EQ(after->size, before->size);
  // Identity and size are the same as before, so the change time is the only one of the three that
  // shows the rewrite.
  EXPECT_NE(after->change_time, before->change_time);
#ifndef _WIN32
  std::filesystem::create_symlink(f, dir_ / "link");
  const auto linked = sys::InfoOf(dir_ / "link");
  ASSERT_TRUE(linked);
  // Info follows the link: the identity is the target's, while the link flag still tells that the
  // path was a link. A link to nothing therefore has no info at all, as the dangling one shows.
  EXPECT_TRUE(linked->link);
  EXPECT_EQ(linked->id, before->id);
  std::filesystem::create_symlink(dir_ / "none", dir_ / "dangling");
  EXPECT_FALSE(sys::InfoOf(dir_ / "dangling"));
#endif
}

TEST_F(FileIoTest, FlushesOfEachFileAndWhereTheBatchFlushReaches) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(dir_ / ("f" + std::to_string(i)));
    Write(files.back(), Counting(100, static_cast<std::uint8_t>(i)));
  }
  EXPECT_EQ(sys::FlushEach(files), 0);
  EXPECT_EQ(sys::FlushFiles(files, {}), 0);
  // Nothing to flush is a success, so a batch without files needs no special case.
  EXPECT_EQ(sys::FlushFiles({}, {}), 0);
  // One missing file among many fails the flush with its cause (on Windows
  // the batch flush goes by volume, and only the flush of each file sees it).
  files.insert(files.begin() + 20, dir_ / "none");
#ifndef _WIN32
  EXPECT_TRUE(sys::IsNoSuchFile(sys::FlushFiles(files, {})));
#endif
  // The missing file stands in the middle, with 20 good files on either side, so its error must
  // survive the flushes that succeed around it.
  EXPECT_TRUE(sys::IsNoSuchFile(sys::FlushEach(files)));
#ifndef _WIN32
  // The scratch folder is on this machine's disk; /dev/shm in memory where
  // it is a tmpfs.
  EXPECT_EQ(sys::LastingOf(dir_.path()), sys::Lasting::Yes);
  struct statfs shm {};
  // The width and sign of f_type vary between machines, hence the cast to 32 bits. Where /dev/shm
  // is absent or of another type, the expectation is passed over.
  if (::statfs("/dev/shm", &shm) == 0 && static_cast<std::uint32_t>(shm.f_type) == 0x01021994u) {
    EXPECT_EQ(sys::LastingOf("/dev/shm"), sys::Lasting::InMemory);
  }
#else
  EXPECT_NE(sys::LastingOf(dir_.path()), sys::Lasting::InMemory);
#endif
}

}  // namespace
