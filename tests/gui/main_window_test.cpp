// The main window: its layout against the table, its state after start-up,
// focus, resizing, and the program's life cycle through the application's loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "deletion_recorder.h"
#include "gui_support.h"
#include "screen_shot.h"
#include "text/path_rules.h"
#include "toolkit/fonts.h"

namespace {

using toolkit::Control;
using toolkit::ControlKind;
using toolkit::ControlDesc;

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

LONG FontHeightOf(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf.lfHeight;
}

TEST(MainWindow, TitleSizeAndPlace) {
  guitest::TestWindow w;
  EXPECT_EQ(w->Caption(), "Pelltrim");
  EXPECT_EQ(guitest::App().Title(), "Pelltrim");
  HWND hwnd = w->Handle();
  RECT outer;
  GetWindowRect(hwnd, &outer);
  RECT client;
  GetClientRect(hwnd, &client);
  // The classic frame (as Wine draws it here): 708 by 558 outside.
  EXPECT_EQ(client.right, 700);
  EXPECT_EQ(client.bottom, 531);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  if (frame.right - frame.left == 8 && frame.bottom - frame.top == 27) {
    EXPECT_EQ(outer.right - outer.left, 708);
    EXPECT_EQ(outer.bottom - outer.top, 558);
  }
  // Centred on the desktop.
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_NEAR(outer.left, (cx - (outer.right - outer.left)) / 2, 1);
  EXPECT_NEAR(outer.top, (cy - (outer.bottom - outer.top)) / 2, 1);
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);  // sizeable, system menu, min and max boxes
  EXPECT_EQ(GetMenu(hwnd), nullptr);
}

// The control IDs, the creation order on each host and the tab order, as
// they have been since the window was first built: the table may be
// rearranged, these may not change.
TEST(MainWindow, IdsCreationOrderAndTabOrderStayAsTheyAre) {
  guitest::TestWindow w;
  struct Expected {
    const char* name;
    int id;
  };
  const Expected form_created[] = {
      {"Preview", 100},           {"PreviewFrame", 101},        {"SaveOneBtn", 103},
      {"SaveAllBtn", 104},        {"PreviewLabel", 105},        {"FileListLabel", 106},
      {"ListClearBtn", 108},      {"OutputFolderLabel", 110},   {"OutputFolderButton", 111},
      {"DropHintLine1Shadow", 112}, {"DropHintLine1", 113},     {"OneClearBtn", 115},
      {"AboutButton", 116},       {"OptionLabel", 117},         {"SavingLabel", 132},
      {"CollectLabel", 124},
      {"AddCollectListBtn", 126}, {"CollectBtn", 127},          {"DeleteCollectListBtn", 129},
      {"DropHintLine2Shadow", 130}, {"DropHintLine2", 131},     {"FileListBox", 102},
      {"ExitButton", 107},        {"OutputFolderEdit", 109},    {"SaveAfterClearCB", 114},
      {"OptionGroup", 118},       {"CollectionCombo", 125},     {"SaveAfterDeleteCB", 128},
      {"SavingGroup", 133}};
  const Expected group_created[] = {{"FrameColorBevel", 122}, {"FrameColorShape", 121}, {"SaveOnFrameCB", 119},
                                    {"FrameWithinCB", 120},   {"SaveOnScrOnlyCB", 123}};
  const Expected saving_created[] = {{"SaveBmpRB", 134}, {"SavePngRB", 135}, {"KeepDateCB", 136}};
  auto check = [&](const toolkit::ControlHost& host, const auto& expected) {
    ASSERT_EQ(host.Children().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const Control* c = host.Children()[i];
      EXPECT_EQ(c->Name(), expected[i].name) << i;
      if (c->Handle()) {
        EXPECT_EQ(GetDlgCtrlID(c->Handle()), expected[i].id) << expected[i].name;
      }
    }
  };
  check(*w, form_created);
  check(guitest::Find<toolkit::GroupBox>(*w, "OptionGroup"), group_created);
  check(guitest::Find<toolkit::GroupBox>(*w, "SavingGroup"), saving_created);
  for (const ControlDesc& row : MainWindow::Layout()) {
    const std::span<const Expected> all =
        !row.parent ? std::span<const Expected>(form_created)
        : row.parent(*w).Name() == "SavingGroup" ? std::span<const Expected>(saving_created)
                                                        : std::span<const Expected>(group_created);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](const Expected& e) { return e.name == std::string_view(row.name) && e.id == row.id; }))
        << row.name;
  }
  // Tab order: the order of the focusable windows among their siblings.
  auto tab_order = [&](HWND host) {
    std::vector<std::string> names;
    for (HWND child = GetWindow(host, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      for (const ControlDesc& row : MainWindow::Layout())
        if (toolkit::HasTabOrder(row.kind) && w->FindControl(row.name)->Handle() == child) names.push_back(row.name);
    return names;
  };
  EXPECT_EQ(tab_order(w->Handle()),
            (std::vector<std::string>{"FileListBox", "ExitButton", "OutputFolderEdit", "SaveAfterClearCB",
                                      "OptionGroup", "CollectionCombo", "SaveAfterDeleteCB", "SavingGroup"}));
  EXPECT_EQ(tab_order(guitest::Find<toolkit::GroupBox>(*w, "OptionGroup").Handle()),
            (std::vector<std::string>{"SaveOnFrameCB", "FrameWithinCB", "SaveOnScrOnlyCB"}));
  EXPECT_EQ(tab_order(guitest::Find<toolkit::GroupBox>(*w, "SavingGroup").Handle()),
            (std::vector<std::string>{"SaveBmpRB", "SavePngRB", "KeepDateCB"}));
}

// Every control against its row of the layout table: kind, host, place,
// caption, enabled state, tab order, font, colour; and the creation order.
TEST(MainWindow, EveryControlAsTheLayoutTableSays) {
  guitest::TestWindow w;
  std::map<std::string, std::vector<std::string>> created;  // host name -> children in table order
  for (const ControlDesc& desc : MainWindow::Layout()) {
    SCOPED_TRACE(desc.name);
    Control* c = w->FindControl(desc.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), desc.kind);
    const std::string host = desc.parent ? desc.parent(*w).Name() : "form";
    created[host].push_back(desc.name);
    HWND host_window = desc.parent ? desc.parent(*w).Handle() : w->Handle();
    EXPECT_EQ(c->Host()->HostWindow(), host_window);

    const RECT table{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
    const RECT actual = guitest::WindowRectInHost(*c);
    if (desc.kind == ControlKind::Label) {
      // Labels size themselves to their text, from their left edge (a
      // right-aligned one keeps its right edge).
      const SIZE text = static_cast<toolkit::Label*>(c)->TextExtent();
      EXPECT_EQ(actual.top, table.top);
      EXPECT_EQ(actual.bottom - actual.top, text.cy);
      EXPECT_EQ(actual.right - actual.left, text.cx);
      if (desc.alignment == toolkit::TextAlign::Right) {
        EXPECT_EQ(actual.right, table.right);
      } else {
        EXPECT_EQ(actual.left, table.left);
      }
    } else {
      EXPECT_EQ(Describe(actual), Describe(table));
    }

    // OutputFolderEdit shows what the settings gave it; its layout text is checked before that below.
    if (desc.kind != ControlKind::ListBox && desc.kind != ControlKind::ComboBox && desc.kind != ControlKind::Edit) {
      EXPECT_EQ(c->Caption(), desc.caption);
    }
    EXPECT_EQ(c->Enabled(), desc.enabled);
    if (HWND own = c->Handle()) {
      EXPECT_EQ(IsWindowEnabled(own) != FALSE, desc.enabled);
      EXPECT_TRUE(IsWindowVisible(own));
      // The dialog manager turns Enter and Escape into these ids.
      EXPECT_NE(GetDlgCtrlID(own), IDOK);
      EXPECT_NE(GetDlgCtrlID(own), IDCANCEL);
      EXPECT_EQ(GetDlgCtrlID(own), desc.id);
      // Of a run of radio buttons only the first is a stop of the Tab key.
      const bool tab_stop = (GetWindowLongA(own, GWL_STYLE) & WS_TABSTOP) != 0;
      EXPECT_EQ(tab_stop, toolkit::TakesFocus(desc.kind) && desc.id != 135);
      if (desc.kind == ControlKind::ListBox || desc.kind == ControlKind::ComboBox) {
        EXPECT_EQ(desc.item_height, 12);
        const int items = desc.kind == ControlKind::ListBox ? static_cast<toolkit::ListBox*>(c)->ItemHeight()
                                                            : static_cast<toolkit::ComboBox*>(c)->ItemHeight();
        EXPECT_EQ(items, 12);
      }
      if (desc.kind == ControlKind::ComboBox) {
        EXPECT_EQ(GetWindowLongA(own, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
      }
    } else {
      EXPECT_FALSE(toolkit::HasTabOrder(desc.kind));
    }
    const int height = desc.font_height > 0 ? desc.font_height : 12;
    // A caption its control would cut off steps down, in any face (the
    // toolkit's tests check that it then fits).
    const bool fitted = desc.kind == ControlKind::SpeedButton || desc.kind == ControlKind::Button ||
                        desc.kind == ControlKind::CheckBox || desc.kind == ControlKind::RadioButton;
    if (fitted) {
      EXPECT_LE(-FontHeightOf(c->FontHandle()), height);
      EXPECT_GE(-FontHeightOf(c->FontHandle()), toolkit::kSmallestCaptionHeight);
    } else {
      EXPECT_EQ(FontHeightOf(c->FontHandle()), -height);
    }
    if (desc.font_color != toolkit::kDefaultColor) {
      EXPECT_EQ(c->FontColor(), desc.font_color);
    }
  }
  // Creation order is painting order: each host holds its controls in table order.
  for (const auto& [host, names] : created) {
    const toolkit::ControlHost* h = host == "form" ? static_cast<toolkit::ControlHost*>(&*w)
                                                   : dynamic_cast<toolkit::GroupBox*>(w->FindControl(host));
    ASSERT_NE(h, nullptr);
    std::vector<std::string> actual;
    for (Control* c : h->Children()) actual.push_back(c->Name());
    EXPECT_EQ(actual, names) << host;
  }
}

TEST(MainWindow, TheLayoutHoldsTheStatedTexts) {
  // The table is the single source; a few rows checked against the texts
  // the window must show, byte for byte.
  std::map<std::string, std::string> captions;
  for (const ControlDesc& s : MainWindow::Layout()) captions[s.name] = s.caption;
  EXPECT_EQ(captions["DropHintLine1"],
            "'Please drag and drop \".PDB\" file which wants to carry out check/conversion preservation");
  EXPECT_EQ(captions["DropHintLine1Shadow"], captions["DropHintLine1"]);
  EXPECT_EQ(captions["DropHintLine2"], "of the picture on a window. It is added to a list.");
  EXPECT_EQ(captions["DropHintLine2Shadow"], captions["DropHintLine2"]);
  EXPECT_EQ(captions["SaveAfterDeleteCB"], "Delete 'PDB', when saving.");
  EXPECT_EQ(captions["DeleteCollectListBtn"], "[Delete display Folder...]");
  EXPECT_EQ(captions["OutputFolderEdit"], "Edit1");
}

TEST(MainWindow, BuiltFromTheLayoutBeforeTheCreateHandler) {
  toolkit::ScriptedDialogs dialogs;
  MainWindowSetup setup;
  setup.dialogs = &dialogs;
  MainWindow form(setup);  // constructed only: FormCreate has not run
  EXPECT_EQ(guitest::Find<toolkit::Edit>(form, "OutputFolderEdit").Text(), "Edit1");
  EXPECT_EQ(guitest::Find<toolkit::ListBox>(form, "FileListBox").ItemCount(), 0);
}

TEST(MainWindow, StateAfterStartUp) {
  guitest::TestWindow w;
  const auto& list = guitest::Find<toolkit::ListBox>(*w, "FileListBox");
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);
  for (const char* off : {"SaveOneBtn", "SaveAllBtn", "ListClearBtn", "OneClearBtn", "CollectBtn",
                          "DeleteCollectListBtn"}) {
    EXPECT_FALSE(w->FindControl(off)->Enabled()) << off;
    EXPECT_FALSE(IsWindowEnabled(w->FindControl(off)->Handle())) << off;
  }
  for (const char* on : {"AddCollectListBtn", "OutputFolderButton", "AboutButton", "ExitButton", "SaveAfterClearCB",
                         "SaveOnFrameCB", "FrameWithinCB", "SaveOnScrOnlyCB", "SaveAfterDeleteCB"}) {
    EXPECT_TRUE(w->FindControl(on)->Enabled()) << on;
  }
  EXPECT_TRUE(guitest::PreviewShows(*w).Empty());
  // The first control in tab order has the focus once the window is shown.
  EXPECT_TRUE(guitest::HasFocus(list));
  // The window takes dropped files.
  EXPECT_TRUE(GetWindowLongA(w->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// Without a folder from the setup the settings file lives beside the
// executable: the window reads and writes it there.
TEST(MainWindow, SettingsLiveInTheExecutablesFolder) {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::string ini = text::FolderOf(exe, text::SystemLeadByte()) + "\\Pelltrim.ini";
  DeleteFileA(ini.c_str());
  toolkit::ScriptedDialogs dialogs;
  MainWindowSetup setup;
  setup.dialogs = &dialogs;
  auto form = toolkit::CreateForm<MainWindow>(setup);
  guitest::Find<toolkit::Edit>(*form, "OutputFolderEdit").SetText("C:\\Saved here");
  form.reset();
  char value[64] = "";
  GetPrivateProfileStringA("Save", "OutputFolder", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "C:\\Saved here");
  DeleteFileA(ini.c_str());
}

// The platform family shows in what a dropped short path becomes: off the
// NT family the entry keeps its long form. The path an entry holds is the
// one its save-all deletes.
TEST(MainWindow, PlatformFamilyIsTheSystemsUnlessTheSetupSaysIt) {
  guitest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("Long Folder Name").c_str(), nullptr));
  guitest::WriteFile(dir.File("Long Folder Name\\Capture Number 1.pdb"), guitest::SmallPdb());
  char short_path[MAX_PATH] = "", long_path[MAX_PATH] = "";
  ASSERT_GT(GetShortPathNameA(dir.File("Long Folder Name\\Capture Number 1.pdb").c_str(), short_path, MAX_PATH), 0u);
  ASSERT_GT(GetLongPathNameA(short_path, long_path, MAX_PATH), 0u);
  ASSERT_STRNE(short_path, long_path);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  const bool system_nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  struct Case {
    const char* title;
    std::optional<bool> setup_nt;
    bool nt;
  };
  const Case cases[] = {{"left to the system", std::nullopt, system_nt},
                        {"the other family, as the setup says", !system_nt, !system_nt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    guitest::DeletionRecorder store;
    MainWindowSetup setup = store.Setup();
    setup.platform_is_nt = c.setup_nt;
    guitest::TestWindow w(setup);
    SendMessageA(w->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(guitest::MakeDropHandle({short_path})), 0);
    guitest::Pump();
    EXPECT_EQ(guitest::DeletedBySaveAll(*w, store), std::vector<std::string>{c.nt ? short_path : long_path});
  }
}

TEST(MainWindow, SpeedButtonClickLeavesTheFocusWhereItWas) {
  guitest::TestWindow w;
  guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit").SetFocus();
  guitest::Pump();
  ASSERT_TRUE(guitest::HasFocus(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit")));
  // A real click on a speed button whose click does nothing visible here
  // (the folder dialog is cancelled by the script).
  guitest::ClickControl(guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton"));
  EXPECT_TRUE(guitest::HasFocus(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit")));
  EXPECT_NE(GetFocus(), guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Handle());
  // Focus passed to it anyway goes straight back.
  SetFocus(guitest::Find<toolkit::SpeedButton>(*w, "OutputFolderButton").Handle());
  EXPECT_TRUE(guitest::HasFocus(guitest::Find<toolkit::Edit>(*w, "OutputFolderEdit")));
}

TEST(MainWindow, TabWalksTheFocusableControlsInOrder) {
  guitest::TestWindow w;
  guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetFocus();
  std::vector<std::string> order;
  for (int i = 0; i < 12; ++i) {
    HWND focus = GetFocus();
    for (const ControlDesc& row : MainWindow::Layout())
      if (w->FindControl(row.name)->Handle() == focus) order.push_back(row.name);
    PostMessageA(focus, WM_KEYDOWN, VK_TAB, 0);
    PostMessageA(focus, WM_KEYUP, VK_TAB, 0);
    guitest::Pump();
  }
  const std::vector<std::string> expected{"FileListBox",      "ExitButton",      "OutputFolderEdit",
                                          "SaveAfterClearCB", "SaveOnFrameCB",   "FrameWithinCB",
                                          "SaveOnScrOnlyCB",  "CollectionCombo", "SaveAfterDeleteCB",
                                          "SaveBmpRB",        "KeepDateCB",      "FileListBox"};
  EXPECT_EQ(order, expected);
}

TEST(MainWindow, EnterAndEscapeHaveNoWindowWideEffect) {
  guitest::TestWindow w;
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    guitest::Find<toolkit::ListBox>(*w, "FileListBox").SetFocus();
    PostMessageA(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Handle(), WM_KEYDOWN, key, 0);
    PostMessageA(guitest::Find<toolkit::ListBox>(*w, "FileListBox").Handle(), WM_KEYUP, key, 0);
    guitest::Pump();
    EXPECT_TRUE(w->Visible());
  }
  EXPECT_TRUE(w.dialogs.Calls().empty());
}

// The client area as drawn on the window's own surface.
guitest::Shot CaptureClient(HWND hwnd) {
  guitest::Shot shot;
  EXPECT_TRUE(guitest::Capture(hwnd, shot, guitest::From::Window));
  return shot;
}

// What a resize must keep: every control's rectangle, the caption, and every
// pixel of the layout that is still in view (the controls drawn on the
// window and the preview among them); what a larger window adds is plain
// button face. The window must really change size for any of this to mean
// something, so its client size is checked at every step.
TEST(MainWindow, ResizingKeepsEveryControlAndPixelInPlace) {
  guitest::TestWindow w;
  guitest::TempDir dir;
  guitest::WriteFile(dir.File("a.pdb"), guitest::SmallPdb(160, 120));
  w->AddFileEntry(dir.File("a.pdb"));
  ASSERT_TRUE(w->LoadPreview(dir.File("a.pdb")));
  HWND hwnd = w->Handle();
  // At the screen's corner, so that the larger window stays on the screen,
  // and the pointer off every control, so that nothing lights up under it.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  guitest::Pump();

  RECT outer_before;
  GetWindowRect(hwnd, &outer_before);
  const guitest::Shot before = CaptureClient(hwnd);
  ASSERT_EQ(before.width, 700);
  ASSERT_EQ(before.height, 531);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The preview is on screen, so that its place is checked with the rest.
  const RECT preview = guitest::Find<toolkit::Image>(*w, "Preview").BoundsRect();
  int preview_drawn = 0;
  for (int y = preview.top; y < preview.bottom; ++y) {
    for (int x = preview.left; x < preview.right; ++x) preview_drawn += before.At(x, y) != face;
  }
  ASSERT_GT(preview_drawn, 0);
  // Controls with windows of their own are in the capture too: the list
  // box's empty lower half shows the window colour.
  const RECT list = guitest::WindowRectInHost(guitest::Find<toolkit::ListBox>(*w, "FileListBox"));
  ASSERT_EQ(before.At((list.left + list.right) / 2, list.bottom - 4), GetSysColor(COLOR_WINDOW));
  std::map<std::string, std::string> rects;
  for (const ControlDesc& row : MainWindow::Layout())
    rects[row.name] = Describe(guitest::WindowRectInHost(*w->FindControl(row.name)));

  const int outer_w = outer_before.right - outer_before.left, outer_h = outer_before.bottom - outer_before.top;
  enum class Size { Larger, Smaller, Same };
  struct Step {
    const char* name;
    std::function<void()> act;
    Size size;
  };
  const Step steps[] = {
      {"larger", [&] { SetWindowPos(hwnd, nullptr, 0, 0, 1000, 800, SWP_NOMOVE | SWP_NOZORDER); }, Size::Larger},
      {"smaller", [&] { SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER); }, Size::Smaller},
      {"as before", [&] { SetWindowPos(hwnd, nullptr, 0, 0, outer_w, outer_h, SWP_NOMOVE | SWP_NOZORDER); },
       Size::Same},
      {"maximised", [&] { ShowWindow(hwnd, SW_MAXIMIZE); }, Size::Larger},
      {"restored", [&] { ShowWindow(hwnd, SW_RESTORE); }, Size::Same},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    guitest::Pump();
    RECT client;
    GetClientRect(hwnd, &client);
    switch (step.size) {
      case Size::Larger: ASSERT_TRUE(client.right > 700 && client.bottom > 531) << Describe(client); break;
      case Size::Smaller:
        ASSERT_TRUE(client.right < 700 && client.bottom < 531 && client.right > 0 && client.bottom > 0)
            << Describe(client);
        break;
      case Size::Same: ASSERT_TRUE(client.right == 700 && client.bottom == 531) << Describe(client); break;
    }
    EXPECT_EQ(w->Caption(), "Pelltrim");
    for (const ControlDesc& row : MainWindow::Layout()) {
      EXPECT_EQ(Describe(guitest::WindowRectInHost(*w->FindControl(row.name))), rects[row.name]) << row.name;
    }
    const guitest::Shot now = CaptureClient(hwnd);
    int moved = 0, not_plain = 0;
    for (int y = 0; y < now.height; ++y) {
      for (int x = 0; x < now.width; ++x) {
        if (x < before.width && y < before.height) {
          moved += now.At(x, y) != before.At(x, y);
        } else {
          not_plain += now.At(x, y) != face;
        }
      }
    }
    EXPECT_EQ(moved, 0) << "pixels of the layout that changed";
    EXPECT_EQ(not_plain, 0) << "pixels of the added area that are not button face";
  }
  RECT outer_after;
  GetWindowRect(hwnd, &outer_after);
  EXPECT_EQ(Describe(outer_after), Describe(outer_before));
}

// The main window with something run right after its destroy handler.
class ObservedWindow : public MainWindow {
 public:
  ObservedWindow(const MainWindowSetup& setup, std::function<void(MainWindow&)> after_destroy)
      : MainWindow(setup), after_destroy_(std::move(after_destroy)) {}

 protected:
  void FormDestroy() override {
    MainWindow::FormDestroy();
    after_destroy_(*this);
  }

 private:
  std::function<void(MainWindow&)> after_destroy_;
};

// The three ways out end the application's loop the same way, and the
// destroy handler runs once, after the loop, while the controls exist.
TEST(MainWindow, ExitCloseBoxAndSystemMenuEndTheProgramOnce) {
  struct Way {
    const char* name;
    void (*post)(MainWindow&);
  };
  const Way ways[] = {
      {"Exit", [](MainWindow& f) { PostMessageA(guitest::Find<toolkit::Button>(f, "ExitButton").Handle(), BM_CLICK, 0, 0); }},
      {"close box", [](MainWindow& f) { PostMessageA(f.Handle(), WM_CLOSE, 0, 0); }},
      {"system menu", [](MainWindow& f) { PostMessageA(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    guitest::TempDir home;
    toolkit::ScriptedDialogs dialogs;
    guitest::App().SetDialogs(&dialogs);
    MainWindowSetup setup;
    setup.program_dir = home.Path();
    setup.dialogs = &dialogs;
    int destroyed = 0;
    bool controls_alive = false;
    ObservedWindow& form = guitest::App().CreateForm<ObservedWindow>(setup, [&](MainWindow& f) {
      ++destroyed;
      controls_alive = IsWindow(guitest::Find<toolkit::ListBox>(f, "FileListBox").Handle()) != FALSE;
    });
    way.post(form);
    guitest::App().Run();  // returns once the main window has closed
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(controls_alive);
    EXPECT_EQ(guitest::App().MainForm(), nullptr);
    EXPECT_TRUE(dialogs.ErrorBoxes().empty());
    guitest::App().SetDialogs(nullptr);
  }
}

}  // namespace
