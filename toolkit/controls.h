// The kinds of control a layout builds (see control_base.h for what they
// share). Image, Shape, Bevel and Label have no window: their host paints
// them; every other kind is a child window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/control_base.h"

namespace toolkit {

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
  explicit CheckBox(Form* owner) : CheckBox(owner, kKind) {}
  bool Checked() const;
  void SetChecked(bool checked);
  void Click() override;

 protected:
  CheckBox(Form* owner, ControlKind kind) : WindowedControl(owner, kind) {}
  const char* WindowClass() const override { return "BUTTON"; }
  DWORD Style() const override;
  CaptionRoom CaptionSpace() const override;
  void Notify(WORD code) override;
};

// The radio buttons that follow each other on one host are one group: the
// first takes the Tab key's stop, the arrow keys move among them, and the
// one chosen clears the others. SetChecked sets this one only.
class RadioButton : public CheckBox {
 public:
  static constexpr ControlKind kKind = ControlKind::RadioButton;
  explicit RadioButton(Form* owner) : CheckBox(owner, kKind) {}

 protected:
  DWORD Style() const override;
  bool StartsGroup() const override;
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
