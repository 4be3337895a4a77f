#include "toolkit/layout.h"

namespace toolkit {

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Image: return "Image";
    case ControlKind::Shape: return "Shape";
    case ControlKind::Bevel: return "Bevel";
    case ControlKind::Label: return "Label";
    case ControlKind::SpeedButton: return "SpeedButton";
    case ControlKind::Button: return "Button";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::Edit: return "Edit";
    case ControlKind::GroupBox: return "GroupBox";
  }
  return "?";
}

bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
      return true;
    default:
      return false;
  }
}

bool HasTabOrder(ControlKind kind) { return TakesFocus(kind) || kind == ControlKind::GroupBox; }

bool HasWindow(ControlKind kind) {
  switch (kind) {
    case ControlKind::Image:
    case ControlKind::Shape:
    case ControlKind::Bevel:
    case ControlKind::Label:
      return false;
    default:
      return true;
  }
}

}  // namespace toolkit
