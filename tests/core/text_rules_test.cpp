#include <gtest/gtest.h>

#include <utility>

#include "text/path_rules.h"

namespace {

using text::NoLeadBytes;
using text::ShiftJisLeadByte;

// "\x83\x5C" is a Shift-JIS character whose second byte is the backslash byte.
const std::string kSjisSo = "\x83\x5C";

// One path and what the four splitting functions must return for it. Rows are filled by position,
// and bare, folder, ext and bmp are all strings, so a changed field order would still compile but
// check the wrong results.
struct NameCase {
  std::string path;
  text::LeadByteFn lead;
  std::string bare, folder, ext, bmp;
};

TEST(PathRules, NamesFoldersExtensions) {
  // Only a dot in the bare name starts an extension, and the last one counts: A.B.BSV becomes
  // A.B.BMP, while D:\a.b\NOTE has no extension and just gains .BMP. A drive colon also ends the
  // folder part, so C:NAME.PDB splits into C: and NAME.PDB.
  const NameCase cases[] = {
      {"C:\\Sync\\ZTK0001.PDB", NoLeadBytes, "ZTK0001.PDB", "C:\\Sync", ".PDB", "ZTK0001.BMP"},
      {"C:\\x.exe", NoLeadBytes, "x.exe", "C:\\", ".exe", "x.BMP"},
      {"C:\\Tools\\Conv\\x.exe", NoLeadBytes, "x.exe", "C:\\Tools\\Conv", ".exe", "x.BMP"},
      {"A.B.BSV", NoLeadBytes, "A.B.BSV", "", ".BSV", "A.B.BMP"},
      {"D:\\Out\\NOTE", NoLeadBytes, "NOTE", "D:\\Out", "", "NOTE.BMP"},
      {"D:\\a.b\\NOTE", NoLeadBytes, "NOTE", "D:\\a.b", "", "NOTE.BMP"},
      {"C:NAME.PDB", NoLeadBytes, "NAME.PDB", "C:", ".PDB", "NAME.BMP"},
      {"\\\\srv\\x.pdb", NoLeadBytes, "x.pdb", "\\\\srv", ".pdb", "x.BMP"},
      {"ZTK0001.BSV.bak", NoLeadBytes, "ZTK0001.BSV.bak", "", ".bak", "ZTK0001.BSV.BMP"},
      // The trail byte 0x5C is not a separator under Shift-JIS ...
      {"C:\\D\\" + kSjisSo + ".PDB", ShiftJisLeadByte, kSjisSo + ".PDB", "C:\\D", ".PDB",
       kSjisSo + ".BMP"},
      // ... but is one in a single-byte code page.
      {"C:\\D\\" + kSjisSo + ".PDB", NoLeadBytes, ".PDB", "C:\\D\\\x83", ".PDB", ".BMP"},
      {"C:\\" + kSjisSo + "\\x.exe", ShiftJisLeadByte, "x.exe", "C:\\" + kSjisSo, ".exe", "x.BMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(text::BareName(c.path, c.lead), c.bare);
    EXPECT_EQ(text::FolderOf(c.path, c.lead), c.folder);
    EXPECT_EQ(text::ExtensionOf(c.path, c.lead), c.ext);
    EXPECT_EQ(text::BmpName(c.path, c.lead), c.bmp);
  }
}

TEST(PathRules, FolderOfKeepsRootAndRunBackslashes) {
  EXPECT_EQ(text::FolderOf("C:\\", NoLeadBytes), "C:\\");
  EXPECT_EQ(text::FolderOf("\\x", NoLeadBytes), "\\");
  EXPECT_EQ(text::FolderOf("C:\\a\\\\x", NoLeadBytes), "C:\\a\\\\");
  // A backslash after a double-byte character whose trail byte is 0x5C is dropped.
  EXPECT_EQ(text::FolderOf("C:\\" + kSjisSo + "\\x", ShiftJisLeadByte), "C:\\" + kSjisSo);
}

// A file path's folder is one the file functions can open and join a name
// to: never empty, never a bare drive. Each line: path, folder part with its
// separator, folder.
TEST(PathRules, FileFolderOfNamesAFolderTheFileFunctionsOpen) {
  struct Case {
    std::string path, prefix, folder;
  };
  const Case cases[] = {
      {"x.bmp", "", "."},
      {"out/x.bmp", "out/", "out"},
      {"/x.bmp", "/", "/"},
      {"/a//x.bmp", "/a//", "/a//"},
#ifdef _WIN32
      {"C:\\out\\x.bmp", "C:\\out\\", "C:\\out"},
      {"C:/out/x.bmp", "C:/out/", "C:/out"},
      {"C:\\x.bmp", "C:\\", "C:\\"},
      {"C:x.bmp", "C:", "C:."},
      {"\\\\srv\\share\\x.bmp", "\\\\srv\\share\\", "\\\\srv\\share"},
#else
      // A backslash and a colon are parts of a POSIX name.
      {"a\\b:c.bmp", "", "."},
      {"d:\\e/x.bmp", "d:\\e/", "d:\\e"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(text::FolderPrefix(c.path, NoLeadBytes, text::PathForm::File), c.prefix);
    EXPECT_EQ(text::FolderOf(c.path, NoLeadBytes, text::PathForm::File), c.folder);
    EXPECT_EQ(text::BareName(c.path, NoLeadBytes, text::PathForm::File), c.path.substr(c.prefix.size()));
  }
  // The window's own rules know no slash, and leave a bare name's folder empty.
  EXPECT_EQ(text::FolderOf("C:/out/x.bmp", NoLeadBytes), "C:");
  EXPECT_EQ(text::FolderPrefix("x.bmp", NoLeadBytes, text::PathForm::Window), "");
#ifdef _WIN32
  // A trail byte 0x5C separates nothing in a file path either.
  EXPECT_EQ(text::FolderOf("C:\\D\\" + kSjisSo + ".BMP", ShiftJisLeadByte, text::PathForm::File), "C:\\D");
#endif
}

TEST(PathRules, EndsWithBackslashIsMultiByteAware) {
  EXPECT_TRUE(text::EndsWithBackslash("D:\\Out\\", NoLeadBytes));
  EXPECT_FALSE(text::EndsWithBackslash("D:\\Out", NoLeadBytes));
  EXPECT_FALSE(text::EndsWithBackslash("", NoLeadBytes));
  // The final byte is 0x5C here and in the next line, so that byte alone cannot decide; the lead
  // byte 0x83 before it does.
  EXPECT_FALSE(text::EndsWithBackslash("D:\\" + kSjisSo, ShiftJisLeadByte));
  EXPECT_TRUE(text::EndsWithBackslash("D:\\" + kSjisSo, NoLeadBytes));
  EXPECT_TRUE(text::EndsWithBackslash("D:\\" + kSjisSo + "\\", ShiftJisLeadByte));
}

TEST(PathRules, LastBackslashSkipsTrailBytes) {
  // Offsets count bytes: the separators are at 2 and 4, 0x83 is at 5 and its trail byte at 6.
  // Shift-JIS therefore answers 4, and single-byte reading 6.
  EXPECT_EQ(text::LastBackslash("C:\\A\\" + kSjisSo, ShiftJisLeadByte), 4u);
  EXPECT_EQ(text::LastBackslash("C:\\A\\" + kSjisSo, NoLeadBytes), 6u);
  EXPECT_EQ(text::LastBackslash("C:", NoLeadBytes), text::npos);
}

// The mask must cover the whole text, folders included. A star may match nothing, as in ZTK.PDB,
// and may run across backslashes: in C:\X.PDB\b.pdb it has to pass the first .PDB to reach the one
// at the end.
TEST(PathRules, MasksFoldOnlyAsciiLetters) {
  struct {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"C:\\X\\ZTK0001.PDB", "*.pdb", true},
      {"C:\\X\\picture.Bsv", "*.bsv", true},
      {"C:\\X\\a.pdb\\b.txt", "*.pdb", false},
      {"C:\\X.PDB\\b.pdb", "*.pdb", true},
      {"ZTK0001.PDB", "ZTK*.PDB", true},
      {"ztk0004.pdb", "ZTK*.PDB", true},
      {"OTHER.PDB", "ZTK*.PDB", false},
      {"ZTK.PDB", "ZTK*.PDB", true},
      {"pdb", "*.pdb", false},
      {".pdb", "*.pdb", true},
      {"a.pdbx", "*.pdb", false},
      {"\xE0.PDB", "\xC0.PDB", false},  // no folding beyond a to z
      {"abc", "a?c", true},
      {"", "*", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.mask);
    EXPECT_EQ(text::MatchesMask(c.text, c.mask), c.match);
  }
}

TEST(PathRules, FolderComparisonFoldsOnlyAToZ) {
  EXPECT_TRUE(text::EqualsFolded("C:\\Sync", "c:\\SYNC"));
  // A trailing backslash is significant: the two spellings of one folder compare as different.
  EXPECT_FALSE(text::EqualsFolded("C:\\Sync", "C:\\Sync\\"));
  EXPECT_FALSE(text::EqualsFolded("C:\\\xE9", "C:\\\xC9"));
}

// A folder setting, the program's folder it is resolved against, and the expected result, filled
// by position.
struct ResolveCase {
  std::string folder, program_dir;
  text::LeadByteFn lead;
  std::string resolved;
};

TEST(PathRules, OutputFolderResolvesAgainstTheProgramFolder) {
  const std::string prog = "C:\\Tools\\Conv";
  // A full path is kept as written, including its slashes. D:out gains a backslash after the
  // colon, \x takes only the drive or share of the program's folder, and a relative name is
  // appended to that whole folder. With no root to borrow, \x stays as it is; 1:x counts as
  // relative because a digit is no drive letter.
  const ResolveCase cases[] = {
      {"", prog, NoLeadBytes, "C:\\Tools\\Conv"},
      {"", "C:\\", NoLeadBytes, "C:\\"},
      {"C:\\out", prog, NoLeadBytes, "C:\\out"},
      {"c:/out", prog, NoLeadBytes, "c:/out"},
      {"C:\\out\\", prog, NoLeadBytes, "C:\\out\\"},
      {"D:out", prog, NoLeadBytes, "D:\\out"},
      {"D:", prog, NoLeadBytes, "D:\\"},
      {"\\x", prog, NoLeadBytes, "C:\\x"},
      {"/x", prog, NoLeadBytes, "C:/x"},
      {"\\x", "\\\\srv\\share\\conv", NoLeadBytes, "\\\\srv\\share\\x"},
      {"\\x", "\\\\srv\\share", NoLeadBytes, "\\\\srv\\share\\x"},
      {"\\x", "relative", NoLeadBytes, "\\x"},
      {"\\\\server\\share\\x", prog, NoLeadBytes, "\\\\server\\share\\x"},
      {"//server/share", prog, NoLeadBytes, "//server/share"},
      {"rel\\x", prog, NoLeadBytes, "C:\\Tools\\Conv\\rel\\x"},
      {"rel\\x\\", prog, NoLeadBytes, "C:\\Tools\\Conv\\rel\\x\\"},
      {"rel", "C:\\", NoLeadBytes, "C:\\rel"},
      {"rel", "C:/a/", NoLeadBytes, "C:/a/rel"},
      {"rel", "", NoLeadBytes, "rel"},
      {"1:x", prog, NoLeadBytes, "C:\\Tools\\Conv\\1:x"},
      // A program folder ending in a character whose trail byte is 0x5C
      // still takes a separator under Shift-JIS, and none without it.
      {"rel", "C:\\" + kSjisSo, ShiftJisLeadByte, "C:\\" + kSjisSo + "\\rel"},
      {"rel", "C:\\" + kSjisSo, NoLeadBytes, "C:\\" + kSjisSo + "rel"},
      // A share name with such a character is not cut at its trail byte.
      {"\\x", "\\\\srv\\" + kSjisSo + "s\\conv", ShiftJisLeadByte,
       "\\\\srv\\" + kSjisSo + "s\\x"},
      {"\\x", "\\\\srv\\" + kSjisSo + "s\\conv", NoLeadBytes, "\\\\srv\\\x83\\x"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE("'" + c.folder + "' in '" + c.program_dir + "'");
    EXPECT_EQ(text::ResolveFolder(c.folder, c.program_dir, c.lead), c.resolved);
  }
}

// The root carries no trailing separator, so C: followed by \x forms C:\x without doubling. A
// share's root needs server and share; a server alone is returned whole, and a path with neither
// drive nor server gives an empty root.
TEST(PathRules, RootOfDriveAndShare) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Tools", "C:"}, {"c:", "c:"},  {"\\\\srv\\share\\a\\b", "\\\\srv\\share"},
      {"\\\\srv\\share", "\\\\srv\\share"}, {"\\\\srv", "\\\\srv"}, {"//srv/share/a", "//srv/share"},
      {"\\Tools", ""},   {"Tools", ""},     {"", ""},
  };
  for (const auto& [folder, root] : cases) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(text::RootOf(folder, NoLeadBytes), root);
  }
}

}  // namespace
