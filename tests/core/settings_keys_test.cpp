// The key table's reading and writing rules, row by row, without the
// profile functions: what each row reads as from a given text, what its
// default is, and the exact text it stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_keys.h"

namespace {

using settings::kKeys;
using settings::ReadContext;
using settings::Value;
using Folders = std::vector<std::string>;

TEST(SettingsKeys, FileBesideTheProgram) {
  EXPECT_EQ(settings::FilePath("C:\\Tools\\Conv"), "C:\\Tools\\Conv\\Pelltrim.ini");
  // At a drive's root the path is used with two backslashes, as formed.
  EXPECT_EQ(settings::FilePath("C:\\"), "C:\\\\Pelltrim.ini");
}

// Only the output folder hands a default of its own to the profile reader
// (so a key present with an empty value stays empty); every other row reads
// with empty text and takes its default from the reading rule.
TEST(SettingsKeys, DefaultsOfEveryRow) {
  const ReadContext none{"C:\\Prog", 0};
  const ReadContext three{"C:\\Prog", 3};
  EXPECT_EQ(settings::ReaderDefault(kKeys[settings::kOutputFolder], none), "C:\\Prog");
  EXPECT_EQ(settings::ReadValue(kKeys[settings::kOutputFolder], "", none), Value{std::string()});
  for (int row = settings::kCollectionList; row < settings::kKeyCount; ++row)
    EXPECT_EQ(settings::ReaderDefault(kKeys[row], three), "") << kKeys[row].key;

  struct {
    settings::KeyRow row;
    const ReadContext* context;
    Value expected;  // read from empty text
  } cases[] = {
      {settings::kCollectionList, &three, Folders{}},
      {settings::kNowSelect, &three, std::int32_t{0}},
      {settings::kNowSelect, &none, std::int32_t{-1}},
      {settings::kDrawFrame, &three, false},
      {settings::kFrameWithin, &three, false},
      {settings::kScreenOnly, &three, false},
      {settings::kFrameColor, &three, settings::Colour{0}},
      {settings::kAfterClear, &three, false},
      {settings::kAfterDelete, &three, false},
      {settings::kSavePng, &three, false},
      {settings::kKeepDate, &three, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kKeys[c.row].key) + " with " + std::to_string(c.context->folder_count) +
                 " folders");
    EXPECT_EQ(settings::ReadValue(kKeys[c.row], "", *c.context), c.expected);
    // A value that does not read as a number gives the same default.
    if (kKeys[c.row].kind != settings::KeyKind::FolderList) {
      EXPECT_EQ(settings::ReadValue(kKeys[c.row], "true", *c.context), c.expected);
    }
  }
}

TEST(SettingsKeys, ValuesReadFromTheirTexts) {
  const ReadContext context{"C:\\Prog", 2};
  struct {
    settings::KeyRow row;
    const char* text;
    Value expected;
  } cases[] = {
      {settings::kOutputFolder, " D:\\Out ", std::string(" D:\\Out ")},
      {settings::kCollectionList, "\"C:\\My Captures\",D:\\Sync", Folders{"C:\\My Captures", "D:\\Sync"}},
      {settings::kCollectionList, "A,,B", Folders{"A", "", "B"}},
      // The range check against the list is the control's, not the reader's.
      {settings::kNowSelect, "7", std::int32_t{7}},
      {settings::kNowSelect, "$1", std::int32_t{1}},
      {settings::kDrawFrame, "2", true},
      {settings::kFrameWithin, "-1", true},
      {settings::kAfterDelete, "0", false},
      {settings::kFrameColor, "0xFF", settings::Colour{0x0000FF}},
      {settings::kFrameColor, "16711680", settings::Colour{0xFF0000}},
      {settings::kFrameColor, "$FFFFFFFF", settings::Colour{0xFFFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kKeys[c.row].key) + "=" + c.text);
    EXPECT_EQ(settings::ReadValue(kKeys[c.row], c.text, context), c.expected);
  }
}

// The stored bytes of every row, and each read back from what the profile
// reader returns for them to the value it came from: the one table drives
// both directions.
TEST(SettingsKeys, EveryRowStoresItsExactTextAndReadsItBack) {
  struct {
    settings::KeyRow row;
    Value value;
    const char* stored;
    const char* read;  // what the reader returns: the stored text less an outer pair of marks
  } cases[] = {
      {settings::kOutputFolder, std::string("E:\\Pictures Out"), "E:\\Pictures Out", "E:\\Pictures Out"},
      {settings::kOutputFolder, std::string(), "", ""},
      {settings::kCollectionList, Folders{"C:\\My Captures", "D:\\Sync"}, "\"C:\\My Captures\",D:\\Sync",
       "\"C:\\My Captures\",D:\\Sync"},
      {settings::kCollectionList, Folders{"C:\\My Captures"}, "\"\"C:\\My Captures\"\"",
       "\"C:\\My Captures\""},
      {settings::kCollectionList, Folders{}, "", ""},
      {settings::kNowSelect, std::int32_t{-1}, "-1", "-1"},
      {settings::kNowSelect, std::int32_t{12}, "12", "12"},
      {settings::kDrawFrame, true, "1", "1"},
      {settings::kFrameWithin, false, "0", "0"},
      {settings::kScreenOnly, true, "1", "1"},
      {settings::kFrameColor, settings::Colour{0xFF0000}, "16711680", "16711680"},
      {settings::kFrameColor, settings::Colour{0xFFFFFFFF}, "-1", "-1"},
      {settings::kAfterClear, true, "1", "1"},
      {settings::kAfterDelete, false, "0", "0"},
      {settings::kSavePng, true, "1", "1"},
      {settings::kKeepDate, true, "1", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kKeys[c.row].key) + "=" + c.stored);
    EXPECT_EQ(settings::StoredText(kKeys[c.row], c.value), c.stored);
    EXPECT_EQ(settings::ReadValue(kKeys[c.row], c.read, {"C:\\Prog", 1}), c.value);
  }
}

}  // namespace
