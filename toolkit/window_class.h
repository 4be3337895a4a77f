// Registration of the toolkit's own window classes, once per process, and
// the one window procedure they share.
#pragma once

#include <windows.h>

#include "toolkit/application.h"

namespace toolkit {

// Registers the class unless it already is.
void EnsureWindowClass(const char* name, WNDPROC proc, UINT style = 0, HICON icon = nullptr);

// The window procedure of a class whose every window belongs to an object of
// type T. CreateWindowEx passes the object as lpCreateParams; at WM_NCCREATE
// it goes into GWLP_USERDATA and the object takes its handle
// (T::AttachWindow). At WM_NCDESTROY the bond is cut (T::DetachWindow), so
// that no later message finds the object. Every other message goes to
// T::WindowMessage under the exception guard: no exception crosses the
// system's callback.
template <class T>
struct WindowProcedure {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      auto* object = static_cast<T*>(cs->lpCreateParams);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
      if (object) object->AttachWindow(hwnd);
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      self->DetachWindow();
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    LRESULT result = 0;
    Guarded([&] { result = self->WindowMessage(msg, wp, lp); });
    return result;
  }
};

}  // namespace toolkit
