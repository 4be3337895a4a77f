#include "toolkit/form.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "toolkit/application.h"
#include "toolkit/exception.h"
#include "toolkit/fonts.h"
#include "toolkit/win32_dialogs.h"
#include "toolkit/window_class.h"

namespace toolkit {

namespace {

// The application's icon, when the executable carries one.
constexpr int kIconResource = 1;

// WS_CLIPCHILDREN keeps the form's own painting, which covers the whole update rectangle, from
// drawing over its child windows.
DWORD StyleOf(BorderStyle border) {
  return border == BorderStyle::None ? WS_POPUP | WS_CLIPCHILDREN : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

// Restores the owner's enabled state however a modal loop ends.
struct OwnerDisabled {
  HWND owner;
  explicit OwnerDisabled(HWND h) : owner(h) {
    if (owner) EnableWindow(owner, FALSE);
  }
  ~OwnerDisabled() {
    if (owner) EnableWindow(owner, TRUE);
  }
};

}  // namespace

Form::Form(const FormDesc& desc, Form* owner) : desc_(desc), owner_(owner) {}

Form::~Form() {
  // Reached without Destroy only by a form that was built but never given
  // to CreateForm: it has no destroy handler to run.
  destroyed_ = true;
  if (HWND hwnd = Handle()) {
    // The user data is zeroed before the window goes because destroying a window sends it
    // messages, and the derived part of the object no longer exists here.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    window_.reset();
  }
}

void Form::Register(Control* control) { components_.push_back(control); }

void Form::Unregister(Control* control) {
  components_.erase(std::remove(components_.begin(), components_.end(), control), components_.end());
}

Control* Form::FindControl(std::string_view name) const {
  for (Control* c : components_)
    if (c->Name() == name) return c;
  return nullptr;
}

HFONT Form::FontOfHeight(int height) const { return UiFont(height); }

Dialogs& Form::GetDialogs() const {
  if (dialogs_) return *dialogs_;
  if (Application* app = Application::Current()) return app->GetDialogs();
  static Win32Dialogs system;
  return system;
}

// Before the window exists the caption comes from the description; afterwards the window's own
// text counts, cut to 511 bytes by the buffer.
std::string Form::Caption() const {
  HWND hwnd = Handle();
  if (!hwnd) return desc_.caption;
  char text[512] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

void Form::Build(std::span<const ControlDesc> layout) {
  EnsureWindowClass(kFormWindowClass, &WindowProcedure<Form>::Proc, 0,
                    LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconResource)));
  const DWORD style = StyleOf(desc_.border);
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  RECT outer{0, 0, desc_.client_width, desc_.client_height};
  AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  HWND owner_window = owner_ ? owner_->Handle() : nullptr;
  HWND hwnd = CreateWindowExA(ex_style, kFormWindowClass, desc_.caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, owner_window, nullptr,
                              GetModuleHandleA(nullptr), this);
  if (!hwnd) throw Exception("Cannot create the window \"" + std::string(desc_.caption) + "\"");

  // Every member control has exactly one row.
  if (layout.size() != components_.size()) throw Exception("The layout and the form's controls differ");
  std::set<int> ids;
  std::set<const Control*> built;
  for (const ControlDesc& desc : layout) {
    Control* control = desc.control ? &desc.control(*this) : nullptr;
    if (!control || control->Kind() != desc.kind || !built.insert(control).second ||
        std::find(components_.begin(), components_.end(), control) == components_.end())
      throw Exception(std::string("The layout's row names no control of this form, or one twice: ") + desc.name);
    // The dialog manager sends IDOK and IDCANCEL for Enter and Escape.
    if (desc.id == IDOK || desc.id == IDCANCEL || !ids.insert(desc.id).second)
      throw Exception(std::string("The layout gives a control ID twice or a reserved one: ") + desc.name);
    ControlHost* host = this;
    if (desc.parent) {
      auto* group = dynamic_cast<GroupBox*>(&desc.parent(*this));
      if (!group || !group->Handle()) throw Exception(std::string("No group box made before ") + desc.name);
      host = group;
    }
    control->Create(desc, *host);
  }

  // Tab order is the windows' order among their siblings: put each host's
  // focusable windows at the bottom, one after the other, in table order.
  std::vector<ControlHost*> hosts{this};
  for (Control* c : components_)
    if (auto* group = dynamic_cast<GroupBox*>(c)) hosts.push_back(group);
  for (ControlHost* host : hosts)
    for (Control* c : host->Children())
      if (c->Handle() && HasTabOrder(c->Kind()))
        SetWindowPos(c->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Only now is it known which windows cover which.
  for (Control* c : components_) {
    c->FitCaption();
    c->YieldCoveredPart();
  }
}

// MainFormCenter falls back from the application's main form to the owner, and to the primary
// screen when neither has a window.
void Form::PlaceWindow() {
  HWND hwnd = Handle();
  RECT r;
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (desc_.position == FormPosition::MainFormCenter) {
    Form* main = Application::Current() ? Application::Current()->MainForm() : nullptr;
    if (!main) main = owner_;
    if (main && main->Handle()) GetWindowRect(main->Handle(), &around);
  }
  // With the surrounding area from 100 to 900 and a width of 300, x is 100 + (800 - 300) / 2 =
  // 350. A form wider than the area sticks out equally on both sides.
  const int x = around.left + ((around.right - around.left) - w) / 2;
  const int y = around.top + ((around.bottom - around.top) - h) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Walks the direct child windows from the top of the sibling order, which Build arranged as the
// tab order, and takes the first enabled, visible one that accepts focus. Controls inside a group
// box are not looked at. The form itself takes the focus when none qualifies.
void Form::FocusFirstControl() {
  Control* first = nullptr;
  for (HWND w = GetWindow(Handle(), GW_CHILD); w && !first; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowEnabled(w) || !IsWindowVisible(w)) continue;
    for (Control* c : Children())
      if (c->Handle() == w && TakesFocus(c->Kind())) first = c;
  }
  if (first) {
    ::SetFocus(first->Handle());
  } else {
    ::SetFocus(Handle());
  }
}

void Form::Show() {
  HWND hwnd = Handle();
  if (!hwnd) return;
  if (!shown_once_) PlaceWindow();
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  // The flag is still false while ShowWindow activates the form, so OnActivate picks no control
  // then and the first focus is set here. Later calls keep the position and focus the user left.
  if (!shown_once_) {
    shown_once_ = true;
    FocusFirstControl();
  }
  UpdateWindow(hwnd);
}

void Form::Hide() {
  if (HWND hwnd = Handle()) ShowWindow(hwnd, SW_HIDE);
}

bool Form::Visible() const { return Handle() && IsWindowVisible(Handle()); }

void Form::Close() {
  if (modal_) {
    // Only the result is set: ShowModal's loop notices it after the current message, and hides the
    // form once the owner is enabled again.
    modal_result_ = mrCancel;
    return;
  }
  Hide();
  Application* app = Application::Current();
  if (app && app->MainForm() == this) app->Terminate();
}

int Form::ShowModal() {
  Application* app = Application::Current();
  if (!app) throw Exception("No application object");
  // A form without an owner disables the main form's window instead; with neither, nothing is
  // disabled.
  HWND owner = owner_ ? owner_->Handle() : (app->MainForm() ? app->MainForm()->Handle() : nullptr);
  modal_result_ = mrNone;
  modal_ = true;
  app->PushModal(this);
  {
    OwnerDisabled disabled(owner);
    Show();
    while (modal_result_ == mrNone) {
      // A false return ends this loop for good. The quit message is posted again because this loop
      // used it up, and a result that the last message already set is kept.
      if (!app->HandleMessage()) {
        PostQuitMessage(0);  // for the outer loop
        if (modal_result_ == mrNone) modal_result_ = mrCancel;
        break;
      }
    }
    // The owner is enabled again before this window hides, so that the
    // activation goes back to it.
  }
  Hide();
  app->PopModal();
  modal_ = false;
  return modal_result_;
}

void Form::Create() {
  Guarded([&] { FormCreate(); });
}

void Form::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  Guarded([&] { FormDestroy(); });
  // The window takes its child windows with it; the controls forget theirs.
  for (Control* c : components_) c->ReleaseWindow();
  if (HWND hwnd = Handle()) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    window_.reset();
  }
}

LRESULT Form::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (const std::optional<LRESULT> handled = HostMessage(msg, wp, lp)) return *handled;
  // A registered message: its number is known only at run time.
  if (msg == TaskbarButton::CreatedMessage()) {
    OnTaskbarButtonCreated();
    return 0;
  }
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints every pixel
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_CLOSE:
      // Returning 0 without the default processing matters: DefWindowProcA would destroy the
      // window, while Close only hides it or ends the modal loop.
      OnClose();
      return 0;
    case WM_ACTIVATE:
      // The default processing is skipped here too, as it would put the focus on the form's window
      // instead of the remembered child.
      OnActivate(LOWORD(wp), HIWORD(wp) != 0);
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
  }
  return DefWindowProcA(Handle(), msg, wp, lp);
}

void Form::OnPaint() {
  PaintScope ps(Handle());
  const RECT& update = ps.update();
  PaintBuffered(ps.dc(), update, [&](HDC dc) { Paint(dc, update); });
}

void Form::Paint(HDC dc, const RECT& update) { PaintHost(dc, update); }

void Form::OnClose() { Close(); }

void Form::OnActivate(UINT state, bool minimized) {
  if (state == WA_INACTIVE) {
    // When the focus is not on a child of this form, the control remembered earlier stays
    // remembered.
    HWND focus = GetFocus();
    if (focus && IsChild(Handle(), focus)) saved_focus_ = focus;
  } else if (!minimized) {
    if (!RestoreFocus() && shown_once_) FocusFirstControl();
  }
}

// Focus that lands on the form's own window is passed on to the remembered child, if there is one.
void Form::OnSetFocus() { RestoreFocus(); }

void Form::OnTaskbarButtonCreated() { taskbar_.Created(Handle()); }

bool Form::RestoreFocus() {
  // Window handles can be reused after a control's window is gone, so being a live window is not
  // enough: it must also be a child of this form.
  if (!saved_focus_ || !IsWindow(saved_focus_) || !IsChild(Handle(), saved_focus_)) return false;
  ::SetFocus(saved_focus_);
  return true;
}

}  // namespace toolkit
