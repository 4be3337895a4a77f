// The application object's net for exceptions: an exception that escapes a
// handler, the create handler or the destroy handler is shown in the
// standard error box and the program goes on.
#include <gtest/gtest.h>

#include "gui_support.h"
#include "sys/folders.h"
#include "toolkit/exception.h"
#include "toolkit/string_list.h"

namespace {

class ThrowingForm : public toolkit::Form {
 public:
  explicit ThrowingForm(bool throw_on_create = false, bool throw_on_destroy = false)
      : toolkit::Form(Desc()), throw_on_create_(throw_on_create), throw_on_destroy_(throw_on_destroy) {
    Build(Layout());
  }
  ~ThrowingForm() override { BeforeDestruction(); }

  toolkit::SpeedButton Boom{this, "Boom"};
  toolkit::Button Quit{this, "Quit"};
  toolkit::Label Sign{this, "Sign"};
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
  void DoCreate() override {
    created = true;
    if (throw_on_create_) throw toolkit::Exception("Create failed");
  }
  void DoDestroy() override {
    if (throw_on_destroy_) throw toolkit::Exception("Destroy failed");
  }

 private:
  static const toolkit::FormSpec& Desc() {
    static toolkit::FormSpec desc = [] {
      toolkit::FormSpec s;
      s.caption = "Throwing";
      s.client_width = 200;
      s.client_height = 100;
      return s;
    }();
    return desc;
  }
  static std::span<const toolkit::ControlSpec> Layout() {
    static const std::vector<toolkit::ControlSpec> rows = [] {
      toolkit::ControlSpec boom;
      boom.name = "Boom";
      boom.kind = toolkit::ControlKind::SpeedButton;
      boom.left = 10;
      boom.top = 10;
      boom.width = 60;
      boom.height = 22;
      boom.caption = "Boom";
      boom.on_click = toolkit::OnNotify(&ThrowingForm::BoomClick);
      toolkit::ControlSpec quit = boom;
      quit.name = "Quit";
      quit.kind = toolkit::ControlKind::Button;
      quit.left = 100;
      quit.caption = "Quit";
      quit.tab_order = 0;
      quit.on_click = toolkit::OnNotify(&ThrowingForm::QuitClick);
      toolkit::ControlSpec sign = boom;
      sign.name = "Sign";
      sign.kind = toolkit::ControlKind::Label;
      sign.top = 50;
      sign.caption = "Sign";
      sign.on_click = toolkit::OnNotify(&ThrowingForm::SignClick);
      return std::vector<toolkit::ControlSpec>{boom, quit, sign};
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
  toolkit::DestroyForm(form);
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
  toolkit::DestroyForm(form);
}

TEST_F(ExceptionNet, DestroyHandlerExceptionIsShownAndDestructionGoesOn) {
  auto form = toolkit::CreateForm<ThrowingForm>(false, true);
  form->Show();
  guitest::Pump();
  HWND hwnd = form->Handle();
  int observed = 0;
  form->SetDestroyObserver([&] { ++observed; });
  toolkit::DestroyForm(form);
  ASSERT_EQ(dialogs.ErrorBoxes().size(), 1u);
  EXPECT_EQ(dialogs.ErrorBoxes()[0].text, "Destroy failed");
  EXPECT_EQ(observed, 1);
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
  toolkit::DestroyForm(form);
}

TEST(StringList, KeepsOrderAndDuplicatesAndRefusesBadIndexes) {
  toolkit::StringList list;
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("b"), 1);
  EXPECT_EQ(list.Add("a"), 2);
  list.Delete(0);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"b", "a"}));
  EXPECT_THROW(list.Delete(2), toolkit::Exception);
  EXPECT_THROW((void)list[-1], toolkit::Exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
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
