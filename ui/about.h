// The about box: our artwork with the credit and rights lines; any click on
// the picture or on a line closes it.
#pragma once

#include <span>

#include "toolkit/controls.h"
#include "toolkit/form.h"

class AboutBox : public toolkit::Form {
 public:
  explicit AboutBox(toolkit::Form* owner);

  static const toolkit::FormDesc& WindowLayout();
  static std::span<const toolkit::ControlDesc> Layout();

  void ArtworkClick(toolkit::Object* Sender);
  void CreditLineClick(toolkit::Object* Sender);
  void RightsLineClick(toolkit::Object* Sender);

 private:
  toolkit::Bevel Border{this, "Border"};
  toolkit::Image Artwork{this, "Artwork"};
  toolkit::Label CreditLine{this, "CreditLine"};
  toolkit::Label RightsLine{this, "RightsLine"};
};
