// The controls of a layout. Each is a member object of its form, registered
// with it at construction, and given its name, ID, place and window by
// Form::Build from the layout table's row that names the member (creation
// order).
//
// Image, Shape, Bevel and Label have no window: their host (the form or a
// group box) paints them in creation order and routes the mouse to them.
// Every other kind is a child window; the speed button is a window class of
// ours that answers BM_CLICK and the mouse but never takes the focus.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// A picture lent to the toolkit: width by height pixels, 3 bytes each in
// the order blue, green, red, rows top to bottom with no padding.
struct Bitmap24View {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* pixels = nullptr;
};

class Image : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::Image;
  explicit Image(Form* owner) : Control(owner, kKind) {}

  // Copies the part of picture that fits the control and repaints at once;
  // the picture need not outlive the call. Shows nothing when the copy
  // cannot be made.
  void Show(const Bitmap24View& picture) noexcept;
  // Shows nothing and repaints at once.
  void Clear() noexcept;

 protected:
  void Paint(HDC dc) override;

 private:
  // The size of the pixels shown: the picture cut to the control, 0 by 0 for none.
  SIZE shown_{};
  // The shown pixels with their rows padded to 4 bytes, as SetDIBitsToDevice takes them.
  std::vector<std::uint8_t> display_;
};

class Shape : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::Shape;
  explicit Shape(Form* owner) : Control(owner, kKind) {}
  // The brush colour, 0x00BBGGRR; a high byte other than 0 is kept but ignored when painting.
  std::uint32_t BrushColor() const { return brush_color_; }
  void SetBrushColor(std::uint32_t color);

 protected:
  void Create(const ControlDesc& desc, ControlHost& host) override;
  void Paint(HDC dc) override;

 private:
  std::uint32_t brush_color_ = 0xFFFFFF;
  bool brush_clear_ = false;
  bool pen_clear_ = false;
  COLORREF pen_color_ = 0;
};

class Bevel : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::Bevel;
  explicit Bevel(Form* owner) : Control(owner, kKind) {}

 protected:
  void Paint(HDC dc) override;
};

class Label : public Control {
 public:
  static constexpr ControlKind kKind = ControlKind::Label;
  explicit Label(Form* owner) : Control(owner, kKind) {}
  // The size the text takes in the label's font.
  SIZE TextExtent() const;

 protected:
  void Create(const ControlDesc& desc, ControlHost& host) override;
  void Paint(HDC dc) override;
  void CaptionChanged() override;

 private:
  void AdjustSize();
};

class SpeedButton : public WindowedControl {
 public:
  static constexpr ControlKind kKind = ControlKind::SpeedButton;
  explicit SpeedButton(Form* owner) : WindowedControl(owner, kKind) {}
  void Click() override;
  bool Flat() const;

 protected:
  const char* WindowClass() const override;
  DWORD Style() const override;
  CaptionRoom CaptionSpace() const override { return {UncoveredWidth(), 0}; }
  LRESULT WindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void OnSetFocus(HWND previous);
  void OnLeftButtonDown();
  void OnMouseMove(POINT pt);
  void OnMouseLeave();
  void OnLeftButtonUp(POINT pt);
  void OnCaptureChanged();
  void OnClickMessage();  // BM_CLICK
  bool OnSetCursor(UINT hit_test);
  void OnEnable(bool enabled);
  void OnTextChanged();
  void OnPaint();

  bool Inside(POINT pt) const;
  void SetPressed(bool pressed);
  void PaintButton(HDC dc);
  bool pressed_ = false;   // drawn pushed in
  bool tracking_ = false;  // the left button went down on it and is held
  bool hot_ = false;       // the pointer is over it (flat style draws an edge then)
};

class Button : public WindowedControl {
 public:
  static constexpr ControlKind kKind = ControlKind::Button;
  explicit Button(Form* owner) : WindowedControl(owner, kKind) {}
  void Click() override;

 protected:
  const char* WindowClass() const override { return "BUTTON"; }
  DWORD Style() const override;
  CaptionRoom CaptionSpace() const override;
  void Notify(WORD code) override;
};

class CheckBox : public WindowedControl {
 public:
  static constexpr ControlKind kKind = ControlKind::CheckBox;
  explicit CheckBox(Form* owner) : WindowedControl(owner, kKind) {}
  bool Checked() const;
  void SetChecked(bool checked);
  void Click() override;

 protected:
  const char* WindowClass() const override { return "BUTTON"; }
  DWORD Style() const override;
  CaptionRoom CaptionSpace() const override;
  void Notify(WORD code) override;
};

// A list of ANSI strings in a control of the system: the list box and the
// drop-down list, which differ only in their messages. Index -1 stands for
// no selection. The click event runs on every selection by mouse or
// keyboard, also of the entry already selected.
class ItemList : public WindowedControl {
 public:
  int ItemCount() const;
  std::string Item(int index) const;
  std::vector<std::string> Items() const;
  int AddItem(const std::string& text);
  void DeleteItem(int index);
  void ClearItems();
  int ItemIndex() const;
  void SetItemIndex(int index);
  int ItemHeight() const;

  // While one lives, the list takes items without drawing each (its scroll
  // bar included: redrawn per item, a thousand items took seconds); it is
  // drawn once, whole, when the last one ends.
  class Filling {
   public:
    explicit Filling(ItemList& list);
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;
    ~Filling();

   private:
    ItemList& list_;
  };

  // The messages and the selection notification of one kind of list.
  struct Messages {
    UINT count, text_length, text, add, remove, reset, get_selection, set_selection, item_height;
    WORD selection_changed;
  };

 protected:
  ItemList(Form* owner, ControlKind kind, const Messages& messages)
      : WindowedControl(owner, kind), messages_(messages) {}
  void Notify(WORD code) override;

 private:
  const Messages& messages_;
};

class ListBox : public ItemList {
 public:
  static constexpr ControlKind kKind = ControlKind::ListBox;
  explicit ListBox(Form* owner);

 protected:
  const char* WindowClass() const override { return "LISTBOX"; }
  DWORD Style() const override;
  DWORD ExStyle() const override { return WS_EX_CLIENTEDGE; }
  void AfterCreate() override;
};

class ComboBox : public ItemList {
 public:
  static constexpr ControlKind kKind = ControlKind::ComboBox;
  explicit ComboBox(Form* owner);

 protected:
  const char* WindowClass() const override { return "COMBOBOX"; }
  DWORD Style() const override;
  void AfterCreate() override;
};

class Edit : public WindowedControl {
 public:
  static constexpr ControlKind kKind = ControlKind::Edit;
  explicit Edit(Form* owner) : WindowedControl(owner, kKind) {}
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }

 protected:
  const char* WindowClass() const override { return "EDIT"; }
  DWORD Style() const override;
  DWORD ExStyle() const override { return WS_EX_CLIENTEDGE; }
};

// A framed container; its children's positions are relative to it.
class GroupBox : public WindowedControl, public ControlHost {
 public:
  static constexpr ControlKind kKind = ControlKind::GroupBox;
  explicit GroupBox(Form* owner);
  HWND HostWindow() const override { return Handle(); }

 protected:
  const char* WindowClass() const override;
  DWORD Style() const override;
  DWORD ExStyle() const override { return WS_EX_CONTROLPARENT; }
  void Paint(HDC dc) override;
  LRESULT WindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void OnPaint();
};

}  // namespace toolkit
