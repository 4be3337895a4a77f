// The about box: modal over the main window, closed by a click on its
// picture or either line and by nothing else, a fresh box each time.
#include <gtest/gtest.h>

#include <set>

#include "gui_support.h"
#include "screen_shot.h"
#include "ui/about.h"
#include "ui/about_artwork.h"

namespace {

HWND AboutWindow() { return FindWindowA(toolkit::kFormWindowClass, "About"); }

AboutBox* ModalAbout() { return dynamic_cast<AboutBox*>(guitest::App().ModalForm()); }

TEST(AboutBox, OpensModallyIgnoresItsBorderAndClosesOnThePicture) {
  guitest::TestWindow w;
  bool checked = false;
  HWND seen = nullptr;
  guitest::WhileModal([&] { guitest::Find<toolkit::SpeedButton>(*w, "AboutButton").Click(); },
                      {[&] {
                         AboutBox* about = ModalAbout();
                         ASSERT_NE(about, nullptr);
                         seen = about->Handle();
                         EXPECT_TRUE(IsWindowVisible(seen));
                         EXPECT_FALSE(IsWindowEnabled(w->Handle()));  // the main window takes no input
                         EXPECT_EQ(GetWindow(seen, GW_OWNER), w->Handle());
                         RECT client;
                         GetClientRect(seen, &client);
                         EXPECT_EQ(client.right, 324);
                         EXPECT_EQ(client.bottom, 244);
                         RECT outer;
                         GetWindowRect(seen, &outer);
                         EXPECT_EQ(outer.right - outer.left, 324);  // no border, no title bar
                         const LONG style = GetWindowLongA(seen, GWL_STYLE);
                         EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0);
                         RECT main;
                         GetWindowRect(w->Handle(), &main);
                         EXPECT_NEAR(outer.left + 162, (main.left + main.right) / 2, 1);
                         EXPECT_NEAR(outer.top + 122, (main.top + main.bottom) / 2, 1);
                         // A click on the bevel's border does nothing.
                         guitest::ClickAt(seen, 1, 1);
                         guitest::ClickAt(seen, 322, 242);
                         checked = true;
                       },
                       [&] {
                         ASSERT_EQ(ModalAbout() != nullptr, true) << "closed by a border click";
                         guitest::ClickControl(*ModalAbout()->FindControl("Artwork"));
                       }});
  EXPECT_TRUE(checked);
  EXPECT_EQ(guitest::App().ModalForm(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(w->Handle()));
  EXPECT_FALSE(IsWindow(seen));  // destroyed, not just hidden
  EXPECT_EQ(AboutWindow(), nullptr);
}

TEST(AboutBox, ClosesOnEitherLineAndOpensFreshEachTime) {
  guitest::TestWindow w;
  for (const char* target : {"CreditLine", "RightsLine", "Artwork"}) {
    SCOPED_TRACE(target);
    bool clicked = false;
    guitest::WhileModal([&] { guitest::Find<toolkit::SpeedButton>(*w, "AboutButton").Click(); },
                        {[&] {
                          AboutBox* about = ModalAbout();
                          ASSERT_NE(about, nullptr);
                          // A right-button click is no click.
                          const toolkit::Control* c = about->FindControl(target);
                          RECT r = c->BoundsRect();
                          guitest::ClickAt(about->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                                           WM_RBUTTONDOWN, WM_RBUTTONUP);
                         },
                         [&] {
                          AboutBox* about = ModalAbout();
                          ASSERT_NE(about, nullptr) << "closed by a right click";
                          guitest::ClickControl(*about->FindControl(target));
                          clicked = true;
                        }});
    EXPECT_TRUE(clicked);
    EXPECT_EQ(AboutWindow(), nullptr);
  }
}

TEST(AboutBox, LayoutAndArtwork) {
  toolkit::Form* main = nullptr;
  guitest::TestWindow w;
  main = &*w;
  auto about = toolkit::CreateForm<AboutBox>(main);
  // The lines keep their right edge at x = 319, at their rows, 16 pixels high.
  for (const char* name : {"CreditLine", "RightsLine"}) {
    const toolkit::Control& line = *about->FindControl(name);
    EXPECT_EQ(line.BoundsRect().right, 319) << name;
    EXPECT_FALSE(line.Caption().empty());
  }
  EXPECT_EQ(about->FindControl("CreditLine")->Top(), 203);
  EXPECT_EQ(about->FindControl("RightsLine")->Top(), 220);
  EXPECT_EQ(about->FindControl("Artwork")->BoundsRect().left, 2);
  EXPECT_EQ(about->FindControl("Border")->Width(), 324);
  // The whole artwork shows: it is as large as its control, and every pixel
  // of the control's rectangle on the box's surface is the artwork's, but
  // where the lines are drawn over it.
  const capture::Rgb24Image picture = MakeAboutArtwork();
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 240);
  const RECT shown = about->FindControl("Artwork")->BoundsRect();
  about->Show();
  UpdateWindow(about->Handle());
  guitest::Shot shot;
  ASSERT_TRUE(guitest::Capture(about->Handle(), shot, guitest::From::Window));
  const RECT lines[] = {about->FindControl("CreditLine")->BoundsRect(), about->FindControl("RightsLine")->BoundsRect()};
  int differing = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const POINT at{shown.left + x, shown.top + y};
      if (PtInRect(&lines[0], at) || PtInRect(&lines[1], at)) continue;
      const std::uint8_t* p = picture.Row(y) + x * 3;
      differing += shot.At(at.x, at.y) != RGB(p[2], p[1], p[0]);
    }
  EXPECT_EQ(differing, 0);
  about.reset();

  // Our artwork: at most 256 colours, and far from a plain fill.
  const capture::Rgb24Image art = MakeAboutArtwork();
  std::set<std::uint32_t> colors;
  for (int y = 0; y < art.height; ++y)
    for (int x = 0; x < art.width; ++x) {
      const std::uint8_t* p = art.Row(y) + x * 3;
      colors.insert(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  EXPECT_LE(colors.size(), 256u);
  EXPECT_GE(colors.size(), 8u);
  // The band under the lines is light, so that they read.
  const std::uint8_t* under = art.Row(230) + 10 * 3;
  EXPECT_GE(under[0] + under[1] + under[2], 600);
}

}  // namespace
