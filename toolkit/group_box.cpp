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

GroupBox::GroupBox(Form* owner) : WindowedControl(owner, kKind) {}

const char* GroupBox::WindowClass() const {
  EnsureWindowClass(kClassName, &WindowProcedure<WindowedControl>::Proc);
  return kClassName;
}

DWORD GroupBox::Style() const { return WS_CLIPCHILDREN; }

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

LRESULT GroupBox::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (const std::optional<LRESULT> handled = HostMessage(msg, wp, lp)) return *handled;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints every pixel
    case WM_PAINT:
      OnPaint();
      return 0;
  }
  return DefWindowProcA(Handle(), msg, wp, lp);
}

void GroupBox::OnPaint() {
  PaintScope ps(Handle());
  RECT client;
  GetClientRect(Handle(), &client);
  PaintBuffered(ps.dc(), client, [&](HDC dc) { Paint(dc); });
}

}  // namespace toolkit
