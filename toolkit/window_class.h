// Registration of the toolkit's own window classes, once per process.
#pragma once

#include <windows.h>

namespace toolkit {

// Registers the class unless it already is. Windows of these classes carry
// their object in GWLP_USERDATA, set from lpCreateParams at WM_NCCREATE.
void EnsureWindowClass(const char* name, WNDPROC proc, UINT style = 0, HICON icon = nullptr);

// The object a window of our classes belongs to: taken from the create
// parameters at WM_NCCREATE, then from the user data; nullptr once detached.
template <class T>
T* WindowObject(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

}  // namespace toolkit
