// A window's layout as data: one row per control, in creation order (which
// is also the painting order of the controls drawn on their parent and the
// tab order of the focusable ones among their parent's). Each row names a
// member control of the form class (TOOLKIT_ROW), so a control is named
// once, where it is declared, and a row for no such member does not
// compile. The form builds itself from its table; tests find its controls
// by name through the same table.
#pragma once

#include <windows.h>

#include "toolkit/events.h"

namespace toolkit {

enum class ControlKind {
  Image,        // a picture at natural size from the top-left, clipped; drawn on the parent
  Shape,        // a rectangle with brush and pen; drawn on the parent
  Bevel,        // a lowered or raised box edge; drawn on the parent
  Label,        // text drawn on the parent
  SpeedButton,  // a button window that never takes the focus
  Button,       // push button
  CheckBox,
  RadioButton,  // one of a run of them on the same host; choosing one clears the others
  ListBox,      // single selection, unsorted
  ComboBox,     // drop-down list without an edit field
  Edit,
  GroupBox,     // a frame that holds other controls
};

// Kinds with a window of their own that can take the keyboard focus.
bool TakesFocus(ControlKind kind);
// Kinds that stand in their host's tab order (the focusable ones and the group box).
bool HasTabOrder(ControlKind kind);

// Colour values are 0x00BBGGRR; kDefaultColor stands for the system's
// colour of that role (window text, button face).
inline constexpr COLORREF kDefaultColor = CLR_INVALID;
inline constexpr COLORREF kPurple = RGB(128, 0, 128);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

enum class TextAlign { Left, Center, Right };
enum class BevelStyle { Lowered, Raised };

class Control;

// A member control of a form class, reached from the form: made by
// TOOLKIT_MEMBER, so that the compiler checks that the member exists and is
// a control.
using MemberControl = Control& (*)(Form&);

struct ControlDesc {
  const char* name = "";             // the member's name, for people and tests
  MemberControl control = nullptr;   // the member it builds
  ControlKind kind = ControlKind::Label;  // the member's class's kind
  int id = 0;                        // the control ID (of its window, where it has one); never 1 or 2
  MemberControl parent = nullptr;    // the group box that holds it; nullptr: the form
  int left = 0, top = 0, width = 0, height = 0;  // in the parent's client area
  const char* caption = "";      // ANSI code page
  int font_height = 0;           // character height in pixels; 0: the form's default
  COLORREF font_color = kDefaultColor;
  bool enabled = true;

  // Label
  TextAlign alignment = TextAlign::Left;
  bool transparent = false;
  bool auto_size = false;        // width and height follow the text; a right-aligned label keeps its right edge
  // Speed button
  bool flat = false;
  bool hand_cursor = false;
  // Shape
  bool brush_clear = false;
  COLORREF brush_color = kWhite;
  bool pen_clear = false;
  COLORREF pen_color = kBlack;
  // Bevel
  BevelStyle bevel = BevelStyle::Lowered;
  // List box, drop-down list
  int item_height = 0;

  NotifyEvent on_click = nullptr;
  MouseEvent on_mouse_up = nullptr;
};

template <class>
struct MemberTraits;
template <class F, class C>
struct MemberTraits<C F::*> {
  using Owner = F;
  using Type = C;
};

// The member of a form class that a pointer to member names.
template <auto member>
Control& BoundMember(Form& form) {
  return static_cast<typename MemberTraits<decltype(member)>::Owner&>(form).*member;
}

// A layout row of a member control: its name, the way to it and its kind.
template <auto member>
ControlDesc MemberRow(const char* name) {
  using Type = typename MemberTraits<decltype(member)>::Type;
  ControlDesc row;
  row.name = name;
  row.control = &BoundMember<member>;
  row.kind = Type::kKind;
  return row;
}

}  // namespace toolkit

// The row of form_class's member control, and the way to a member control
// (the group box a row lies in), each checked by the compiler.
#define TOOLKIT_ROW(form_class, member) ::toolkit::MemberRow<&form_class::member>(#member)
#define TOOLKIT_MEMBER(form_class, member) (&::toolkit::BoundMember<&form_class::member>)

namespace toolkit {

enum class BorderStyle { Sizeable, None };
enum class FormPosition { ScreenCenter, MainFormCenter };

struct FormDesc {
  const char* caption = "";
  BorderStyle border = BorderStyle::Sizeable;
  // The client area. For a sizeable window this is what its outer size
  // gives with the classic frame; a thicker frame grows the outer size and
  // keeps every control in view.
  int client_width = 0, client_height = 0;
  FormPosition position = FormPosition::ScreenCenter;
  int font_height = 12;  // the default font's character height
};

}  // namespace toolkit
