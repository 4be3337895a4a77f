// The tests' way to the main window's controls: by name, through the
// window's layout table (its one list of them), to do what a user does
// (click this, type that, tick the other) and to read what a user sees (an
// entry, a check mark, a disabled button, the picture in the preview).
#pragma once

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "capture/rgb24_image.h"
#include "screen_shot.h"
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

// What a click on the speed button of that name runs, also where the
// window keeps it disabled (its handler must cope with the state that
// disables it): a disabled button is enabled for the click only.
inline void ClickHandler(MainWindow& w, std::string_view name) {
  auto& button = Find<toolkit::SpeedButton>(w, name);
  const bool enabled = button.Enabled();
  button.SetEnabled(true);
  button.Click();
  if (!enabled) button.SetEnabled(false);
}

// Whether the control's window has the keyboard focus, as the system says.
inline bool HasFocus(const toolkit::Control& control) { return control.Handle() && GetFocus() == control.Handle(); }

// The picture the preview shows, as drawn on the window's surface: the
// pixels of the control's rectangle from its top-left corner up to the last
// column and the last row that differ from the form's background there (the
// colour the form paints beside the preview frame); 0 by 0 when the whole
// rectangle is background. The test pictures hold other colours at their
// edges, so their extent is what shows.
inline capture::Rgb24Image PreviewShows(MainWindow& w) {
  UpdateWindow(w.Handle());
  Shot shot;
  if (!Capture(w.Handle(), shot, From::Window)) throw std::runtime_error("the window's surface cannot be read");
  const RECT r = Find<toolkit::Image>(w, "Preview").BoundsRect();
  const COLORREF background = shot.At(r.left - 9, r.top);  // between the window's edge and the frame
  int width = 0, height = 0;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int x = 0; x < r.right - r.left; ++x)
      if (shot.At(r.left + x, r.top + y) != background) {
        width = std::max(width, x + 1);
        height = std::max(height, y + 1);
      }
  capture::Rgb24Image shown;
  if (width == 0) return shown;
  shown.width = width;
  shown.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = shot.At(r.left + x, r.top + y);
      shown.pixels.insert(shown.pixels.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
    }
  return shown;
}

}  // namespace guitest
