/*
 * Classifies control kinds for keyboard use, the tab-order test building on the focus test.
 */
#include "toolkit/layout.h"

namespace toolkit {

bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
      return true;
    // A kind newly added to the enum lands here, unfocusable, until listed above.
    default:
      return false;
  }
}

bool HasTabOrder(ControlKind kind) { return TakesFocus(kind) || kind == ControlKind::GroupBox; }

}  // namespace toolkit
