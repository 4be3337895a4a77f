// The about box: our artwork with the credit and rights lines; any click on
// the picture or on a line closes it.
#pragma once

#include <span>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/form.h"

class AboutBox : public toolkit::Form {
 public:
  explicit AboutBox(toolkit::Form* owner);

  static const toolkit::FormDesc& WindowLayout();
  static std::span<const toolkit::ControlDesc> Layout();

 private:
  static std::vector<toolkit::ControlDesc> MakeLayout();
  void ArtworkClick(toolkit::Object* Sender);
  void CreditLineClick(toolkit::Object* Sender);
  void RightsLineClick(toolkit::Object* Sender);

  toolkit::Bevel Border{this};
  toolkit::Image Artwork{this};
  toolkit::Label CreditLine{this};
  toolkit::Label RightsLine{this};
};
