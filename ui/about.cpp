// The about box.
#include "ui/about.h"

#include <vector>

#include "ui/about_artwork.h"
#include "ui/picture_view.h"

std::vector<toolkit::ControlDesc> AboutBox::MakeLayout() {
  using toolkit::ControlDesc;
  std::vector<ControlDesc> rows;
  ControlDesc bevel = TOOLKIT_ROW(AboutBox, Border);
  bevel.id = 100;
  bevel.width = 324;
  bevel.height = 244;
  bevel.bevel = toolkit::BevelStyle::Raised;
  rows.push_back(bevel);

  ControlDesc image = TOOLKIT_ROW(AboutBox, Artwork);
  image.id = 101;
  image.left = 2;
  image.top = 2;
  image.width = 320;
  image.height = 240;
  image.on_click = toolkit::OnNotify(&AboutBox::ArtworkClick);
  rows.push_back(image);

  // Both lines keep their right edge at x = 319 whatever their text's width.
  auto line = [](ControlDesc s, int id, int l, int t, int w, const char* text, toolkit::NotifyEvent click) {
    s.id = id;
    s.left = l;
    s.top = t;
    s.width = w;
    s.height = 16;
    s.caption = text;
    s.font_height = 16;
    s.alignment = toolkit::TextAlign::Right;
    s.transparent = true;
    s.auto_size = true;
    s.on_click = click;
    return s;
  };
  rows.push_back(line(TOOLKIT_ROW(AboutBox, CreditLine), 102, 127, 203, 192, "Written by the Pelltrim authors",
                      toolkit::OnNotify(&AboutBox::CreditLineClick)));
  rows.push_back(line(TOOLKIT_ROW(AboutBox, RightsLine), 103, 38, 220, 281, "Free to use, copy and pass on.",
                      toolkit::OnNotify(&AboutBox::RightsLineClick)));
  return rows;
}

const toolkit::FormDesc& AboutBox::WindowLayout() {
  static const toolkit::FormDesc desc = [] {
    toolkit::FormDesc s;
    s.caption = "About";
    s.border = toolkit::BorderStyle::None;
    // Must equal the bevel's size in MakeLayout, which fills the whole client area.
    s.client_width = 324;
    s.client_height = 244;
    s.position = toolkit::FormPosition::MainFormCenter;
    s.font_height = 12;
    return s;
  }();
  return desc;
}

std::span<const toolkit::ControlDesc> AboutBox::Layout() {
  // The returned span owns nothing, so the rows are static; a local vector would leave it
  // dangling.
  static const std::vector<toolkit::ControlDesc> rows = MakeLayout();
  return rows;
}

// The member controls are constructed before this body runs, so Build finds them all in place, and
// the picture is handed over last.
AboutBox::AboutBox(toolkit::Form* owner) : toolkit::Form(WindowLayout(), owner) {
  Build(Layout());
  // The control keeps its own copy of what it shows.
  Artwork.Show(ViewOf(MakeAboutArtwork()));
}

void AboutBox::ArtworkClick(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }

void AboutBox::CreditLineClick(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }

void AboutBox::RightsLineClick(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }
