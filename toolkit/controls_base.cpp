// The parts every control and every host share.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "toolkit/controls.h"
#include "toolkit/application.h"
#include "toolkit/exception.h"
#include "toolkit/fonts.h"
#include "toolkit/form.h"

namespace toolkit {

namespace {
// Turns layout rows into live controls and carries painting, mouse input and notifications between
// a host and its children. Create puts a control on its host's children_ list, and that order
// drives everything: painting walks it forwards, hit testing backwards. Controls without a handle
// are drawn by the host and get mouse events through mouse_target_, which lasts from button press
// to release or loss of capture. Child windows report by WM_COMMAND instead. Either way, a click
// ends in the member function of the owner form named by the layout row.
MouseButton ButtonOf(UINT msg) {
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MouseButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MouseButton::Middle;
    default:
      return MouseButton::Left;
  }
}
}  // namespace

// ---- ControlHost ----

Control* ControlHost::GraphicControlAt(POINT pt) const {
  // Later children are painted over earlier ones, so the search runs from the last. A disabled
  // control is passed over, and an enabled one beneath it can take the point.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Control* c = *it;
    if (c->Handle() || !c->Enabled()) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, pt)) return c;
  }
  return nullptr;
}

void ControlHost::PaintHost(HDC dc, const RECT& update) {
  FillRect(dc, &update, GetSysColorBrush(COLOR_BTNFACE));
  PaintDrawnChildren(dc, update);
}

void ControlHost::PaintDrawnChildren(HDC dc, const RECT& update) {
  for (Control* c : children_) {
    if (c->Handle()) continue;
    RECT r = c->BoundsRect();
    RECT overlap;
    if (!IntersectRect(&overlap, &r, &update)) continue;
    // The clip is narrowed for this child only; without the restore, the next child would be
    // confined to the intersection of both rectangles.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    c->Paint(dc);
    RestoreDC(dc, saved);
  }
}

std::optional<LRESULT> ControlHost::HostMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (OnButtonDown(ButtonOf(msg), static_cast<ShiftState>(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}))
        return 0;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // The signed macros matter here: with the mouse captured, a release left of the host arrives
      // as, say, x = -5, which LOWORD would read as 65531.
      if (OnButtonUp(ButtonOf(msg), static_cast<ShiftState>(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}))
        return 0;
      break;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      break;  // the host's own handling goes on
    case WM_COMMAND:
      if (OnCommand(reinterpret_cast<HWND>(lp), HIWORD(wp))) return 0;
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(OnControlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)));
  }
  return std::nullopt;
}

bool ControlHost::OnButtonDown(MouseButton button, ShiftState shift, POINT pt) {
  Control* c = GraphicControlAt(pt);
  if (!c) return false;
  mouse_target_ = c;
  // Capture brings the release to this host even when the pointer has left its window.
  SetCapture(HostWindow());
  c->MouseDown(button, shift, pt.x - c->Left(), pt.y - c->Top());
  return true;
}

bool ControlHost::OnButtonUp(MouseButton button, ShiftState shift, POINT pt) {
  Control* c = mouse_target_;
  if (!c) return false;
  // ReleaseCapture sends WM_CAPTURECHANGED before it returns, which clears mouse_target_ as well;
  // the local copy keeps the control for MouseUp. The control that was pressed gets the release
  // wherever the pointer is now.
  mouse_target_ = nullptr;
  if (GetCapture() == HostWindow()) ReleaseCapture();
  c->MouseUp(button, shift, pt.x - c->Left(), pt.y - c->Top());
  return true;
}

// Once the capture is lost, a later button release finds no target and so causes no click.
void ControlHost::OnCaptureChanged() { mouse_target_ = nullptr; }

bool ControlHost::OnCommand(HWND from, WORD code) {
  // A null handle would also match the first drawn child, since those return nullptr from
  // Handle().
  if (!from) return false;  // a menu or an accelerator: not ours
  for (Control* c : children_) {
    if (c->Handle() == from) {
      c->Notify(code);
      return true;
    }
  }
  return false;
}

HBRUSH ControlHost::OnControlColor(HDC dc, HWND from) {
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  for (Control* c : children_)
    if (c->Handle() == from) text = c->FontColor();
  SetTextColor(dc, text);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // A system brush is shared and owned by the system, so nobody has to delete it.
  return GetSysColorBrush(COLOR_BTNFACE);
}

// ---- Control ----

Control::Control(Form* owner, ControlKind kind) : owner_(owner), kind_(kind) {
  owner_->Register(this);
}

Control::~Control() {
  // host_ is null if the control was never created or its window was released; then there is no
  // list to leave.
  if (host_) {
    auto& siblings = host_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (host_->mouse_target_ == this) host_->mouse_target_ = nullptr;
  }
  owner_->Unregister(this);
}

void Control::Create(const ControlDesc& desc, ControlHost& host) {
  // Only the address is kept, so the row must outlive the control. It is set before the font is
  // chosen because FontHeight reads it. Caption and enabled state set before this call are
  // replaced by the row's.
  desc_ = &desc;
  name_ = desc.name;
  id_ = desc.id;
  host_ = &host;
  bounds_ = RECT{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
  caption_ = desc.caption ? desc.caption : "";
  enabled_ = desc.enabled;
  font_ = owner_->FontOfHeight(FontHeight());
  host.children_.push_back(this);
}

int Control::FontHeight() const {
  return desc_ && desc_->font_height > 0 ? desc_->font_height : owner_->DefaultFontHeight();
}

int Control::UncoveredWidth() const {
  int right = bounds_.right;
  if (host_) {
    for (Control* other : host_->Children()) {
      if (other == this || !other->Handle()) continue;
      const RECT r = other->BoundsRect();
      const bool beside = r.top < bounds_.bottom && r.bottom > bounds_.top;
      // Takes the nearest left edge: for a control from 10 to 110 with windows beside it at 80 and
      // 95, right becomes 80 and the result is 70.
      if (beside && r.left > bounds_.left && r.left < right) right = r.left;
    }
  }
  return right - bounds_.left;
}

void Control::FitCaption() {
  if (!desc_) return;
  const CaptionRoom room = CaptionSpace();
  if (room.width < 0) return;
  HFONT font = CaptionFont(caption_, FontHeight(), room.width, room.box);
  // An unchanged font needs no message, which saves a redraw.
  if (font == font_) return;
  font_ = font;
  if (HWND own = Handle()) SendMessageA(own, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void Control::YieldCoveredPart() {
  HWND own = Handle();
  if (!own) return;
  const int uncovered = UncoveredWidth();
  if (uncovered >= Width()) return;
  // The system owns the region from here on.
  SetWindowRgn(own, CreateRectRgn(0, 0, uncovered, Height()), TRUE);
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  EnabledChanged();
  // A child window is redrawn through EnableWindow; a drawn control has to ask its host.
  if (!Handle()) Invalidate();
}

void Control::SetCaption(const std::string& caption) {
  caption_ = caption;
  CaptionChanged();
}

COLORREF Control::FontColor() const {
  if (desc_ && desc_->font_color != kDefaultColor) return desc_->font_color;
  return GetSysColor(COLOR_WINDOWTEXT);
}

void Control::Click() { FireClick(); }

void Control::Invalidate() {
  if (HWND own = Handle()) {
    InvalidateRect(own, nullptr, TRUE);
  } else if (host_ && host_->HostWindow()) {
    InvalidateRect(host_->HostWindow(), &bounds_, FALSE);
  }
}

void Control::Repaint() {
  Invalidate();
  // While paints wait, the area just stays invalid until waiting paint messages are let through.
  if (owner_->PaintsWait()) return;
  if (HWND own = Handle()) {
    UpdateWindow(own);
  } else if (host_ && host_->HostWindow()) {
    UpdateWindow(host_->HostWindow());
  }
}

void Control::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  FireMouseUp(button, shift, x, y);
  // The right and bottom edges are outside: at width 50, x = 49 clicks and x = 50 does not. The
  // mouse-up handler runs in either case, before the click.
  if (button == MouseButton::Left && x >= 0 && y >= 0 && x < Width() && y < Height()) FireClick();
}

void Control::FireClick() {
  if (desc_ && desc_->on_click) (owner_->*(desc_->on_click))(this);
}

void Control::FireMouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (desc_ && desc_->on_mouse_up) (owner_->*(desc_->on_mouse_up))(this, button, shift, x, y);
}

void Control::SetBounds(const RECT& r) {
  // A drawn control invalidates its old rectangle here and the new one after the change, so the
  // host repaints the place it left too.
  if (!Handle()) Invalidate();
  bounds_ = r;
  if (HWND own = Handle()) {
    MoveWindow(own, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  } else {
    Invalidate();
  }
}

// ---- WindowedControl ----

void WindowedControl::Create(const ControlDesc& desc, ControlHost& host) {
  // The base fills in the caption, bounds, ID, font and enabled state that the window is created
  // from.
  Control::Create(desc, host);
  DWORD style = Style() | WS_CHILD | WS_VISIBLE | (enabled_ ? 0 : WS_DISABLED);
  if (StartsGroup()) style |= WS_GROUP;
  HWND hwnd = CreateWindowExA(ExStyle(), WindowClass(), caption_.c_str(), style, bounds_.left, bounds_.top,
                              Width(), Height(), host.HostWindow(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id())), GetModuleHandleA(nullptr),
                              static_cast<WindowedControl*>(this));
  if (!hwnd)
    throw Exception("Cannot create the control " + Name() + " (error " + std::to_string(GetLastError()) + ")");
  // Our own classes took the handle at WM_NCCREATE already; resetting to the
  // same handle would destroy it.
  if (window_.get() != hwnd) window_.reset(hwnd);
  SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  AfterCreate();
}

std::string WindowedControl::Caption() const {
  // The window's own text is the current one, as a user may have edited it; caption_ serves only
  // while there is no window.
  HWND hwnd = Handle();
  if (!hwnd) return caption_;
  int n = GetWindowTextLengthA(hwnd);
  // One extra byte holds the terminator: a text of 5 needs 6. The string is then cut to what was
  // really copied, as the reported length may be larger.
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  int got = GetWindowTextA(hwnd, s.data(), static_cast<int>(s.size()));
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

void WindowedControl::EnabledChanged() {
  if (HWND hwnd = Handle()) EnableWindow(hwnd, enabled_ ? TRUE : FALSE);
}

void WindowedControl::CaptionChanged() {
  // FitCaption measures caption_, so it follows every change of text and may pick another font.
  if (HWND hwnd = Handle()) SetWindowTextA(hwnd, caption_.c_str());
  FitCaption();
}

void WindowedControl::SetFocus() {
  if (HWND hwnd = Handle()) ::SetFocus(hwnd);
}

WindowedControl::~WindowedControl() {
  // Our own window classes reach their object through the user data; no
  // message may find it half destroyed.
  if (HWND hwnd = Handle()) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
}

void WindowedControl::ReleaseWindow() {
  // The handle is then given up without destroying the window, which goes with the form's. The
  // base call clears host_, so the destructor leaves the host's list alone.
  if (HWND hwnd = Handle()) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  (void)window_.release();
  Control::ReleaseWindow();
}

LRESULT WindowedControl::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // Messages arrive while CreateWindowExA is still running, so the handle must be attached by then
  // for this call to work.
  return DefWindowProcA(Handle(), msg, wp, lp);
}

}  // namespace toolkit
