// The toolkit: the application object's net for exceptions (an exception
// that escapes a handler, the create handler or the destroy handler is shown
// in the standard error box and the program goes on), the speed button, the
// item lists, and the caption fonts where a Western face stands in for the
// Japanese one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "screen_shot.h"
#include "sys/folders.h"
#include "toolkit/exception.h"
#include "toolkit/fonts.h"
#include "toolkit/win_handles.h"

namespace {

// A sizeable test form of that caption and client area (the form keeps a copy).
toolkit::FormDesc TestForm(const char* caption, int width, int height) {
  toolkit::FormDesc s;
  s.caption = caption;
  s.client_width = width;
  s.client_height = height;
  return s;
}

class ThrowingForm : public toolkit::Form {
 public:
  explicit ThrowingForm(bool throw_on_create = false, bool throw_on_destroy = false)
      : toolkit::Form(TestForm("Throwing", 200, 100)), throw_on_create_(throw_on_create), throw_on_destroy_(throw_on_destroy) {
    Build(Layout());
  }

  toolkit::SpeedButton Boom{this};
  toolkit::Button Quit{this};
  toolkit::Label Sign{this};
  int quit_clicks = 0;
  int sign_clicks = 0;
  bool created = false;

  void BoomClick(toolkit::Object*) { throw toolkit::Exception("Boom went off"); }
  void QuitClick(toolkit::Object*) {
    ++quit_clicks;
    Close();
  }
  void SignClick(toolkit::Object*) {
    ++sign_clicks;
    throw std::runtime_error("A drawn control threw");
  }

 protected:
  void FormCreate() override {
    created = true;
    if (throw_on_create_) throw toolkit::Exception("Create failed");
  }
  void FormDestroy() override {
    if (throw_on_destroy_) throw toolkit::Exception("Destroy failed");
  }

 private:
  static std::span<const toolkit::ControlDesc> Layout() {
    static const std::vector<toolkit::ControlDesc> rows = [] {
      toolkit::ControlDesc boom = TOOLKIT_ROW(ThrowingForm, Boom);
      boom.id = 100;
      boom.left = 10;
      boom.top = 10;
      boom.width = 60;
      boom.height = 22;
      boom.caption = "Boom";
      boom.on_click = toolkit::OnNotify(&ThrowingForm::BoomClick);
      toolkit::ControlDesc quit = TOOLKIT_ROW(ThrowingForm, Quit);
      quit.top = boom.top;
      quit.width = boom.width;
      quit.height = boom.height;
      quit.left = 100;
      quit.caption = "Quit";
      quit.id = 101;
      quit.on_click = toolkit::OnNotify(&ThrowingForm::QuitClick);
      toolkit::ControlDesc sign = TOOLKIT_ROW(ThrowingForm, Sign);
      sign.id = 102;
      sign.left = boom.left;
      sign.width = boom.width;
      sign.height = boom.height;
      sign.top = 50;
      sign.caption = "Sign";
      sign.on_click = toolkit::OnNotify(&ThrowingForm::SignClick);
      return std::vector<toolkit::ControlDesc>{boom, quit, sign};
    }();
    return rows;
  }
  bool throw_on_create_;
  bool throw_on_destroy_;
};

class ExceptionNet : public ::testing::Test {
 protected:
  void SetUp() override { guitest::App().SetDialogs(&dialogs); }
  void TearDown() override { guitest::App().SetDialogs(nullptr); }
  toolkit::ScriptedDialogs dialogs;
};

TEST_F(ExceptionNet, HandlerExceptionShowsTheErrorBoxAndTheLoopGoesOn) {
  ThrowingForm& form = guitest::App().CreateForm<ThrowingForm>();
  // Queued before the loop starts: the loop handles them in order.
  PostMessageA(form.Boom.Handle(), BM_CLICK, 0, 0);
  PostMessageA(form.Boom.Handle(), BM_CLICK, 0, 0);
  PostMessageA(form.Quit.Handle(), BM_CLICK, 0, 0);
  guitest::App().Run();
  const auto errors = dialogs.ErrorBoxes();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].text, "Boom went off");
  EXPECT_EQ(errors[0].caption, "Pelltrim");  // the application's title
  EXPECT_EQ(errors[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  EXPECT_EQ(guitest::App().MainForm(), nullptr);  // the Quit click after the errors was handled
}

TEST_F(ExceptionNet, RealMouseClickOnADrawnControlThatThrows) {
  auto form = toolkit::CreateForm<ThrowingForm>();
  form->Show();
  guitest::Pump();
  guitest::ClickControl(form->Sign);
  guitest::ClickControl(form->Sign);
  EXPECT_EQ(form->sign_clicks, 2);
  ASSERT_EQ(dialogs.ErrorBoxes().size(), 2u);
  EXPECT_EQ(dialogs.ErrorBoxes()[0].text, "A drawn control threw");
  form.reset();
}

TEST_F(ExceptionNet, CreateHandlerExceptionIsShownAndCreationGoesOn) {
  auto form = toolkit::CreateForm<ThrowingForm>(true, false);
  EXPECT_TRUE(form->created);
  ASSERT_EQ(dialogs.ErrorBoxes().size(), 1u);
  EXPECT_EQ(dialogs.ErrorBoxes()[0].text, "Create failed");
  // The window works.
  form->Show();
  guitest::Pump();
  form->Quit.Click();
  EXPECT_EQ(form->quit_clicks, 1);
  form.reset();
}

TEST_F(ExceptionNet, DestroyHandlerExceptionIsShownAndDestructionGoesOn) {
  auto form = toolkit::CreateForm<ThrowingForm>(false, true);
  form->Show();
  guitest::Pump();
  HWND hwnd = form->Handle();
  form.reset();
  ASSERT_EQ(dialogs.ErrorBoxes().size(), 1u);
  EXPECT_EQ(dialogs.ErrorBoxes()[0].text, "Destroy failed");
  EXPECT_FALSE(IsWindow(hwnd));
}

// A speed button clicks when the button goes down and up on it, like a
// button; released elsewhere, or disabled, it does nothing.
TEST_F(ExceptionNet, SpeedButtonClicksOnlyOnAPressAndReleaseOverIt) {
  auto form = toolkit::CreateForm<ThrowingForm>();
  form->Show();
  guitest::Pump();
  HWND boom = form->Boom.Handle();
  auto clicks = [&] { return dialogs.ErrorBoxes().size(); };  // each click of Boom throws once
  PostMessageA(boom, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageA(boom, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  PostMessageA(boom, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  guitest::Pump();
  EXPECT_EQ(clicks(), 0u);
  guitest::ClickAt(boom, 5, 5);
  EXPECT_EQ(clicks(), 1u);
  guitest::ClickAt(boom, 5, 5, WM_RBUTTONDOWN, WM_RBUTTONUP);
  EXPECT_EQ(clicks(), 1u);
  form->Boom.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(boom));
  form->Boom.Click();
  guitest::ClickAt(boom, 5, 5);
  EXPECT_EQ(clicks(), 1u);
  form->Boom.SetEnabled(true);
  form->Boom.Click();
  EXPECT_EQ(clicks(), 2u);
  form.reset();
}

// A table must give each member control one row: one that leaves a member
// out, or names one twice, is refused when the form is built (a row for a
// member that does not exist, or is no control, does not compile).
class MisboundForm : public toolkit::Form {
 public:
  explicit MisboundForm(bool twice) : toolkit::Form(TestForm("Misbound", 100, 50)) {
    toolkit::ControlDesc a = TOOLKIT_ROW(MisboundForm, A);
    a.id = 100;
    a.width = 50;
    a.height = 12;
    rows_.push_back(a);
    if (twice) {
      a.id = 101;
      rows_.push_back(a);
    }
    Build(rows_);
  }

 private:
  std::vector<toolkit::ControlDesc> rows_;
  toolkit::Label A{this};
  toolkit::Label B{this};
};

TEST(Layout, ATableThatMissesOrRepeatsAMemberIsRefused) {
  EXPECT_THROW(MisboundForm{false}, toolkit::Exception);
  EXPECT_THROW(MisboundForm{true}, toolkit::Exception);
}

// ---- the item lists ----

class ListsForm : public toolkit::Form {
 public:
  ListsForm() : toolkit::Form(TestForm("Lists", 300, 200)) { Build(Layout()); }

  toolkit::ListBox Files{this};
  toolkit::ComboBox Folders{this};
  int clicks = 0;
  void ListClick(toolkit::Object*) { ++clicks; }

 private:
  static std::span<const toolkit::ControlDesc> Layout() {
    static const std::vector<toolkit::ControlDesc> rows = [] {
      toolkit::ControlDesc files = TOOLKIT_ROW(ListsForm, Files);
      files.left = 10;
      files.top = 10;
      files.width = 120;
      files.height = 100;
      files.id = 100;
      files.item_height = 12;
      files.on_click = toolkit::OnNotify(&ListsForm::ListClick);
      toolkit::ControlDesc folders = TOOLKIT_ROW(ListsForm, Folders);
      folders.top = files.top;
      folders.width = files.width;
      folders.item_height = files.item_height;
      folders.on_click = files.on_click;
      folders.left = 150;
      folders.height = 20;
      folders.id = 101;
      return std::vector<toolkit::ControlDesc>{files, folders};
    }();
    return rows;
  }
};

// Both lists are the system's string controls and answer the same
// operations alike: order kept (unsorted), duplicates kept, -1 for no
// selection, an empty text for an index that is not there, and the click
// event for a selection the user makes (not for one the program makes).
TEST(ItemLists, TheListBoxAndTheDropDownListAnswerAlike) {
  auto form = toolkit::CreateForm<ListsForm>();
  form->Show();
  guitest::Pump();
  char cls[32] = "";
  GetClassNameA(form->Files.Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "ListBox");
  GetClassNameA(form->Folders.Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "ComboBox");
  for (toolkit::ItemList* list : {static_cast<toolkit::ItemList*>(&form->Files),
                                  static_cast<toolkit::ItemList*>(&form->Folders)}) {
    SCOPED_TRACE(list->Name());
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->AddItem("b:\\second"), 0);
    EXPECT_EQ(list->AddItem("a:\\first"), 1);
    EXPECT_EQ(list->AddItem("b:\\second"), 2);
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"b:\\second", "a:\\first", "b:\\second"}));
    EXPECT_EQ(list->Item(3), "");
    EXPECT_EQ(list->Item(-1), "");
    list->SetItemIndex(1);
    EXPECT_EQ(list->ItemIndex(), 1);
    list->DeleteItem(0);
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"a:\\first", "b:\\second"}));
    EXPECT_EQ(list->ItemHeight(), 12);
    list->ClearItems();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
  }
  EXPECT_EQ(form->clicks, 0);
  form->Files.AddItem("one");
  form->Files.AddItem("two");
  guitest::ClickAt(form->Files.Handle(), 20, 12 + 6);  // the second entry
  EXPECT_EQ(form->Files.ItemIndex(), 1);
  EXPECT_EQ(form->clicks, 1);
  form->Folders.AddItem("one");
  form->Folders.AddItem("two");
  form->Folders.SetFocus();
  SendMessageA(form->Folders.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  guitest::Pump();
  EXPECT_EQ(form->Folders.ItemIndex(), 0);
  EXPECT_EQ(form->clicks, 2);
  form.reset();
}

// ---- caption fonts ----

// The font the main window's list box really uses.
HFONT WindowFont(MainWindow& w) {
  const HWND list = guitest::Find<toolkit::ListBox>(w, "FileListBox").Handle();
  return reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
}

// A system without a Japanese face: the test answers in the system's place
// for the Japanese faces and passes every other question on.
class WithoutJapaneseFaces : public toolkit::FaceCheck {
 public:
  bool Installed(const wchar_t* face, BYTE charset) const override {
    if (charset == SHIFTJIS_CHARSET || IsJapanese(face)) return false;
    return toolkit::FaceInstalledOnSystem(face, charset);
  }
  static bool IsJapanese(const std::wstring& face) {
    for (const wchar_t* japanese : toolkit::kJapaneseFaces)
      if (face == japanese) return true;
    return false;
  }
};

class FaceCheckScope {
 public:
  explicit FaceCheckScope(const toolkit::FaceCheck* check) { toolkit::SetFaceCheck(check); }
  ~FaceCheckScope() { toolkit::SetFaceCheck(nullptr); }
  FaceCheckScope(const FaceCheckScope&) = delete;
  FaceCheckScope& operator=(const FaceCheckScope&) = delete;
};

// The face the system really draws with when the font is selected.
std::wstring DrawnFace(HFONT font) {
  toolkit::WindowDc screen(nullptr);
  toolkit::SelectScope use(screen.get(), font);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(screen.get(), LF_FACESIZE, face);
  return face;
}

// A face as designed at a character height, as the test's own font.
toolkit::Font FaceFont(const std::wstring& face, int height) {
  return toolkit::Font(CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   VARIABLE_PITCH | FF_SWISS, face.c_str()));
}

int PixelHeight(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return -lf.lfHeight;
}

// What a caption takes in its control: the text, and in a check box the
// 13-pixel box (at 96 dots an inch) with half a digit's width after it.
int CaptionPixels(HFONT font, const std::string& caption, bool check_box) {
  toolkit::WindowDc screen(nullptr);
  toolkit::SelectScope use(screen.get(), font);
  SIZE text{};
  GetTextExtentPoint32A(screen.get(), caption.c_str(), static_cast<int>(caption.size()), &text);
  if (!check_box) return text.cx;
  INT digit = 0;
  GetCharWidth32A(screen.get(), '0', '0', &digit);
  return MulDiv(12, GetDeviceCaps(screen.get(), LOGPIXELSX), 96) + 1 + digit / 2 + text.cx;
}

// The room a control shows its caption in: its width in the window, up to
// a window of the same host that lies over its right part ("Inside" over
// the end of "Frame attach."); a push button keeps 3 pixels a side for its
// frame and focus rectangle.
int CaptionRoom(const toolkit::Control& c) {
  const RECT own = guitest::WindowRectInHost(c);
  LONG right = own.right;
  for (const toolkit::Control* other : c.Host()->Children()) {
    if (other == &c || !other->Handle()) continue;
    const RECT r = guitest::WindowRectInHost(*other);
    if (r.top < own.bottom && r.bottom > own.top && r.left > own.left && r.left < right) right = r.left;
  }
  const int room = static_cast<int>(right - own.left);
  return c.Kind() == toolkit::ControlKind::Button ? room - 6 : room;
}

bool CutsCaptions(toolkit::ControlKind kind) {
  return kind == toolkit::ControlKind::SpeedButton || kind == toolkit::ControlKind::Button ||
         kind == toolkit::ControlKind::CheckBox || kind == toolkit::ControlKind::RadioButton;
}

// The first face of the Western order that this system has.
std::wstring FirstWesternFace() {
  for (const wchar_t* face : toolkit::kWesternFaces)
    if (toolkit::FaceInstalledOnSystem(face, DEFAULT_CHARSET)) return face;
  return {};
}

// A system with these faces only (none of them Japanese). A face named here
// that the system lacks is drawn with what its font mapper picks instead, as
// a program that asks for it gets.
class OnlyFaces : public toolkit::FaceCheck {
 public:
  explicit OnlyFaces(std::vector<std::wstring> faces) : faces_(std::move(faces)) {}
  bool Installed(const wchar_t* face, BYTE) const override {
    return std::find(faces_.begin(), faces_.end(), face) != faces_.end();
  }

 private:
  std::vector<std::wstring> faces_;
};

// Every caption of the main window fits the room its control shows it in:
// the ones that fit at the layout's height keep the font of the face in use
// at that height, the others step down (not below 9 pixels), to another
// face or to a narrower drawing. Returns how many stepped.
int ExpectEveryCaptionFits(MainWindow& w) {
  int stepped = 0;
  for (const toolkit::ControlDesc& desc : MainWindow::Layout()) {
    if (!CutsCaptions(desc.kind)) continue;
    SCOPED_TRACE(desc.name);
    const toolkit::Control& c = *w.FindControl(desc.name);
    HFONT font = c.FontHandle();
    if (desc.kind != toolkit::ControlKind::SpeedButton) {
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(c.Handle(), WM_GETFONT, 0, 0)), font);
    }
    const std::wstring face = DrawnFace(font);
    const bool check_box =
        desc.kind == toolkit::ControlKind::CheckBox || desc.kind == toolkit::ControlKind::RadioButton;
    const int room = CaptionRoom(c);
    const int layout_height = desc.font_height > 0 ? desc.font_height : 12;
    const int height = PixelHeight(font);
    EXPECT_GE(height, 9);
    EXPECT_LE(height, layout_height);
    EXPECT_LE(CaptionPixels(font, desc.caption, check_box), room)
        << desc.caption << " in " << std::string(face.begin(), face.end()) << " " << height << " px";
    if (CaptionPixels(toolkit::UiFont(layout_height), desc.caption, check_box) <= room) {
      EXPECT_EQ(font, toolkit::UiFont(layout_height)) << desc.caption;
    } else {
      ++stepped;
    }
  }
  return stepped;
}

// With this system's Western faces in place of the Japanese one. The window
// is kept as gui_fallback_screenshot.png.
TEST(CaptionFonts, WithAWesternFaceEveryCaptionOfTheMainWindowFits) {
  const std::wstring first = FirstWesternFace();
  if (first.empty()) GTEST_SKIP() << "no face of the Western order on this system";
  WithoutJapaneseFaces check;
  FaceCheckScope scope(&check);
  guitest::TestWindow w;
  EXPECT_EQ(DrawnFace(toolkit::UiFont(12)), first);
  EXPECT_FALSE(WithoutJapaneseFaces::IsJapanese(DrawnFace(WindowFont(*w))));
  std::printf("captions stepped down or to another face: %d\n", ExpectEveryCaptionFits(*w));

  RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  guitest::Pump();
  Sleep(300);  // the display catches up with the paint
  guitest::Shot shot;
  ASSERT_TRUE(guitest::Capture(w->Handle(), shot));
  EXPECT_EQ(shot.width, 700);
  EXPECT_EQ(shot.height, 531);
  EXPECT_EQ(shot.At(17, 100), RGB(0, 0, 0));  // the preview's frame
  EXPECT_TRUE(guitest::WritePng(shot, "gui_fallback_screenshot.png"));
}

// The face sets of the systems: the Japanese gothic stand-in alone
// (IPAPGothic, which as designed cuts "Inside", "[Delete display
// Folder...]" and "Delete 'PDB', when saving."), Tahoma alone (Windows;
// Wine's own, where its Wine loads it), DejaVu Sans alone (a Linux system
// whose Wine finds only that: too wide at 9 pixels for "[Delete display
// Folder...]" as designed), both, and neither (the font mapper's pick for
// the layout's face, a Japanese face being hidden here but not from the
// mapper).
TEST(CaptionFonts, EveryFaceSetFitsEveryCaptionOfTheMainWindow) {
  const std::vector<std::vector<std::wstring>> sets = {
      {L"IPAPGothic"}, {L"Tahoma"}, {L"DejaVu Sans"}, {L"Tahoma", L"DejaVu Sans"}, {}};
  for (const std::vector<std::wstring>& set : sets) {
    std::string names;
    for (const std::wstring& face : set) names += std::string(face.begin(), face.end()) + ";";
    SCOPED_TRACE("faces: " + names);
    OnlyFaces check(set);
    FaceCheckScope scope(&check);
    guitest::TestWindow w;
    if (!set.empty()) {
      EXPECT_EQ(DrawnFace(toolkit::UiFont(12)), DrawnFace(FaceFont(set.front(), 12).get()));
    }
    ExpectEveryCaptionFits(*w);
  }
}

class CaptionForm : public toolkit::Form {
 public:
  CaptionForm() : toolkit::Form(TestForm("Captions", 300, 100)) { Build(Layout()); }
  toolkit::CheckBox Narrow{this};
  toolkit::SpeedButton Wide{this};

 private:
  static std::span<const toolkit::ControlDesc> Layout() {
    static const std::vector<toolkit::ControlDesc> rows = [] {
      toolkit::ControlDesc narrow = TOOLKIT_ROW(CaptionForm, Narrow);
      narrow.left = 10;
      narrow.top = 10;
      narrow.width = 40;
      narrow.height = 17;
      narrow.caption = "Nothing this long fits in forty pixels";
      narrow.id = 100;
      toolkit::ControlDesc wide = TOOLKIT_ROW(CaptionForm, Wide);
      wide.left = narrow.left;
      wide.height = narrow.height;
      wide.top = 40;
      wide.width = 200;
      wide.caption = "Short";
      wide.id = 101;
      return std::vector<toolkit::ControlDesc>{narrow, wide};
    }();
    return rows;
  }
};

// Where nothing fits, the caption takes the smallest size of the first face;
// a caption set later is fitted again.
TEST(CaptionFonts, NothingFitsGivesTheSmallestSizeOfTheFirstFace) {
  const std::wstring first = FirstWesternFace();
  if (first.empty()) GTEST_SKIP() << "no face of the Western order on this system";
  WithoutJapaneseFaces check;
  FaceCheckScope scope(&check);
  auto form = toolkit::CreateForm<CaptionForm>();
  EXPECT_EQ(PixelHeight(form->Narrow.FontHandle()), 9);
  EXPECT_EQ(DrawnFace(form->Narrow.FontHandle()), first);
  EXPECT_EQ(PixelHeight(form->Wide.FontHandle()), 12);
  form->Wide.SetCaption("A caption far too long for two hundred pixels at twelve");
  EXPECT_EQ(form->Wide.Caption(), "A caption far too long for two hundred pixels at twelve");
  const int height = PixelHeight(form->Wide.FontHandle());
  EXPECT_LT(height, 12);
  EXPECT_GE(height, 9);
  form.reset();
}

// Where a Japanese gothic face is installed it is the face of every
// control, and a control that cuts no caption keeps its layout height.
TEST(CaptionFonts, TheJapaneseFaceIsTheFaceOfEveryControl) {
  bool japanese = false;
  for (const wchar_t* face : toolkit::kJapaneseFaces)
    japanese = japanese || toolkit::FaceInstalledOnSystem(face, SHIFTJIS_CHARSET);
  if (!japanese) GTEST_SKIP() << "no Japanese gothic face on this system";
  guitest::TestWindow w;
  EXPECT_TRUE(WithoutJapaneseFaces::IsJapanese(DrawnFace(WindowFont(*w))));
  for (const toolkit::ControlDesc& desc : MainWindow::Layout()) {
    SCOPED_TRACE(desc.name);
    HFONT font = w->FindControl(desc.name)->FontHandle();
    if (!CutsCaptions(desc.kind)) {
      EXPECT_EQ(PixelHeight(font), desc.font_height > 0 ? desc.font_height : 12);
    }
    EXPECT_TRUE(WithoutJapaneseFaces::IsJapanese(DrawnFace(font)));
  }
  ExpectEveryCaptionFits(*w);
}

// "Frame attach." reaches under "Inside" (97 pixels wide from 4, "Inside"
// starts at 95): after a click on it, which repaints it, "Inside" shows
// every pixel it shows with "Frame attach." hidden, and a click on the
// overlap goes to "Inside".
TEST(CheckBoxes, ACheckBoxPaintsOnlyWhereNoLaterControlLies) {
  guitest::TestWindow w;
  auto& frame = guitest::Find<toolkit::CheckBox>(*w, "SaveOnFrameCB");
  auto& inside = guitest::Find<toolkit::CheckBox>(*w, "FrameWithinCB");
  const RECT r = guitest::WindowRectInHost(inside);
  auto inside_pixels = [&] {
    RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    guitest::Pump();
    Sleep(200);  // the display catches up with the paint
    guitest::Shot shot;
    EXPECT_TRUE(guitest::Capture(inside.Handle(), shot));
    return shot.bgra;
  };
  ASSERT_LT(guitest::WindowRectInHost(frame).right, r.right);
  ASSERT_GT(guitest::WindowRectInHost(frame).right, r.left);
  ShowWindow(frame.Handle(), SW_HIDE);
  const auto alone = inside_pixels();
  ShowWindow(frame.Handle(), SW_SHOW);
  EXPECT_TRUE(inside_pixels() == alone) << "Frame attach. lies over Inside";
  guitest::ClickControl(frame);
  EXPECT_TRUE(frame.Checked());
  EXPECT_TRUE(inside_pixels() == alone) << "Frame attach. painted over Inside";
  // The overlap, left of "Inside"'s box, belongs to "Inside".
  POINT overlap{r.left + 2, (r.top + r.bottom) / 2};
  ClientToScreen(inside.Host()->HostWindow(), &overlap);
  EXPECT_EQ(WindowFromPoint(overlap), inside.Handle());
  ScreenToClient(inside.Handle(), &overlap);
  guitest::ClickAt(inside.Handle(), overlap.x, overlap.y);
  EXPECT_TRUE(inside.Checked());
  EXPECT_TRUE(frame.Checked());
}

TEST(Folders, CreateFolderPathCreatesParentsAndRefusesAnEmptyName) {
  guitest::TempDir dir;
  const std::string deep = dir.File("a\\b\\c");
  EXPECT_TRUE(sys::CreateFolderPath(deep));
  EXPECT_NE(GetFileAttributesA(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(sys::CreateFolderPath(deep + "\\"));
  EXPECT_FALSE(sys::CreateFolderPath(""));
  // A folder below a file cannot be made: reported by the result only.
  guitest::WriteFile(dir.File("file"), {1, 2, 3});
  EXPECT_FALSE(sys::CreateFolderPath(dir.File("file\\sub")));
}

TEST(Folders, SelectDirectoryCreatesTheChosenFolder) {
  guitest::TempDir dir;
  toolkit::ScriptedDialogs dialogs;
  dialogs.QueueFolder(dir.File("new\\deeper"));
  dialogs.QueueFolder(std::nullopt);
  dialogs.QueueFolder(std::string());
  EXPECT_EQ(toolkit::SelectDirectory(dialogs, nullptr, "C:\\preset"), dir.File("new\\deeper"));
  EXPECT_NE(GetFileAttributesA(dir.File("new\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(dialogs.CallsOf(toolkit::ScriptedDialogs::Kind::SelectFolder)[0].preset, "C:\\preset");
  EXPECT_EQ(toolkit::SelectDirectory(dialogs, nullptr, "x"), std::nullopt);
  EXPECT_THROW(toolkit::SelectDirectory(dialogs, nullptr, "x"), toolkit::Exception);
}

}  // namespace
