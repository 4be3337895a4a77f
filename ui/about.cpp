// The about box.
#include "ui/about.h"

#include <vector>

#include "ui/about_artwork.h"

namespace {

std::vector<toolkit::ControlSpec> MakeLayout() {
  using toolkit::ControlKind;
  using toolkit::ControlSpec;
  std::vector<ControlSpec> rows;
  ControlSpec bevel;
  bevel.name = "Bevel1";
  bevel.kind = ControlKind::Bevel;
  bevel.width = 324;
  bevel.height = 244;
  bevel.bevel = toolkit::BevelStyle::Raised;
  rows.push_back(bevel);

  ControlSpec image;
  image.name = "Image1";
  image.kind = ControlKind::Image;
  image.left = 2;
  image.top = 2;
  image.width = 320;
  image.height = 240;
  image.on_click = toolkit::OnNotify(&TAbout::Image1Click);
  rows.push_back(image);

  // Both lines keep their right edge at x = 319 whatever their text's width.
  auto line = [](const char* name, int l, int t, int w, const char* text, toolkit::NotifyEvent click) {
    ControlSpec s;
    s.name = name;
    s.kind = ControlKind::Label;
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
  rows.push_back(line("Label1", 127, 203, 192, "Written by the Pelltrim authors",
                      toolkit::OnNotify(&TAbout::Label1Click)));
  rows.push_back(line("Label2", 38, 220, 281, "Free to use, copy and pass on.",
                      toolkit::OnNotify(&TAbout::Label2Click)));
  return rows;
}

}  // namespace

const toolkit::FormSpec& TAbout::WindowLayout() {
  static const toolkit::FormSpec desc = [] {
    toolkit::FormSpec s;
    s.caption = "About";
    s.border = toolkit::BorderStyle::None;
    s.client_width = 324;
    s.client_height = 244;
    s.position = toolkit::FormPosition::MainFormCenter;
    s.font_height = 12;
    return s;
  }();
  return desc;
}

std::span<const toolkit::ControlSpec> TAbout::Layout() {
  static const std::vector<toolkit::ControlSpec> rows = MakeLayout();
  return rows;
}

TAbout::TAbout(toolkit::Form* owner) : toolkit::Form(WindowLayout(), owner) {
  Build(Layout());
  Image1.SetPicture(MakeAboutArtwork());
}

TAbout::~TAbout() { BeforeDestruction(); }

void TAbout::Image1Click(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }

void TAbout::Label1Click(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }

void TAbout::Label2Click(toolkit::Object* /*Sender*/) { SetModalResult(toolkit::mrOk); }
