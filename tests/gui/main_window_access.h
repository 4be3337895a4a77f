// The tests' way to the main window's controls: by name, through the
// window's layout table (its one list of them), to do what a user does
// (click this, type that, tick the other) and to read what a user sees (an
// entry, a check mark, a disabled button).
#pragma once

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "toolkit/controls.h"
#include "ui/main_window.h"

namespace guitest {

// The control of the main window's layout row of that name; T is the class
// of the row's kind. Raises for a name the table does not hold.
template <class T>
T& Find(MainWindow& w, std::string_view name) {
  const auto layout = MainWindow::Layout();
  const bool listed = std::any_of(layout.begin(), layout.end(),
                                  [&](const toolkit::ControlDesc& row) { return name == row.name; });
  T* control = listed ? dynamic_cast<T*>(w.FindControl(name)) : nullptr;
  if (!control) throw std::logic_error("no control " + std::string(name) + " of that class in the layout");
  return *control;
}

// Whether the control's window has the keyboard focus, as the system says.
inline bool HasFocus(const toolkit::Control& control) { return control.Handle() && GetFocus() == control.Handle(); }

}  // namespace guitest
