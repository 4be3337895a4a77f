// Event plumbing shared by forms and controls: the sender base and the
// handler types that a layout table binds.
#pragma once

#include <windows.h>

namespace toolkit {

class Form;

// Base of everything that raises events (forms and controls). Handlers take
// the sender as an Object* and may ignore it; tests pass nullptr.
class Object {
 public:
  virtual ~Object() = default;
};

enum class MouseButton { Left, Right, Middle };
// MK_SHIFT, MK_CONTROL and friends, as the mouse message carried them.
using ShiftState = unsigned;

// Handlers are member functions of the form class that owns the layout,
// stored as members of Form (the form class derives from Form without
// virtual bases, so the conversion is exact).
using NotifyEvent = void (Form::*)(Object* Sender);
using MouseEvent = void (Form::*)(Object* Sender, MouseButton Button, ShiftState Shift, int X, int Y);

template <class F>
NotifyEvent OnNotify(void (F::*handler)(Object*)) {
  return static_cast<NotifyEvent>(handler);
}
template <class F>
MouseEvent OnMouse(void (F::*handler)(Object*, MouseButton, ShiftState, int, int)) {
  return static_cast<MouseEvent>(handler);
}

}  // namespace toolkit
