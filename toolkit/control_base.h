// What every control of a layout shares, and its hosts. Each control is a
// member object of its form, registered with it at construction, and given
// its name, ID, place and window by Form::Build from the layout table's row
// that names the member (creation order).
//
// Controls without a window (controls.h) are painted by their host (the
// form or a group box) in creation order, which routes the mouse to them.
// Every other kind is a child window; the speed button is a window class of
// ours that answers BM_CLICK and the mouse but never takes the focus.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "toolkit/events.h"
#include "toolkit/layout.h"
#include "toolkit/win_handles.h"

namespace toolkit {

class Control;
class Form;

// A window that holds controls: the form itself or a group box.
class ControlHost {
 public:
  virtual ~ControlHost() = default;
  virtual HWND HostWindow() const = 0;
  // The controls placed on this host, in creation order.
  const std::vector<Control*>& Children() const { return children_; }
  // The topmost enabled control drawn on this host at a client point, or nullptr.
  Control* GraphicControlAt(POINT pt) const;

 protected:
  ControlHost() = default;
  // Paints the background and the drawn controls in creation order.
  void PaintHost(HDC dc, const RECT& update);
  // Paints the drawn controls that meet the update rectangle, in creation order.
  void PaintDrawnChildren(HDC dc, const RECT& update);
  // The host's share of a message (mouse routing to drawn controls,
  // notifications of child windows, colours): the result when it handled
  // the message, nothing when the window's own handling goes on.
  std::optional<LRESULT> HostMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  bool OnButtonDown(MouseButton button, ShiftState shift, POINT pt);
  bool OnButtonUp(MouseButton button, ShiftState shift, POINT pt);
  void OnCaptureChanged();
  bool OnCommand(HWND from, WORD code);
  HBRUSH OnControlColor(HDC dc, HWND from);

  friend class Form;
  friend class Control;
  std::vector<Control*> children_;
  Control* mouse_target_ = nullptr;  // the drawn control that took the last button press
};

class Control : public Object {
 public:
  Control(Form* owner, ControlKind kind);
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The name of its layout row; empty before the form is built.
  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  // The layout row it was built from; nullptr before the form is built.
  const ControlDesc* Desc() const { return desc_; }
  ControlHost* Host() const { return host_; }
  // Child windows have a handle; controls drawn on their host have none.
  virtual HWND Handle() const { return nullptr; }

  // The rectangle in the host's client coordinates.
  RECT BoundsRect() const { return bounds_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // The caption (text of a label or button), ANSI code page.
  virtual std::string Caption() const { return caption_; }
  virtual void SetCaption(const std::string& caption);

  HFONT FontHandle() const { return font_; }
  // The text colour with the system default resolved.
  COLORREF FontColor() const;

  // Runs what a click runs (BM_CLICK for a button window).
  virtual void Click();
  // Schedules a repaint; Repaint paints at once.
  void Invalidate();
  void Repaint();

 protected:
  friend class ControlHost;
  friend class Form;

  // Creates the control on its host from its layout row.
  virtual void Create(const ControlDesc& desc, ControlHost& host);
  // The room of a caption that the control cuts off where it does not fit:
  // width < 0 for a control that does not (a label grows with its text);
  // box, the pixels of a check mark box before the text.
  struct CaptionRoom {
    int width = -1;
    int box = 0;
  };
  virtual CaptionRoom CaptionSpace() const { return {}; }
  // The width up to the first window of the same host that covers the
  // control's right part (drawn later, it would hide the caption's end).
  int UncoveredWidth() const;
  // Gives the control the font its caption fits in (see fonts.h); the form
  // calls it once every control of the layout exists.
  void FitCaption();
  // A window whose right part another window of its host lies over keeps
  // its layout rectangle but paints and takes the mouse only left of that
  // window, so that a check mark ("Frame attach.") never paints over its
  // neighbour's box ("Inside").
  void YieldCoveredPart();
  virtual void Paint(HDC /*dc*/) {}
  virtual void EnabledChanged() {}
  virtual void CaptionChanged() {}
  // A notification code (WM_COMMAND) from this control's window.
  virtual void Notify(WORD /*code*/) {}
  // Mouse over a drawn control, in its own coordinates.
  virtual void MouseDown(MouseButton, ShiftState, int /*x*/, int /*y*/) {}
  virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);

  void FireClick();
  void FireMouseUp(MouseButton button, ShiftState shift, int x, int y);
  void SetBounds(const RECT& r);
  int Id() const { return id_; }
  // The layout's character height, or the form's default.
  int FontHeight() const;
  // The form's window is gone (it took the child windows with it): forget the handle.
  virtual void ReleaseWindow() { host_ = nullptr; }

  std::string caption_;
  RECT bounds_{};
  bool enabled_ = true;
  HFONT font_ = nullptr;

 private:
  Form* owner_;
  std::string name_;
  ControlKind kind_;
  const ControlDesc* desc_ = nullptr;
  ControlHost* host_ = nullptr;
  int id_ = 0;
};

// A control with a child window of its own.
class WindowedControl : public Control {
 public:
  using Control::Control;
  ~WindowedControl() override;
  HWND Handle() const override { return window_.get(); }
  std::string Caption() const override;
  void SetFocus();

 protected:
  void Create(const ControlDesc& desc, ControlHost& host) override;
  void EnabledChanged() override;
  void CaptionChanged() override;
  // The system class, styles and extended styles of the window.
  virtual const char* WindowClass() const = 0;
  virtual DWORD Style() const = 0;
  virtual DWORD ExStyle() const { return 0; }
  virtual void AfterCreate() {}
  // Whether the window begins a group of the dialog manager's (WS_GROUP):
  // every control with a tab order does, so that the arrow keys never
  // move the focus onto another control; a run of radio buttons is one.
  virtual bool StartsGroup() const { return HasTabOrder(Kind()); }
  void ReleaseWindow() override;
  // The messages of a window of the toolkit's own classes (registered with
  // WindowProcedure<WindowedControl>); the system's classes never call it.
  virtual LRESULT WindowMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  template <class>
  friend struct WindowProcedure;
  void AttachWindow(HWND hwnd) { window_.reset(hwnd); }
  void DetachWindow() { (void)window_.release(); }

  Window window_;
};

}  // namespace toolkit
