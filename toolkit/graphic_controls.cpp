// The controls drawn on their host: image, shape, bevel, label.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace toolkit {

// ---- Image ----

void Image::Show(const Bitmap24View& picture) noexcept {
  // Only the part that can show is copied: the picture may be far larger
  // than the control.
  const int w = std::min<int>(picture.width, Width());
  const int h = std::min<int>(picture.height, Height());
  display_.clear();
  shown_ = {};
  // Null pixels or an empty size leave display_ empty, and Paint then draws nothing.
  if (picture.pixels && w > 0 && h > 0) {
    try {
      // Device-independent bitmap rows are padded to a multiple of 4 bytes, while the source rows
      // are packed. For w = 5, 15 + 3 = 18 rounds down to a stride of 16. The source still
      // advances by its full width, so cropped columns are skipped.
      const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
      const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
      display_.assign(stride * static_cast<std::size_t>(h), 0);
      for (int y = 0; y < h; ++y)
        std::memcpy(display_.data() + stride * static_cast<std::size_t>(y),
                    picture.pixels + row_bytes * static_cast<std::size_t>(y), static_cast<std::size_t>(w) * 3);
      shown_ = {w, h};
    } catch (...) {
      display_.clear();  // shows nothing rather than a stale picture
    }
  }
  Repaint();
}

void Image::Clear() noexcept { Show({}); }

void Image::Paint(HDC dc) {
  if (display_.empty()) return;
  const int w = shown_.cx, h = shown_.cy;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;  // top-down, as the picture's rows are
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, Left(), Top(), static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                    static_cast<UINT>(h), display_.data(), &bmi, DIB_RGB_COLORS);
}

// ---- Shape ----

void Shape::Create(const ControlDesc& desc, ControlHost& host) {
  Control::Create(desc, host);
  // Copied from the description so that SetBrushColor can change the fill later without touching
  // the layout row.
  brush_clear_ = desc.brush_clear;
  brush_color_ = desc.brush_color;
  pen_clear_ = desc.pen_clear;
  pen_color_ = desc.pen_color;
}

void Shape::SetBrushColor(std::uint32_t color) {
  brush_color_ = color;
  Invalidate();
}

void Shape::Paint(HDC dc) {
  RECT r = BoundsRect();
  if (!brush_clear_) {
    // The high byte of a colour (a system-colour reference elsewhere) is not ours to honour.
    Brush brush(CreateSolidBrush(brush_color_ & 0x00FFFFFFu));
    FillRect(dc, &r, brush.get());
  }
  if (!pen_clear_) {
    // The pen is declared before the scope that selects it, so it is deselected before it is
    // deleted.
    Pen pen(CreatePen(PS_SOLID, 1, pen_color_));
    SelectScope use_pen(dc, pen.get());
    // Rectangle also fills with the selected brush; the null brush keeps the fill above, or the
    // host's background, visible inside the outline.
    SelectScope no_brush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
}

// ---- Bevel ----

void Bevel::Paint(HDC dc) {
  RECT r = BoundsRect();
  // A bevel without a description is drawn sunken.
  const bool raised = Desc() && Desc()->bevel == BevelStyle::Raised;
  DrawEdge(dc, &r, raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
}

// ---- Label ----

void Label::Create(const ControlDesc& desc, ControlHost& host) {
  Control::Create(desc, host);
  AdjustSize();
}

// Measured on a screen DC, so no paint is needed; DT_CALCRECT only computes the size. The
// single-line and no-prefix flags must match those in Paint, or an ampersand would be measured
// differently from how it is drawn.
SIZE Label::TextExtent() const {
  WindowDc screen(nullptr);
  SelectScope font(screen.get(), FontHandle());
  RECT r{0, 0, 0, 0};
  DrawTextA(screen.get(), caption_.c_str(), static_cast<int>(caption_.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void Label::AdjustSize() {
  if (!Desc() || !Desc()->auto_size) return;
  SIZE size = TextExtent();
  RECT r = BoundsRect();
  // A right-aligned label from 10 to 110 whose text is 60 wide becomes 50 to 110. Left-aligned and
  // centred ones keep their left edge and become 10 to 70.
  if (Desc()->alignment == TextAlign::Right) {
    r.left = r.right - size.cx;  // the right edge stays
  } else {
    r.right = r.left + size.cx;
  }
  r.bottom = r.top + size.cy;
  SetBounds(r);
}

void Label::CaptionChanged() {
  AdjustSize();
  Invalidate();
}

void Label::Paint(HDC dc) {
  RECT r = BoundsRect();
  // Without a description the label counts as opaque and clears its background first.
  if (!Desc() || !Desc()->transparent) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  SelectScope font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  UINT align = DT_LEFT;
  if (Desc() && Desc()->alignment == TextAlign::Center) align = DT_CENTER;
  if (Desc() && Desc()->alignment == TextAlign::Right) align = DT_RIGHT;
  const UINT format = align | DT_SINGLELINE | DT_NOPREFIX;
  // Disabled text is drawn twice for an engraved look: a highlight copy one pixel right and down,
  // then the grey text. The grey must come last to lie on top.
  if (!Enabled()) {
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, FontColor());
  }
  DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, format);
}

}  // namespace toolkit
