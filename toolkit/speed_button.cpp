// A button window that never takes the keyboard focus: a click leaves the
// focus where it was, as with a button drawn on its form.
#include <windows.h>
#include <windowsx.h>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/window_class.h"

namespace toolkit {

namespace {
constexpr char kClassName[] = "PelltrimSpeedButton";
}

const char* SpeedButton::WindowClass() const {
  EnsureWindowClass(kClassName, &SpeedButton::WindowProc);
  return kClassName;
}

DWORD SpeedButton::Style() const { return 0; }

void SpeedButton::AfterCreate() {}

bool SpeedButton::Flat() const { return Desc() && Desc()->flat; }

void SpeedButton::Click() {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_CLICK, 0, 0);
}

LRESULT CALLBACK SpeedButton::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return RouteOwnClassMessage(hwnd, msg, wp, lp, [](WindowedControl* self, UINT m, WPARAM w, LPARAM l) {
    return static_cast<SpeedButton*>(self)->OnMessage(m, w, l);
  });
}

LRESULT SpeedButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = Handle();
  if (!hwnd) return DefWindowProcA(nullptr, msg, wp, lp);
  auto inside = [&](LPARAM at) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT pt{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    return PtInRect(&r, pt) != FALSE;
  };
  auto set_pressed = [&](bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    InvalidateRect(hwnd, nullptr, FALSE);
  };
  switch (msg) {
    case WM_SETFOCUS:
      // Never keep the focus: give it back to where it came from.
      if (wp && IsWindow(reinterpret_cast<HWND>(wp))) ::SetFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!Enabled()) return 0;
      SetCapture(hwnd);
      tracking_ = true;
      set_pressed(true);
      return 0;
    case WM_MOUSEMOVE:
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
        if (Flat()) InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (tracking_) set_pressed(inside(lp));
      return 0;
    case WM_MOUSELEAVE:
      hot_ = false;
      if (Flat()) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      if (!tracking_) return 0;
      const bool click = pressed_ && inside(lp);
      tracking_ = false;
      set_pressed(false);
      ReleaseCapture();
      if (click && Enabled()) FireClick();
      return 0;
    }
    case WM_CAPTURECHANGED:
      tracking_ = false;
      set_pressed(false);
      return 0;
    case BM_CLICK:
      if (Enabled() && IsWindowEnabled(hwnd)) FireClick();
      return 0;
    case WM_SETCURSOR:
      if (Desc() && Desc()->hand_cursor && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_ENABLE:
      if (!wp) {
        tracking_ = false;
        pressed_ = false;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintScope ps(hwnd);
      PaintButton(ps.dc());
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void SpeedButton::PaintButton(HDC dc) {
  RECT r;
  GetClientRect(Handle(), &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (Flat()) {
    if (pressed_) {
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    } else if (hot_ && Enabled()) {
      DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
  } else {
    DrawEdge(dc, &r, pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  RECT text = r;
  if (pressed_) OffsetRect(&text, 1, 1);
  SelectScope font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  const std::string caption = Control::Caption();
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (Enabled()) {
    SetTextColor(dc, Desc() && Desc()->font_color != kDefaultColor ? Desc()->font_color
                                                                     : GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
  } else {
    RECT shadow = text;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
  }
}

}  // namespace toolkit
