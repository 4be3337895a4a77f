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
  EnsureWindowClass(kClassName, &WindowProcedure<WindowedControl>::Proc);
  return kClassName;
}

DWORD SpeedButton::Style() const { return 0; }

bool SpeedButton::Flat() const { return Desc() && Desc()->flat; }

// Sends BM_CLICK so that a click from code runs through WindowMessage to OnClickMessage and meets
// its enabled checks; without a window nothing happens.
void SpeedButton::Click() {
  if (HWND hwnd = Handle()) SendMessageA(hwnd, BM_CLICK, 0, 0);
}

LRESULT SpeedButton::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETFOCUS:
      OnSetFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnLeftButtonDown();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      return 0;
    case BM_CLICK:
      OnClickMessage();
      return 0;
    case WM_SETCURSOR:
      if (OnSetCursor(LOWORD(lp))) return TRUE;
      break;
    case WM_ENABLE:
      OnEnable(wp != FALSE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT stored = DefWindowProcA(Handle(), msg, wp, lp);
      OnTextChanged();
      return stored;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints every pixel
    case WM_PAINT:
      OnPaint();
      return 0;
  }
  return DefWindowProcA(Handle(), msg, wp, lp);
}

void SpeedButton::OnSetFocus(HWND previous) {
  // Never keep the focus: give it back to where it came from.
  if (previous && IsWindow(previous)) ::SetFocus(previous);
}

void SpeedButton::OnLeftButtonDown() {
  if (!Enabled()) return;
  // Capture keeps the moves and the release coming here even when the pointer leaves the button.
  SetCapture(Handle());
  tracking_ = true;
  SetPressed(true);
}

void SpeedButton::OnMouseMove(POINT pt) {
  if (!hot_) {
    hot_ = true;
    // TrackMouseEvent reports one leave and then lapses, so the request is made again at the first
    // move after each OnMouseLeave.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, Handle(), 0};
    TrackMouseEvent(&tme);
    if (Flat()) InvalidateRect(Handle(), nullptr, FALSE);
  }
  if (tracking_) SetPressed(Inside(pt));
}

void SpeedButton::OnMouseLeave() {
  hot_ = false;
  if (Flat()) InvalidateRect(Handle(), nullptr, FALSE);
}

void SpeedButton::OnLeftButtonUp(POINT pt) {
  if (!tracking_) return;
  // Decided before SetPressed clears pressed_. tracking_ is cleared before ReleaseCapture because
  // that call sends WM_CAPTURECHANGED straight back into OnCaptureChanged, which then finds
  // nothing left to undo. The click fires last, when the button is already up and the capture is
  // free for whatever the handler opens.
  const bool click = pressed_ && Inside(pt);
  tracking_ = false;
  SetPressed(false);
  ReleaseCapture();
  if (click && Enabled()) FireClick();
}

// Also reached when another window takes the capture in mid-press: the press is dropped, and a
// later release finds tracking_ false and fires nothing.
void SpeedButton::OnCaptureChanged() {
  tracking_ = false;
  SetPressed(false);
}

void SpeedButton::OnClickMessage() {
  if (Enabled() && IsWindowEnabled(Handle())) FireClick();
}

bool SpeedButton::OnSetCursor(UINT hit_test) {
  if (!Desc() || !Desc()->hand_cursor || hit_test != HTCLIENT) return false;
  SetCursor(LoadCursor(nullptr, IDC_HAND));
  return true;
}

void SpeedButton::OnEnable(bool enabled) {
  if (!enabled) {
    // A press in progress is dropped, so a release that follows fires no click. pressed_ is set
    // directly because the whole button is repainted below anyway.
    tracking_ = false;
    pressed_ = false;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
}

void SpeedButton::OnTextChanged() { InvalidateRect(Handle(), nullptr, FALSE); }

void SpeedButton::OnPaint() {
  PaintScope ps(Handle());
  PaintButton(ps.dc());
}

// PtInRect leaves out the right and bottom edges: on a button 20 pixels wide, x = 19 is inside and
// x = 20 is not. Captured moves can bring negative coordinates, which are outside too.
bool SpeedButton::Inside(POINT pt) const {
  RECT r;
  GetClientRect(Handle(), &r);
  return PtInRect(&r, pt) != FALSE;
}

void SpeedButton::SetPressed(bool pressed) {
  // Moves during a press call this over and over; only a real change costs a repaint.
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  InvalidateRect(Handle(), nullptr, FALSE);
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
    // Disabled text looks engraved: a highlight copy one pixel down and right, then the
    // shadow-coloured text over it. In the other order the highlight would cover the text.
    RECT shadow = text;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
  }
}

}  // namespace toolkit
