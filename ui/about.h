// The about box: our artwork with the credit and rights lines; any click on
// the picture or on a line closes it.
#pragma once

#include <span>

#include "toolkit/controls.h"
#include "toolkit/form.h"

class TAbout : public toolkit::Form {
 public:
  explicit TAbout(toolkit::Form* owner);
  ~TAbout() override;

  static const toolkit::FormSpec& WindowLayout();
  static std::span<const toolkit::ControlSpec> Layout();

  toolkit::Bevel Bevel1{this, "Bevel1"};
  toolkit::Image Image1{this, "Image1"};
  toolkit::Label Label1{this, "Label1"};
  toolkit::Label Label2{this, "Label2"};

  void Image1Click(toolkit::Object* Sender);
  void Label1Click(toolkit::Object* Sender);
  void Label2Click(toolkit::Object* Sender);
};
