/*
 * Registers a window class once per name and remembers the name, so later requests return early.
 */
#include "toolkit/window_class.h"

#include <set>
#include <string>

namespace toolkit {

void EnsureWindowClass(const char* name, WNDPROC proc, UINT style, HICON icon) {
  static std::set<std::string> registered;
  if (registered.count(name)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = icon;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;  // every class paints its own background
  wc.lpszClassName = name;
  // An already existing class counts as registered; after any other failure the name stays out, so
  // the next call tries again.
  if (RegisterClassExA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) registered.insert(name);
}

}  // namespace toolkit
