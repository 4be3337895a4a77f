// Owners of Win32 handles: each releases its handle in its destructor.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace toolkit {

struct WindowDestroyer {
  void operator()(HWND h) const noexcept {
    if (h) DestroyWindow(h);
  }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct GdiDeleter {
  void operator()(HGDIOBJ h) const noexcept {
    if (h) DeleteObject(h);
  }
};
template <class H>
using GdiObject = std::unique_ptr<std::remove_pointer_t<H>, GdiDeleter>;
using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;

struct MemoryDcDeleter {
  void operator()(HDC h) const noexcept {
    if (h) DeleteDC(h);
  }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

// A device context of a window, taken with GetDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// BeginPaint/EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { BeginPaint(hwnd_, &ps_); }
  ~PaintScope() { EndPaint(hwnd_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return ps_.hdc; }
  const RECT& update() const { return ps_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
};

// Selects an object into a DC and puts the previous one back.
class SelectScope {
 public:
  SelectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~SelectScope() { SelectObject(dc_, old_); }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Paints the rectangle r of dc off screen first and then copies it over in
// one step, so that stacked drawn controls do not flicker. paint(HDC) draws
// in dc's coordinates.
template <class F>
void PaintBuffered(HDC dc, const RECT& r, F&& paint) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  MemoryDc mem(CreateCompatibleDC(dc));
  Bitmap bmp(CreateCompatibleBitmap(dc, w, h));
  SelectScope use(mem.get(), bmp.get());
  SetViewportOrgEx(mem.get(), -r.left, -r.top, nullptr);
  paint(mem.get());
  SetViewportOrgEx(mem.get(), 0, 0, nullptr);
  BitBlt(dc, r.left, r.top, w, h, mem.get(), 0, 0, SRCCOPY);
}

}  // namespace toolkit
