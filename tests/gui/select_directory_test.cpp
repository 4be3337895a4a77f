// The folder dialog itself (not the scripted one): driven through its real
// controls from inside its modal loop, with keys posted as the keyboard
// posts them, and the question box answered by its own buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "sys/file_io.h"
#include "text/path_rules.h"
#include "toolkit/dialogs.h"
#include "toolkit/folder_tree.h"
#include "toolkit/platform.h"
#include "toolkit/select_directory_dialog.h"
#include "toolkit/win32_dialogs.h"

namespace {

using toolkit::kDriveListId;
using toolkit::kFolderListId;
using toolkit::kFolderNameId;

std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

struct Found {
  HWND dialog = nullptr;  // the folder dialog
  HWND box = nullptr;     // a message box over it
};

BOOL CALLBACK Look(HWND hwnd, LPARAM lp) {
  // Not asked to be visible: a modal dialog shows itself once its loop
  // first finds no message, which may be after the first step.
  auto* found = reinterpret_cast<Found*>(lp);
  if (TextOf(hwnd) == toolkit::kSelectDirectoryTitle && GetDlgItem(hwnd, kFolderListId)) found->dialog = hwnd;
  return TRUE;
}

BOOL CALLBACK LookForBox(HWND hwnd, LPARAM lp) {
  auto* found = reinterpret_cast<Found*>(lp);
  if (found->dialog && GetWindow(hwnd, GW_OWNER) == found->dialog) found->box = hwnd;
  return TRUE;
}

Found Windows() {
  Found found;
  EnumThreadWindows(GetCurrentThreadId(), Look, reinterpret_cast<LPARAM>(&found));
  EnumThreadWindows(GetCurrentThreadId(), LookForBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND Dialog() { return Windows().dialog; }
HWND Item(int id) { return GetDlgItem(Dialog(), id); }
std::string Field() { return TextOf(Item(kFolderNameId)); }

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  HWND list = Item(kFolderListId);
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[1024] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

std::string SelectedRow() {
  const std::vector<std::string> rows = Rows();
  const LRESULT at = SendMessageA(Item(kFolderListId), LB_GETCURSEL, 0, 0);
  return at >= 0 && static_cast<std::size_t>(at) < rows.size() ? rows[static_cast<std::size_t>(at)] : "(none)";
}

int RowOf(const std::string& name) {
  const std::vector<std::string> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << "no row " << name;
  return -1;
}

// What a click (notify LBN_SELCHANGE) or a double click on a row sends.
void PickRow(const std::string& name, WORD code = LBN_SELCHANGE) {
  HWND list = Item(kFolderListId);
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(RowOf(name)), 0);
  SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(kFolderListId, code), reinterpret_cast<LPARAM>(list));
}

// A key pressed in a control, as the keyboard posts it to the focus.
void Press(HWND control, WPARAM key) {
  SetFocus(control);
  PostMessageA(control, WM_KEYDOWN, key, 1);
  PostMessageA(control, WM_KEYUP, key, 0xC0000001);
}

void Type(const std::string& text) {
  SetWindowTextA(Item(kFolderNameId), text.c_str());
  SetFocus(Item(kFolderNameId));
}

void Answer(int button) {
  HWND box = Windows().box;
  ASSERT_NE(box, nullptr) << "no question box";
  PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
}

// The last step of every script: whatever a failed step left open goes.
void CloseWhatIsLeft() {
  const Found found = Windows();
  if (found.box) PostMessageA(found.box, WM_COMMAND, IDCANCEL, 0);
  if (found.dialog) {
    ADD_FAILURE() << "the dialog was still open";
    PostMessageA(found.dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

std::optional<std::string> RunDialog(const std::string& preset, std::vector<std::function<void()>> steps) {
  toolkit::Win32Dialogs dialogs;
  std::optional<std::string> chosen;
  steps.push_back(CloseWhatIsLeft);
  guitest::WhileModal([&] { chosen = dialogs.SelectFolder(nullptr, preset); }, std::move(steps));
  return chosen;
}

// dir\a\b with b\X1 and b\x2, a hidden b\h and a file b\f.
class FolderDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"a", "a\\b", "a\\b\\x2", "a\\b\\X1", "a\\b\\h"})
      ASSERT_TRUE(CreateDirectoryA(dir.File(sub).c_str(), nullptr)) << sub;
    SetFileAttributesA(dir.File("a\\b\\h").c_str(), FILE_ATTRIBUTE_HIDDEN);
    guitest::WriteFile(dir.File("a\\b\\f"), {1});
  }
  guitest::TempDir dir;
};

TEST_F(FolderDialog, OpensAtTheStartFolderWithItsWayDownAndSubFolders) {
  const std::string b = dir.File("a\\b");
  const auto chosen = RunDialog(b, {[&] {
                                      ASSERT_NE(Dialog(), nullptr);
                                      EXPECT_EQ(Field(), b);
                                      const std::vector<std::string> rows = Rows();
                                      ASSERT_GE(rows.size(), 5u);
                                      EXPECT_EQ(rows.front(), b.substr(0, 3));  // the drive's root
                                      EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
                                                (std::vector<std::string>{"a", "b", "X1", "x2"}));
                                      EXPECT_EQ(SelectedRow(), "b");
                                      const HWND drives = Item(kDriveListId);
                                      char drive[16] = "";
                                      SendMessageA(drives, CB_GETLBTEXT, SendMessageA(drives, CB_GETCURSEL, 0, 0),
                                                   reinterpret_cast<LPARAM>(drive));
                                      EXPECT_TRUE(text::EqualsFolded(drive, b.substr(0, 2))) << drive;
                                      EXPECT_EQ(GetFocus(), Item(kFolderNameId));
                                    },
                                    [] { Press(Item(kFolderNameId), VK_ESCAPE); }});
  EXPECT_EQ(chosen, std::nullopt);
}

// A start folder that does not exist opens its nearest parent; the field keeps it.
TEST_F(FolderDialog, AStartFolderThatDoesNotExistOpensItsNearestParent) {
  const std::string missing = dir.File("a\\gone\\deeper");
  const auto chosen = RunDialog(missing, {[&] {
                                            EXPECT_EQ(Field(), missing);
                                            EXPECT_EQ(SelectedRow(), "a");
                                          },
                                          [] { PostMessageA(Item(IDCANCEL), BM_CLICK, 0, 0); }});
  EXPECT_EQ(chosen, std::nullopt);
}

// Tab walks name, folders, drives, OK, Cancel; the only IDs 1 and 2 are OK and Cancel.
TEST_F(FolderDialog, TabOrderAndControlIds) {
  RunDialog(dir.Path(), {[] {
                           const HWND d = Dialog();
                           std::vector<HWND> order{Item(kFolderNameId)};
                           for (int i = 0; i < 5; ++i) order.push_back(GetNextDlgTabItem(d, order.back(), FALSE));
                           EXPECT_EQ(order, (std::vector<HWND>{Item(kFolderNameId), Item(kFolderListId),
                                                                Item(kDriveListId), Item(IDOK), Item(IDCANCEL),
                                                                Item(kFolderNameId)}));
                           EXPECT_EQ(TextOf(Item(IDOK)), "OK");
                           EXPECT_EQ(TextOf(Item(IDCANCEL)), "Cancel");
                           EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
                           for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                             const int id = GetDlgCtrlID(c);
                             if (id == IDOK || id == IDCANCEL) {
                               char cls[16] = "";
                               GetClassNameA(c, cls, sizeof cls);
                               EXPECT_STREQ(cls, "Button");
                             }
                           }
                         },
                         [] { Press(Item(kFolderListId), VK_ESCAPE); }});
}

// A click selects (the field follows), a double click or Enter in the list opens.
TEST_F(FolderDialog, FoldersArePickedInTheList) {
  const std::string a = dir.File("a");
  const auto chosen = RunDialog(a, {[&] {
                                      PickRow("b");
                                      EXPECT_EQ(Field(), a + "\\b");
                                      EXPECT_EQ(Rows().back(), "b");  // not opened yet
                                      PickRow("b", LBN_DBLCLK);
                                      EXPECT_EQ(Rows().back(), "x2");
                                      EXPECT_EQ(SelectedRow(), "b");
                                      PickRow("X1");
                                      Press(Item(kFolderListId), VK_RETURN);
                                    },
                                    [&] {
                                      ASSERT_NE(Dialog(), nullptr) << "Enter on another folder opens it";
                                      EXPECT_EQ(Field(), a + "\\b\\X1");
                                      EXPECT_EQ(Rows().back(), "X1");
                                      Press(Item(kFolderListId), VK_RETURN);
                                    }});
  EXPECT_EQ(chosen, a + "\\b\\X1");
}

TEST_F(FolderDialog, ADriveOpensItsRoot) {
  const auto chosen = RunDialog(dir.File("a\\b"), {[&] {
                                                     const HWND drives = Item(kDriveListId);
                                                     const LRESULT at = SendMessageA(drives, CB_GETCURSEL, 0, 0);
                                                     ASSERT_GE(at, 0);
                                                     SendMessageA(Dialog(), WM_COMMAND,
                                                                  MAKEWPARAM(kDriveListId, CBN_SELCHANGE),
                                                                  reinterpret_cast<LPARAM>(drives));
                                                     const std::string root = dir.Path().substr(0, 3);
                                                     EXPECT_EQ(Field(), root);
                                                     EXPECT_EQ(Rows().front(), root);
                                                     EXPECT_EQ(SelectedRow(), root);
                                                     Press(Item(kFolderNameId), VK_RETURN);
                                                   }});
  EXPECT_EQ(chosen, dir.Path().substr(0, 3));
}

// Typed names: an existing folder (a full path, or one below the open
// folder) is the answer at once; a new one after Yes, No keeps the dialog
// open; a file's name is refused. Nothing is created by the dialog.
TEST_F(FolderDialog, TypedNamesAreConfirmed) {
  EXPECT_EQ(RunDialog(dir.Path(), {[&] { Type(dir.File("a\\b\\X1")); }, [] { Press(Item(kFolderNameId), VK_RETURN); }}),
            dir.File("a\\b\\X1"));
  EXPECT_EQ(RunDialog(dir.File("a"), {[] { Type("b\\x2"); }, [] { Press(Item(kFolderNameId), VK_RETURN); }}),
            dir.File("a\\b\\x2"));

  const std::string fresh = dir.File("new\\deeper");
  const auto created = RunDialog(dir.Path(), {[&] { Type(fresh); },
                                              [] { Press(Item(kFolderNameId), VK_RETURN); },
                                              [] { Answer(IDNO); },
                                              [&] {
                                                ASSERT_NE(Dialog(), nullptr) << "No closed the dialog";
                                                EXPECT_EQ(Field(), fresh);
                                                EXPECT_EQ(GetFocus(), Item(kFolderNameId));
                                                PostMessageA(Item(IDOK), BM_CLICK, 0, 0);
                                              },
                                              [] { Answer(IDYES); }});
  EXPECT_EQ(created, fresh);
  EXPECT_FALSE(sys::IsFolder(dir.File("new")));

  const auto file = RunDialog(dir.Path(), {[&] { Type(dir.File("a\\b\\f")); },
                                           [] { Press(Item(kFolderNameId), VK_RETURN); },
                                           [] { Answer(IDOK); },
                                           [] {
                                             ASSERT_NE(Dialog(), nullptr);
                                             Press(Item(kFolderNameId), VK_ESCAPE);
                                           }});
  EXPECT_EQ(file, std::nullopt);
}

// Through SelectDirectory: Yes creates the folder with its parents; Cancel
// after typing a new name creates nothing.
TEST_F(FolderDialog, SelectDirectoryCreatesAfterYesAndNothingAfterCancel) {
  toolkit::Win32Dialogs dialogs;
  const std::string fresh = dir.File("one\\two\\three");
  std::optional<std::string> chosen;
  guitest::WhileModal([&] { chosen = toolkit::SelectDirectory(dialogs, nullptr, dir.Path()); },
                      {[&] { Type(fresh); }, [] { Press(Item(kFolderNameId), VK_RETURN); }, [] { Answer(IDYES); },
                       CloseWhatIsLeft});
  EXPECT_EQ(chosen, fresh);
  EXPECT_TRUE(sys::IsFolder(fresh));

  const std::string other = dir.File("other");
  guitest::WhileModal([&] { chosen = toolkit::SelectDirectory(dialogs, nullptr, dir.Path()); },
                      {[&] { Type(other); }, [] { PostMessageA(Item(IDCANCEL), BM_CLICK, 0, 0); }, CloseWhatIsLeft});
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_FALSE(sys::IsFolder(other));
}

// The main window with the real dialogs: "[Add Folder...]" opens at the
// output folder (no collection folder selected) and Cancel changes nothing.
TEST_F(FolderDialog, TheWindowOpensItAtTheStartFolderAndCancelChangesNothing) {
  toolkit::Win32Dialogs real;
  MainWindowSetup setup;
  setup.dialogs = &real;
  guitest::TestWindow w(setup);
  const std::string out = dir.File("a\\b");
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetText(out);
  auto& combo = guitest::Find<toolkit::ComboBox>(*w, "CollectionCombo");
  const auto before = combo.Items();
  guitest::WhileModal([&] { guitest::Find<toolkit::SpeedButton>(*w, "AddCollectListBtn").Click(); },
                      {[&] {
                         EXPECT_EQ(Field(), out);
                         EXPECT_EQ(SelectedRow(), "b");
                         EXPECT_FALSE(IsWindowEnabled(w->Handle()));
                         Type(dir.File("never"));
                       },
                       [] { Press(Item(kFolderNameId), VK_ESCAPE); }, CloseWhatIsLeft});
  EXPECT_EQ(combo.Items(), before);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_FALSE(sys::IsFolder(dir.File("never")));
  EXPECT_TRUE(IsWindowEnabled(w->Handle()));
}

// The way down is split by the code page's rules: in Shift-JIS the
// character 0x95 0x5C ends in a backslash byte that is no separator (the
// folders need not exist: the way down is text alone).
TEST(FolderTreeText, ADoubleByteCharacterEndingIn5CIsNoSeparator) {
  text::SetSystemLeadByte(text::ShiftJisLeadByte);
  const std::string kanji = "\x95\x5C";
  const toolkit::FolderTree tree = toolkit::ListFolderTree("Q:\\" + kanji + "\\" + kanji + "\\sub\\");
  text::SetSystemLeadByte(toolkit::SystemLeadByte);
  std::vector<std::string> names, paths;
  for (const toolkit::FolderRow& row : tree.rows) {
    names.push_back(row.name);
    paths.push_back(row.path);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Q:\\", kanji, kanji, "sub"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"Q:\\", "Q:\\" + kanji, "Q:\\" + kanji + "\\" + kanji,
                                             "Q:\\" + kanji + "\\" + kanji + "\\sub"}));
  EXPECT_EQ(tree.open, 3u);
  EXPECT_EQ(toolkit::WithoutTrailingBackslash("Q:\\"), "Q:\\");
  text::SetSystemLeadByte(text::ShiftJisLeadByte);
  EXPECT_EQ(toolkit::WithoutTrailingBackslash("Q:\\" + kanji), "Q:\\" + kanji);
  text::SetSystemLeadByte(toolkit::SystemLeadByte);
}

}  // namespace
