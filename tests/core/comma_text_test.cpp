/*
 * Pins how a list of strings is stored as one line of comma text and read back, and how integers
 * and booleans are read from text. Stored writes the list and then protects it; RoundTrip adds the
 * profile reader's stripping of one outer quote pair before parsing, so the protection has to
 * cancel exactly that stripping. Tables fix the exact forms, and a seeded random test covers
 * mixtures.
 */
#include <gtest/gtest.h>

#include <random>

#include "settings/comma_text.h"

namespace {

using settings::ProtectQuotes;
using settings::ReadCommaText;
using settings::WriteCommaText;
using List = std::vector<std::string>;

// What the profile reader does to a stored value: an outer pair of double
// or single quotation marks is dropped.
std::string ProfileRead(const std::string& stored) {
  // The size test keeps a lone quotation mark, which is both front and back, from being taken for
  // a pair, and keeps front() and back() off an empty string.
  if (stored.size() >= 2 && ((stored.front() == '"' && stored.back() == '"') ||
                             (stored.front() == '\'' && stored.back() == '\'')))
    return stored.substr(1, stored.size() - 2);
  return stored;
}
// In the cases below, text that both begins and ends with a double quotation mark gains a further
// pair, while "C:\My Captures",D:\Sync ends without one and is stored as written.
std::string Stored(const List& l) { return ProtectQuotes(WriteCommaText(l)); }
List RoundTrip(const List& l) { return ReadCommaText(ProfileRead(Stored(l))); }

TEST(CommaText, StoredFormsOfTheCollectionList) {
  struct {
    List folders;
    std::string stored;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\"\"\""},
      {{"C:\\My Captures", "D:\\Sync"}, "\"C:\\My Captures\",D:\\Sync"},
      {{"D:\\Sync", "C:\\My Captures"}, "D:\\Sync,\"C:\\My Captures\""},
      {{"C:\\My Captures"}, "\"\"C:\\My Captures\"\""},
      {{"a\"b"}, "\"\"a\"\"b\"\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"C:\\Sync"}, "C:\\Sync"},
      {{"a\tb"}, "\"\"a\tb\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Stored(c.folders), c.stored);
    EXPECT_EQ(RoundTrip(c.folders), c.folders);
  }
}

TEST(CommaText, ReadingRules) {
  // Spaces outside quotes separate items as commas do, but a comma at the end starts no further
  // item. An item whose closing quotation mark is missing loses its last character, so "abc gives
  // ab.
  struct {
    std::string text;
    List items;
  } cases[] = {
      {"A,,B", {"A", "", "B"}},
      {"A,B,", {"A", "B"}},
      {"C:\\My Captures", {"C:\\My", "Captures"}},
      {"  A ,  B  ", {"A", "B"}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"\"abc", {"ab"}},
      {"\"a\"\"b", {"a\""}},
      {"\"", {""}},
      {"\"\"", {""}},
      {"", {}},
      {"   ", {}},
      {",", {""}},
      {"\"x\"y", {"x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadCommaText(c.text), c.items);
  }
}

TEST(CommaText, KnownLossesOfTheFormat) {
  // A trailing empty folder vanishes: "A," reads back as one folder.
  EXPECT_EQ(RoundTrip({"A", ""}), (List{"A"}));
  // A single folder beginning and ending with a single quotation mark loses
  // them to the profile reader.
  EXPECT_EQ(RoundTrip({"'x'"}), (List{"x"}));
}

TEST(CommaText, RandomListsRoundTrip) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ab C:\\,\"'x\x83\x5C";
  for (int round = 0; round < 500; ++round) {
    List folders(rng() % 51);
    for (auto& f : folders) {
      // Lengths run from 1 to 12, so no folder is empty and the trailing empty one that the format
      // loses cannot occur.
      const std::size_t len = 1 + rng() % 12;
      for (std::size_t i = 0; i < len; ++i) f += alphabet[rng() % alphabet.size()];
    }
    const std::string stored = Stored(folders);
    // The format's own losses are covered above; skip those shapes here.
    if (stored.size() >= 2 && stored.front() == '\'' && stored.back() == '\'') continue;
    SCOPED_TRACE(stored);
    ASSERT_EQ(RoundTrip(folders), folders);
  }
}

TEST(IntegerRule, Table) {
  // Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is past the
  // signed range and gives the fallback. A leading space passes, a trailing one does not.
  struct {
    const char* text;
    std::int32_t fallback, value;
  } cases[] = {
      {"12", 0, 12},        {" 12", 0, 12},        {"12x", 5, 5},
      {"+7", 0, 7},         {"-1", 0, -1},         {"0xFF", 0, 255},
      {"$ff", 0, 255},      {"xFF", 0, 255},       {"XfF", 0, 255},
      {"0X10", 0, 16},      {"true", 9, 9},        {"", 3, 3},
      {"99999999999", 4, 4}, {"2147483647", 0, 2147483647},
      {"-2147483648", 0, INT32_MIN}, {"2147483648", 1, 1},
      {"$FFFFFFFF", 0, -1}, {"$100000000", 6, 6},  {"0x", 8, 8},
      {"$", 8, 8},          {"-", 8, 8},           {"-$1", 8, 8},
      {"12 ", 8, 8},        {"16711680", 0, 16711680},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(settings::ReadInteger(c.text, c.fallback), c.value);
  }
}

TEST(IntegerRule, Booleans) {
  // The text is read as a number and nonzero means true, so the word true gives the fallback.
  EXPECT_FALSE(settings::ReadBoolean("true", false));
  EXPECT_TRUE(settings::ReadBoolean("2", false));
  EXPECT_TRUE(settings::ReadBoolean("-1", false));
  EXPECT_FALSE(settings::ReadBoolean("0", false));
  EXPECT_FALSE(settings::ReadBoolean("", false));
  EXPECT_EQ(settings::WriteInteger(-1), "-1");
  EXPECT_EQ(settings::WriteBoolean(true), "1");
}

}  // namespace
