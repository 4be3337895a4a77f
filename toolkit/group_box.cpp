// A container window that draws the group frame and holds controls.
#include <windows.h>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/window_class.h"

namespace toolkit {

namespace {
constexpr char kClassName[] = "PelltrimGroupBox";
}

GroupBox::GroupBox(Form* owner, const char* name)
    : WindowedControl(owner, name, ControlKind::GroupBox), ControlHost(owner) {}

const char* GroupBox::WindowClass() const {
  EnsureWindowClass(kClassName, &GroupBox::WindowProc);
  return kClassName;
}

DWORD GroupBox::Style() const { return WS_CLIPCHILDREN; }

void GroupBox::AfterCreate() {}

void GroupBox::Paint(HDC dc) {
  RECT client;
  GetClientRect(Handle(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // The frame line runs through the middle of the (empty) title's height.
  TEXTMETRICA tm{};
  {
    SelectScope font(dc, FontHandle());
    GetTextMetricsA(dc, &tm);
  }
  RECT frame = client;
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  PaintDrawnChildren(dc, client);
}

LRESULT CALLBACK GroupBox::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return RouteOwnClassMessage(hwnd, msg, wp, lp, [](WindowedControl* self, UINT m, WPARAM w, LPARAM l) {
    return static_cast<GroupBox*>(self)->OnMessage(m, w, l);
  });
}

LRESULT GroupBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = Handle();
  if (!hwnd) return 0;
  LRESULT result = 0;
  if (HostMessage(msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintScope ps(hwnd);
      RECT client;
      GetClientRect(hwnd, &client);
      PaintBuffered(ps.dc(), client, [&](HDC dc) { Paint(dc); });
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace toolkit
