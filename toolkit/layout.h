// A window's layout as data: one row per control, in creation order (which
// is also the painting order of the controls drawn on their parent and the
// tab order of the focusable ones among their parent's). The form builds
// itself from its table; tests find its controls by name through the same
// table.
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

struct ControlDesc {
  const char* name = "";         // the member of the form class it builds
  int id = 0;                    // the control ID (of its window, where it has one); never 1 or 2
  ControlKind kind = ControlKind::Label;
  const char* parent = nullptr;  // name of the group box that holds it; nullptr: the form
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
