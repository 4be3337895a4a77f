// The settings file under Wine: the real profile functions, a real file
// beside the window's ProgramDir, the real MainWindow loading it at creation and
// saving it at destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gui_support.h"
#include "settings/comma_text.h"
#include "settings/settings_keys.h"
#include "sys/ini_file.h"

namespace {

using Folders = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Lines joined with the profile files' line end.
std::string IniText(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

struct KeyLine {
  std::string section, key, value;
  friend bool operator==(const KeyLine&, const KeyLine&) = default;
  friend std::ostream& operator<<(std::ostream& os, const KeyLine& k) {
    return os << "[" << k.section << "] " << k.key << "=" << k.value;
  }
};

// The key lines of a profile file in file order, blank lines left out.
std::vector<KeyLine> KeyLines(const std::string& path) {
  std::vector<KeyLine> keys;
  std::istringstream in(ReadAll(path));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const auto eq = line.find('=');
    keys.push_back({section, line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1)});
  }
  return keys;
}

// The raw value of one key line as the file holds it.
std::string StoredValue(const std::string& path, const std::string& section, const std::string& key) {
  for (const KeyLine& k : KeyLines(path))
    if (k.section == section && k.key == key) return k.value;
  ADD_FAILURE() << "no " << section << "/" << key << " in " << path;
  return {};
}

// Everything the settings file carries, as the controls show it.
struct State {
  std::string output_folder;
  Folders folders;
  int selected = -1;
  bool draw_frame = false, frame_within = false, screen_only = false;
  std::uint32_t frame_color = 0;
  bool after_clear = false, after_delete = false;
  bool save_png = false, keep_date = false;
  friend bool operator==(const State&, const State&) = default;
  friend std::ostream& operator<<(std::ostream& os, const State& s) {
    os << "{out=" << s.output_folder << " folders=[";
    for (const auto& f : s.folders) os << "<" << f << ">";
    return os << "] sel=" << s.selected << " frame=" << s.draw_frame << s.frame_within
              << s.screen_only << " color=" << s.frame_color << " after=" << s.after_clear
              << s.after_delete << " png=" << s.save_png << " date=" << s.keep_date << "}";
  }
};

bool CheckedOf(MainWindow& f, const char* name) { return guitest::Find<toolkit::CheckBox>(f, name).Checked(); }

State StateOf(MainWindow& f) {
  auto& combo = guitest::Find<toolkit::ComboBox>(f, "CollectionCombo");
  return {guitest::Find<toolkit::Edit>(f, "OutputFolderEdit").Text(),
          combo.Items(),
          combo.ItemIndex(),
          CheckedOf(f, "SaveOnFrameCB"),
          CheckedOf(f, "FrameWithinCB"),
          CheckedOf(f, "SaveOnScrOnlyCB"),
          guitest::Find<toolkit::Shape>(f, "FrameColorShape").BrushColor(),
          CheckedOf(f, "SaveAfterClearCB"),
          CheckedOf(f, "SaveAfterDeleteCB"),
          CheckedOf(f, "SavePngRB"),
          CheckedOf(f, "KeepDateCB")};
}

void Apply(MainWindow& f, const State& s) {
  auto& combo = guitest::Find<toolkit::ComboBox>(f, "CollectionCombo");
  guitest::Find<toolkit::Edit>(f, "OutputFolderEdit").SetText(s.output_folder);
  combo.ClearItems();
  for (const auto& folder : s.folders) combo.AddItem(folder);
  combo.SetItemIndex(s.selected);
  guitest::Find<toolkit::CheckBox>(f, "SaveOnFrameCB").SetChecked(s.draw_frame);
  guitest::Find<toolkit::CheckBox>(f, "FrameWithinCB").SetChecked(s.frame_within);
  guitest::Find<toolkit::CheckBox>(f, "SaveOnScrOnlyCB").SetChecked(s.screen_only);
  guitest::Find<toolkit::Shape>(f, "FrameColorShape").SetBrushColor(s.frame_color);
  guitest::Find<toolkit::CheckBox>(f, "SaveAfterClearCB").SetChecked(s.after_clear);
  guitest::Find<toolkit::CheckBox>(f, "SaveAfterDeleteCB").SetChecked(s.after_delete);
  guitest::Find<toolkit::RadioButton>(f, "SavePngRB").SetChecked(s.save_png);
  guitest::Find<toolkit::RadioButton>(f, "SaveBmpRB").SetChecked(!s.save_png);
  guitest::Find<toolkit::CheckBox>(f, "KeepDateCB").SetChecked(s.keep_date);
}

std::string IniPath(const std::string& program_dir) { return program_dir + "\\Pelltrim.ini"; }

// A window whose ProgramDir holds the given settings file (none when empty).
struct Fixture {
  explicit Fixture(const std::string& ini_text = "") {
    if (!ini_text.empty()) WriteAll(IniPath(dir.Path()), ini_text);
  }
  std::string Ini() const { return IniPath(dir.Path()); }
  guitest::TempDir dir;
};

MainWindowSetup At(const std::string& program_dir) {
  MainWindowSetup setup;
  setup.program_dir = program_dir;
  return setup;
}

std::unique_ptr<guitest::TestWindow> Open(const Fixture& fx) {
  return std::make_unique<guitest::TestWindow>(At(fx.dir.Path()));
}

// ------------------------------------------------------------ the file class

TEST(IniFile, MissingFileSectionOrKeyGiveTheFallback) {
  guitest::TempDir dir;
  sys::IniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "K", "fallback"), "fallback");
  EXPECT_EQ(ini.Probe(), sys::IniFile::Presence::Missing);
  WriteAll(dir.File("a.ini"), IniText({"[S]", "Other=1", "Empty="}));
  EXPECT_EQ(ini.Probe(), sys::IniFile::Presence::Readable);
  EXPECT_EQ(ini.ReadString("T", "K", "fb"), "fb");
  EXPECT_EQ(ini.ReadString("S", "K", "fb"), "fb");
  EXPECT_EQ(ini.ReadString("S", "Other", "fb"), "1");
  EXPECT_EQ(ini.ReadString("S", "Empty", "fb"), "");
}

TEST(IniFile, WriteCreatesWhatIsMissingAndLeavesOtherLines) {
  guitest::TempDir dir;
  const std::string path = dir.File("a.ini");
  sys::IniFile ini(path);
  EXPECT_TRUE(ini.WriteString("S", "K", "v1"));
  EXPECT_EQ(KeyLines(path), (std::vector<KeyLine>{{"S", "K", "v1"}}));
  WriteAll(path, IniText({"; a note", "[S]", "A=1", "K=old", "B=2", "[T]", "C=3"}));
  EXPECT_TRUE(ini.WriteString("S", "K", "new"));
  EXPECT_TRUE(ini.WriteString("U", "D", "4"));
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("; a note"), std::string::npos);
  EXPECT_EQ(KeyLines(path), (std::vector<KeyLine>{{"", "; a note", ""},
                                                  {"S", "A", "1"},
                                                  {"S", "K", "new"},
                                                  {"S", "B", "2"},
                                                  {"T", "C", "3"},
                                                  {"U", "D", "4"}}));
}

// The system's reader cuts a value at the buffer it is handed; ours grows
// the buffer until the value fits.
TEST(IniFile, LongValuesComeBackWhole) {
  guitest::TempDir dir;
  sys::IniFile ini(dir.File("a.ini"));
  for (std::size_t length : {2046u, 2047u, 2048u, 2049u, 4095u, 4096u, 32766u}) {
    std::string value;
    for (std::size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 26);
    EXPECT_TRUE(ini.WriteString("S", "K", value)) << length;
    const std::string back = ini.ReadString("S", "K", "");
    EXPECT_EQ(back.size(), length);
    EXPECT_TRUE(back == value) << length;
  }
  // Longer than the writer takes: written by hand, it still reads whole.
  const std::string huge(100000, 'h');
  WriteAll(dir.File("b.ini"), "[S]\r\nK=" + huge + "\r\n");
  EXPECT_TRUE(sys::IniFile(dir.File("b.ini")).ReadString("S", "K", "") == huge);
}

// The profile writer takes values of up to 32766 characters (Wine crashes on
// a longer one): a longer value is refused before the system sees it.
TEST(IniFile, OverlongValueIsRefused) {
  guitest::TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteAll(path, IniText({"[S]", "K=v"}));
  sys::IniFile ini(path);
  EXPECT_FALSE(ini.WriteString("S", "K", std::string(32767, 'x')));
  EXPECT_EQ(ReadAll(path), IniText({"[S]", "K=v"}));
}

// A file that another handle holds open without sharing: the system
// refuses the write (error 32) and the reader answers with the fallback.
TEST(IniFile, RefusedWriteFails) {
  guitest::TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteAll(path, IniText({"[S]", "K=v"}));
  sys::IniFile ini(path);
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ini.WriteString("S", "K", "x"));
  EXPECT_EQ(ini.Probe(), sys::IniFile::Presence::Unreadable);
  EXPECT_EQ(ini.ReadString("S", "K", "fb"), "fb");
  CloseHandle(held);
  EXPECT_EQ(ini.ReadString("S", "K", "fb"), "v");
  EXPECT_EQ(ReadAll(path), IniText({"[S]", "K=v"}));
}

// ------------------------------------------------------------ load and save

TEST(Settings, FirstStartWithoutFile) {
  Fixture fx;
  auto w = Open(fx);
  MainWindow& f = **w;
  EXPECT_EQ(guitest::Find<toolkit::Edit>(f, "OutputFolderEdit").Text(), fx.dir.Path());
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(f, "CollectionCombo").ItemCount(), 0);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(f, "CollectionCombo").ItemIndex(), -1);
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(f, "CollectBtn").Enabled());
  EXPECT_FALSE(guitest::Find<toolkit::SpeedButton>(f, "DeleteCollectListBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(f, "AddCollectListBtn").Enabled());
  for (auto* cb :
       {&guitest::Find<toolkit::CheckBox>(f, "SaveOnFrameCB"), &guitest::Find<toolkit::CheckBox>(f, "FrameWithinCB"), &guitest::Find<toolkit::CheckBox>(f, "SaveOnScrOnlyCB"),
        &guitest::Find<toolkit::CheckBox>(f, "SaveAfterClearCB"), &guitest::Find<toolkit::CheckBox>(f, "SaveAfterDeleteCB")})
    EXPECT_FALSE(cb->Checked()) << cb->Name();
  EXPECT_EQ(guitest::Find<toolkit::Shape>(f, "FrameColorShape").BrushColor(), 0u);
  w->Destroy();
  // The save at exit writes every key, an empty list as an empty value.
  EXPECT_EQ(KeyLines(fx.Ini()), (std::vector<KeyLine>{{"Save", "OutputFolder", fx.dir.Path()},
                                                      {"CollFolList", "List", ""},
                                                      {"CollFolList", "NowSelect", "-1"},
                                                      {"Option", "DrawFrame", "0"},
                                                      {"Option", "FrameWithin", "0"},
                                                      {"Option", "ScreenOnly", "0"},
                                                      {"Option", "FrameColor", "0"},
                                                      {"SaveOption", "AfterClear", "0"},
                                                      {"SaveOption", "AfterDelete", "0"},
                                                      {"SaveOption", "SavePng", "0"},
                                                      {"SaveOption", "KeepDate", "0"}}));
  EXPECT_TRUE(w->dialogs.Calls().empty());
}

TEST(Settings, EveryRowIsReadIntoItsControl) {
  Fixture fx(IniText({"[Save]", "OutputFolder=D:\\Out", "[CollFolList]",
                      "List=\"C:\\My Captures\",D:\\Sync,E:\\Third", "NowSelect=2", "[Option]",
                      "DrawFrame=1", "FrameWithin=1", "ScreenOnly=1", "FrameColor=16711680",
                      "[SaveOption]", "AfterClear=1", "AfterDelete=1"}));
  auto w = Open(fx);
  EXPECT_EQ(StateOf(**w), (State{"D:\\Out", {"C:\\My Captures", "D:\\Sync", "E:\\Third"}, 2, true,
                                 true, true, 16711680u, true, true}));
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(**w, "CollectBtn").Enabled());
  EXPECT_TRUE(guitest::Find<toolkit::SpeedButton>(**w, "DeleteCollectListBtn").Enabled());
}

// Each boolean row on its own, so that a mix-up of two rows shows.
TEST(Settings, EachBooleanRowHasItsOwnCheckBox) {
  const char* keys[] = {"DrawFrame", "FrameWithin", "ScreenOnly", "AfterClear", "AfterDelete"};
  for (int on = 0; on < 5; ++on) {
    SCOPED_TRACE(keys[on]);
    std::string text;
    for (int i = 0; i < 5; ++i) {
      if (i == 0) text += "[Option]\r\n";
      if (i == 3) text += "[SaveOption]\r\n";
      text += std::string(keys[i]) + (i == on ? "=1\r\n" : "=0\r\n");
    }
    Fixture fx(text);
    auto w = Open(fx);
    MainWindow& f = **w;
    const bool got[] = {guitest::Find<toolkit::CheckBox>(f, "SaveOnFrameCB").Checked(), guitest::Find<toolkit::CheckBox>(f, "FrameWithinCB").Checked(),
                        guitest::Find<toolkit::CheckBox>(f, "SaveOnScrOnlyCB").Checked(), guitest::Find<toolkit::CheckBox>(f, "SaveAfterClearCB").Checked(),
                        guitest::Find<toolkit::CheckBox>(f, "SaveAfterDeleteCB").Checked()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], i == on) << keys[i];
    w->Destroy();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(StoredValue(fx.Ini(), i < 3 ? "Option" : "SaveOption", keys[i]), i == on ? "1" : "0");
  }
}

TEST(Settings, EveryRowIsWrittenInTableOrder) {
  Fixture fx;
  auto w = Open(fx);
  Apply(**w, {"E:\\Pictures Out", {"C:\\My Captures", "D:\\Sync"}, 1, true, false, true, 255u,
              false, true});
  w->Destroy();
  EXPECT_EQ(KeyLines(fx.Ini()), (std::vector<KeyLine>{{"Save", "OutputFolder", "E:\\Pictures Out"},
                                                      {"CollFolList", "List", "\"C:\\My Captures\",D:\\Sync"},
                                                      {"CollFolList", "NowSelect", "1"},
                                                      {"Option", "DrawFrame", "1"},
                                                      {"Option", "FrameWithin", "0"},
                                                      {"Option", "ScreenOnly", "1"},
                                                      {"Option", "FrameColor", "255"},
                                                      {"SaveOption", "AfterClear", "0"},
                                                      {"SaveOption", "AfterDelete", "1"},
                                                      {"SaveOption", "SavePng", "0"},
                                                      {"SaveOption", "KeepDate", "0"}}));
}

// A fresh save shows the order of the write calls: it is the key table's.
TEST(Settings, WriteCallsFollowTheKeyTable) {
  Fixture fx;
  Open(fx)->Destroy();
  std::vector<KeyLine> table;
  for (const settings::KeyDesc& k : settings::kKeys) table.push_back({k.section, k.key, ""});
  std::vector<KeyLine> written = KeyLines(fx.Ini());
  for (KeyLine& k : written) k.value.clear();
  EXPECT_EQ(written, table);
}

// Files as a save writes them, with every key: loaded into the controls
// and saved back, each comes out byte for byte as it went in.
TEST(Settings, FileWithEveryKeyRoundTripsToTheSameBytes) {
  struct {
    std::string text;
    State state;
  } cases[] = {
      {IniText({"[Save]", "OutputFolder=E:\\Pictures Out", "[CollFolList]",
                "List=\"C:\\My Captures\",D:\\Sync,E:\\Third", "NowSelect=1", "[Option]", "DrawFrame=1",
                "FrameWithin=0", "ScreenOnly=1", "FrameColor=16711680", "[SaveOption]", "AfterClear=0",
                "AfterDelete=1", "SavePng=1", "KeepDate=0"}),
       {"E:\\Pictures Out", {"C:\\My Captures", "D:\\Sync", "E:\\Third"}, 1, true, false, true,
        16711680u, false, true, true, false}},
      {IniText({"[Save]", "OutputFolder=", "[CollFolList]", "List=\"\"C:\\My Captures\"\"", "NowSelect=0",
                "[Option]", "DrawFrame=0", "FrameWithin=1", "ScreenOnly=0", "FrameColor=-1",
                "[SaveOption]", "AfterClear=1", "AfterDelete=0", "SavePng=0", "KeepDate=1"}),
       {"", {"C:\\My Captures"}, 0, false, true, false, 0xFFFFFFFFu, true, false, false, true}},
      {IniText({"[Save]", "OutputFolder=D:\\Out", "[CollFolList]", "List=", "NowSelect=-1", "[Option]",
                "DrawFrame=0", "FrameWithin=0", "ScreenOnly=0", "FrameColor=255", "[SaveOption]",
                "AfterClear=0", "AfterDelete=0", "SavePng=1", "KeepDate=1"}),
       {"D:\\Out", {}, -1, false, false, false, 255u, false, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fixture fx(c.text);
    auto w = Open(fx);
    EXPECT_EQ(StateOf(**w), c.state);
    w->Destroy();
    EXPECT_EQ(ReadAll(fx.Ini()), c.text);
  }
}

TEST(Settings, SelectionAfterLoading) {
  struct {
    const char* list;
    const char* now_select;  // nullptr: no key
    int selected;
  } cases[] = {
      {"A,B,C", "7", 0},   {"A,B,C", "-1", 0},  {"A,B,C", "2", 2},  {"A,B,C", "3", 0},
      {"A,B,C", nullptr, 0}, {"A,B,C", "x", 0}, {"A,B,C", "$1", 1}, {"", "0", -1},
      {"", nullptr, -1},    {"", "5", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + (c.now_select ? c.now_select : "(none)"));
    std::string text = std::string("[CollFolList]\r\nList=") + c.list + "\r\n";
    if (c.now_select) text += std::string("NowSelect=") + c.now_select + "\r\n";
    Fixture fx(text);
    auto w = Open(fx);
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").ItemIndex(), c.selected);
    EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(**w, "CollectBtn").Enabled(), c.selected >= 0);
    EXPECT_EQ(guitest::Find<toolkit::SpeedButton>(**w, "DeleteCollectListBtn").Enabled(), c.selected >= 0);
  }
}

TEST(Settings, IntegerAndBooleanTexts) {
  struct {
    const char* text;
    bool checked;
    std::uint32_t color;
  } cases[] = {
      {"true", false, 0u},        {"2", true, 2u},          {"-1", true, 0xFFFFFFFFu},
      {"0xFF", true, 255u},       {"$ff", true, 255u},      {"+7", true, 7u},
      {" 12", true, 12u},         {"12x", false, 0u},       {"99999999999", false, 0u},
      {"0", false, 0u},           {"", false, 0u},          {"x10", true, 16u},
      {"16711680", true, 16711680u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    Fixture fx(std::string("[Option]\r\nDrawFrame=") + c.text + "\r\nFrameColor=" + c.text + "\r\n");
    auto w = Open(fx);
    EXPECT_EQ(guitest::Find<toolkit::CheckBox>(**w, "SaveOnFrameCB").Checked(), c.checked);
    EXPECT_EQ(guitest::Find<toolkit::Shape>(**w, "FrameColorShape").BrushColor(), c.color);
    w->Destroy();
    // Written back in the plain forms.
    EXPECT_EQ(StoredValue(fx.Ini(), "Option", "DrawFrame"), c.checked ? "1" : "0");
    EXPECT_EQ(StoredValue(fx.Ini(), "Option", "FrameColor"),
              std::to_string(static_cast<std::int32_t>(c.color)));
  }
}

TEST(Settings, EmptyOutputFolderStaysEmpty) {
  Fixture fx(IniText({"[Save]", "OutputFolder="}));
  auto w = Open(fx);
  EXPECT_EQ(guitest::Find<toolkit::Edit>(**w, "OutputFolderEdit").Text(), "");
  w->Destroy();
  EXPECT_EQ(StoredValue(fx.Ini(), "Save", "OutputFolder"), "");
}

// The collection list through the real profile functions: what the file
// holds after a save, and what a load makes of it.
TEST(Settings, CollectionListRoundTrips) {
  struct {
    Folders folders;
    std::string stored;
  } cases[] = {
      {{"C:\\My Captures", "D:\\Sync"}, "\"C:\\My Captures\",D:\\Sync"},
      {{"D:\\Sync", "C:\\My Captures"}, "D:\\Sync,\"C:\\My Captures\""},
      {{"C:\\My Captures"}, "\"\"C:\\My Captures\"\""},
      {{"C:\\Sync"}, "C:\\Sync"},
      {{"a,b", "say \"hi\"", "'q'"}, "\"a,b\",\"say \"\"hi\"\"\",'q'"},
      {{"A", "", "B"}, "A,,B"},
      {{""}, "\"\"\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Fixture fx;
    {
      auto w = Open(fx);
      Apply(**w, {"X", c.folders, 0});
      w->Destroy();
    }
    EXPECT_EQ(StoredValue(fx.Ini(), "CollFolList", "List"), c.stored);
    auto w = Open(fx);
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").Items(), c.folders);
  }
}

// Texts the save would not write, and the format's own losses.
TEST(Settings, CollectionListReadingRules) {
  struct {
    std::string stored;
    Folders folders;
  } cases[] = {
      {"A,,B", {"A", "", "B"}},
      {"A,B,", {"A", "B"}},
      {"C:\\My Captures", {"C:\\My", "Captures"}},
      {"\"C:\\My Captures\"", {"C:\\My", "Captures"}},  // the outer pair goes to the reader
      {"'x'", {"x"}},
      {"A,", {"A"}},
      {"\"open", {"ope"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Fixture fx("[CollFolList]\r\nList=" + c.stored + "\r\n");
    auto w = Open(fx);
    EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").Items(), c.folders);
  }
}

// Longer than the 2047 characters the system reader gives with its usual
// buffer: every folder comes back.
TEST(Settings, ThreeHundredFoldersComeBackWhole) {
  Folders folders;
  for (int i = 0; i < 300; ++i) folders.push_back("C:\\Captures\\Folder number " + std::to_string(i));
  Fixture fx;
  {
    auto w = Open(fx);
    Apply(**w, {"X", folders, 299});
    w->Destroy();
  }
  ASSERT_GT(StoredValue(fx.Ini(), "CollFolList", "List").size(), 2047u);
  auto w = Open(fx);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").Items(), folders);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").ItemIndex(), 299);
}

// Here everything runs as root, for whom Wine lets the read-only attribute
// refuse nothing; a file held open without sharing is refused for real.
TEST(Settings, RefusedSaveIsSilentAndChangesNothing) {
  const std::string original = IniText({"[Save]", "OutputFolder=D:\\Out"});
  Fixture fx(original);
  auto w = Open(fx);
  guitest::Find<toolkit::Edit>(**w, "OutputFolderEdit").SetText("E:\\Elsewhere");
  guitest::Find<toolkit::CheckBox>(**w, "SaveOnFrameCB").SetChecked(true);
  HANDLE held = CreateFileA(fx.Ini().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  w->Destroy();
  CloseHandle(held);
  EXPECT_EQ(ReadAll(fx.Ini()), original);
  EXPECT_TRUE(w->dialogs.Calls().empty());  // no error box, no beep
}

// A hand-edited list too long for the profile writer: it loads whole, and
// the save stops silently at that key.
TEST(Settings, ListTooLongToWriteEndsTheSave) {
  std::string list;
  for (int i = 0; i < 3000; ++i) list += (i ? "," : "") + std::string("D:\\Folder") + std::to_string(i);
  ASSERT_GT(list.size(), sys::IniFile::kMaxWriteBytes);
  Fixture fx("[Save]\r\nOutputFolder=D:\\Out\r\n[CollFolList]\r\nList=" + list +
             "\r\nNowSelect=5\r\n[Option]\r\nDrawFrame=0\r\n");
  auto w = Open(fx);
  ASSERT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").ItemCount(), 3000);
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").ItemIndex(), 5);
  guitest::Find<toolkit::Edit>(**w, "OutputFolderEdit").SetText("E:\\New");
  guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").SetItemIndex(7);
  guitest::Find<toolkit::CheckBox>(**w, "SaveOnFrameCB").SetChecked(true);
  w->Destroy();
  EXPECT_EQ(StoredValue(fx.Ini(), "Save", "OutputFolder"), "E:\\New");
  EXPECT_TRUE(StoredValue(fx.Ini(), "CollFolList", "List") == list);
  EXPECT_EQ(StoredValue(fx.Ini(), "CollFolList", "NowSelect"), "5");
  EXPECT_EQ(StoredValue(fx.Ini(), "Option", "DrawFrame"), "0");
  EXPECT_TRUE(w->dialogs.Calls().empty());
}

TEST(Settings, ForeignKeysAndSectionsAreKept) {
  Fixture fx(IniText({"; written by hand", "[Other]", "Colour=green", "[Save]",
                      "OutputFolder=D:\\Out", "Extra=kept", "[Option]", "DrawFrame=1",
                      "Unknown=2", "[Last]", "Z=26"}));
  {
    auto w = Open(fx);
    guitest::Find<toolkit::Edit>(**w, "OutputFolderEdit").SetText("E:\\New");
    w->Destroy();
  }
  const auto keys = KeyLines(fx.Ini());
  for (const KeyLine& k : std::vector<KeyLine>{{"", "; written by hand", ""},
                                              {"Other", "Colour", "green"},
                                              {"Save", "Extra", "kept"},
                                              {"Option", "Unknown", "2"},
                                              {"Last", "Z", "26"},
                                              {"Save", "OutputFolder", "E:\\New"},
                                              {"Option", "DrawFrame", "1"}})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  EXPECT_EQ(keys.size(), 16u);  // the five foreign lines and our eleven keys (two of them replaced)
}

// ProgramDir at a drive's root keeps its backslash; the file name is added
// with a second one and the path is used as formed.
TEST(Settings, ProgramDirAtADriveRoot) {
  const std::string path = "C:\\Pelltrim.ini";
  DeleteFileA(path.c_str());
  {
    guitest::TestWindow w(At("C:\\"));
    EXPECT_EQ(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").Text(), "C:\\");
    guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").SetChecked(true);
    w.Destroy();
  }
  EXPECT_EQ(StoredValue(path, "SaveOption", "AfterClear"), "1");
  {
    guitest::TestWindow w(At("C:\\"));
    EXPECT_TRUE(guitest::Find<toolkit::CheckBox>(*w, "SaveAfterClearCB").Checked());
  }
  DeleteFileA(path.c_str());
}

// Save then load gives the state back, for states drawn from what the file
// can carry: folders with blanks, commas and quotation marks, 0 to 50 of
// them. The format's own losses (a trailing empty folder, a list stored
// between single quotation marks, blanks around a value) have tests above;
// the draw avoids them.
TEST(Settings, RandomStatesSurviveSaveAndLoad) {
  Fixture fx;
  auto w = Open(fx);
  MainWindow& f = **w;
  std::mt19937 rng(20240611);
  const std::string alphabet = "abcXYZ09 ,\"'\\:.-_";
  const std::string edge_free = "abcXYZ09\\:.-_";  // first and last character of a text value
  auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    State s;
    if (rng() % 8) {
      s.output_folder = pick(edge_free);
      for (std::size_t n = rng() % 20; n > 0; --n) s.output_folder += pick(alphabet);
      s.output_folder += pick(edge_free);
    }
    s.folders.resize(rng() % 51);
    for (auto& folder : s.folders)
      for (std::size_t n = 1 + rng() % 15; n > 0; --n) folder += pick(alphabet);
    const std::string stored = settings::ProtectQuotes(settings::WriteCommaText(s.folders));
    if (stored.size() >= 2 && stored.front() == '\'' && stored.back() == '\'') continue;
    s.selected = s.folders.empty() ? -1 : static_cast<int>(rng() % s.folders.size());
    s.draw_frame = rng() & 1;
    s.frame_within = rng() & 1;
    s.screen_only = rng() & 1;
    s.frame_color = rng() % 0x1000000;
    s.after_clear = rng() & 1;
    s.after_delete = rng() & 1;

    Apply(f, s);
    ASSERT_EQ(StateOf(f), s);
    f.SaveSettings();
    Apply(f, State{"junk", {"junk"}, 0, !s.draw_frame, !s.frame_within, !s.screen_only, 1234,
                   !s.after_clear, !s.after_delete});
    f.LoadSettings();
    ASSERT_EQ(StateOf(f), s) << "round " << round << ", stored list " << stored;
    ++checked;
  }
  EXPECT_GT(checked, 250);
}

// ------------------------------------------------------------ the mend

// Starts the hold_file helper on a path: it holds the file open without
// sharing until its standard input is closed.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write_, &sa, 0) || !CreatePipe(&out_read_, &out_write, &sa, 0)) return;
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    std::string command = "\"" + ToolPath() + "\" \"" + path + "\"";
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &si, &process_) != 0;
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started_) return;
    char buffer[64] = {};
    DWORD got = 0;
    ReadFile(out_read_, buffer, sizeof buffer - 1, &got, nullptr);
    held_ = std::string(buffer, got).rfind("held", 0) == 0;
  }
  ~Holder() {
    Release();
    if (out_read_) CloseHandle(out_read_);
  }
  bool Held() const { return held_; }
  // Closes its standard input and waits until it has let the file go.
  void Release() {
    if (in_write_) {
      CloseHandle(in_write_);
      in_write_ = nullptr;
    }
    if (started_) {
      WaitForSingleObject(process_.hProcess, 30000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
      started_ = false;
    }
  }
  // The helper beside the build's tests, as Wine's drive Z: shows it.
  static std::string ToolPath() {
    std::string path = "Z:" + std::string(PELLTRIM_HOLD_FILE_EXE);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

 private:
  HANDLE in_write_ = nullptr, out_read_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false, held_ = false;
};

// The reader answers a file it cannot open with every default; the save at
// exit must not then replace the user's settings with those defaults.
TEST(Settings, FileHeldOpenAtStartIsLeftAlone) {
  // Spaced and ordered as no save of ours would write it, so that any
  // rewrite shows.
  const std::string original =
      IniText({"; the user's own", "[Option]", "DrawFrame = 1", "FrameColor=$ff", "", "[Save]",
               "OutputFolder=D:\\Kept", "[CollFolList]", "List=A,B", "NowSelect=1"});
  Fixture fx(original);
  Holder holder(fx.Ini());
  ASSERT_TRUE(holder.Held()) << Holder::ToolPath();
  auto w = Open(fx);
  // The reader could not open it: the defaults.
  EXPECT_EQ(guitest::Find<toolkit::Edit>(**w, "OutputFolderEdit").Text(), fx.dir.Path());
  EXPECT_EQ(guitest::Find<toolkit::ComboBox>(**w, "CollectionCombo").ItemCount(), 0);
  EXPECT_FALSE(guitest::Find<toolkit::CheckBox>(**w, "SaveOnFrameCB").Checked());
  holder.Release();
  guitest::Find<toolkit::CheckBox>(**w, "SaveAfterDeleteCB").SetChecked(true);
  w->Destroy();
  EXPECT_EQ(ReadAll(fx.Ini()), original);
  EXPECT_TRUE(w->dialogs.Calls().empty());
}

// The same file, readable at start: loaded, and saved in our form.
TEST(Settings, SameFileReadableAtStartIsLoadedAndSaved) {
  const std::string original =
      IniText({"; the user's own", "[Option]", "DrawFrame = 1", "FrameColor=$ff", "", "[Save]",
               "OutputFolder=D:\\Kept", "[CollFolList]", "List=A,B", "NowSelect=1"});
  Fixture fx(original);
  auto w = Open(fx);
  EXPECT_EQ(StateOf(**w), (State{"D:\\Kept", {"A", "B"}, 1, true, false, false, 255u, false, false}));
  w->Destroy();
  EXPECT_NE(ReadAll(fx.Ini()), original);
  EXPECT_EQ(StoredValue(fx.Ini(), "Option", "FrameColor"), "255");
  EXPECT_EQ(StoredValue(fx.Ini(), "SaveOption", "AfterDelete"), "0");
}

}  // namespace
