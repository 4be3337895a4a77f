/*
 * Draws a picture with GDI on an 8-bit bitmap that has a fixed palette, then expands every pixel
 * index into three bytes of the returned image. MakeAboutArtwork owns the surface and calls the
 * drawing helpers in turn, background first, since later shapes cover earlier ones. The same
 * palette serves as the bitmap's colour table and as the lookup table afterwards, which keeps the
 * two steps in agreement.
 */
#include "ui/about_artwork.h"

#include <windows.h>

#include <cstring>

#include "toolkit/win_handles.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The palette: a 6 x 6 x 6 colour cube (levels 0, 51, ... 255) and 40 greys.
// Drawing only with its colours keeps GDI from dithering on the 8-bit surface.
struct Palette {
  RGBQUAD colors[256];
  Palette() {
    int i = 0;
    // The index comes out as 36r + 6g + b: levels 5, 2, 0 land at 192 and give red 255, green 102,
    // blue 0. The cube ends at index 215.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b, ++i)
          colors[i] = RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0};
    // Fills indices 216 to 255, so k runs from 0 to 39 and v from 8 to 242, within a byte.
    for (int k = 0; i < 256; ++i, ++k) {
      BYTE v = static_cast<BYTE>(8 + k * 6);
      colors[i] = RGBQUAD{v, v, v, 0};
    }
  }
};

// A colour of the cube, each level 0 to 5.
COLORREF Cube(int r, int g, int b) { return RGB(r * 51, g * 51, b * 51); }

// The right and bottom edges are excluded, so neighbouring rectangles can share a coordinate
// without overlapping.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  toolkit::Brush brush(CreateSolidBrush(c));
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush.get());
}

void RoundBox(HDC dc, int l, int t, int r, int b, int radius, COLORREF fill, COLORREF edge) {
  toolkit::Brush brush(CreateSolidBrush(fill));
  toolkit::Pen pen(CreatePen(PS_SOLID, 2, edge));
  // The scopes are declared after the brush and pen and so end first: a GDI object must not be
  // deleted while selected.
  toolkit::SelectScope use_brush(dc, brush.get());
  toolkit::SelectScope use_pen(dc, pen.get());
  RoundRect(dc, l, t, r, b, radius, radius);
}

void Disc(HDC dc, int cx, int cy, int radius, COLORREF fill) {
  toolkit::Brush brush(CreateSolidBrush(fill));
  toolkit::SelectScope use_brush(dc, brush.get());
  toolkit::SelectScope no_pen(dc, GetStockObject(NULL_PEN));
  // The extra 1 makes up for the excluded right and bottom edges: cx 40 with radius 7 gives a box
  // from 33 up to 48, centred on pixel 40.
  Ellipse(dc, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
}

// The little scene on the handheld's screen, in cells of `cell` pixels: a
// sky, a sun, two hills and a tree.
void Scene(HDC dc, int left, int top, int cell) {
  static const char* const rows[] = {
      "bbbbbbbbbbbbbbbb",  //
      "bbbbbbbbbbbyybbb",  //
      "bbbbbbbbbbyyyybb",  //
      "bbbbbbbbbbyyyybb",  //
      "bbbbbbbbbbbyybbb",  //
      "bbbbbbbbbbbbbbbb",  //
      "bbbbbbbbbbbbbbbb",  //
      "bbbgggbbbbbbbbbb",  //
      "bbgggggbbbbbbbbb",  //
      "bbbgggbbbbbbgggg",  //
      "bbbbtbbbbbgggggg",  //
      "bbbbtbbbgggggggg",  //
      "ggggGGGGGGgggggg",  //
      "GGGGGGGGGGGGGGGG",  //
  };
  // The limits repeat the table's 14 rows of 16 letters; change them together. A 'b' takes no case
  // and keeps the sky colour.
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 16; ++x) {
      COLORREF c = Cube(3, 4, 5);
      switch (rows[y][x]) {
        case 'y': c = Cube(5, 5, 0); break;
        case 'g': c = Cube(1, 4, 1); break;
        case 'G': c = Cube(0, 3, 0); break;
        case 't': c = Cube(3, 2, 0); break;
        default: break;
      }
      Fill(dc, left + x * cell, top + y * cell, left + (x + 1) * cell, top + (y + 1) * cell, c);
    }
  }
}

void Title(HDC dc) {
  // A negative height asks for the character height rather than the cell height. Antialiasing is
  // off because blended edge pixels would need colours between those chosen here.
  toolkit::Font font(CreateFontW(-46, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma"));
  toolkit::SelectScope use(dc, font.get());
  // Without this each letter would paint a background box over its own shadow.
  SetBkMode(dc, TRANSPARENT);
  static const char kName[] = "Pelltrim";
  static const COLORREF colors[] = {Cube(5, 0, 0), Cube(5, 3, 0), Cube(4, 4, 0), Cube(0, 4, 0),
                                    Cube(0, 4, 4), Cube(0, 0, 5), Cube(3, 0, 5), Cube(5, 0, 3)};
  SIZE whole{};
  // The whole word is measured first to centre it: a width of 200 would start at x = 60. The count
  // 8 is the length of kName and also the number of colours.
  GetTextExtentPoint32A(dc, kName, 8, &whole);
  int x = (kWidth - whole.cx) / 2;
  const int y = 8;
  for (int i = 0; i < 8; ++i) {
    SIZE one{};
    GetTextExtentPoint32A(dc, kName + i, 1, &one);
    SetTextColor(dc, Cube(1, 1, 1));
    TextOutA(dc, x + 3, y + 3, kName + i, 1);  // the shadow
    SetTextColor(dc, colors[i]);
    TextOutA(dc, x, y, kName + i, 1);
    x += one.cx;
  }
}

void Handheld(HDC dc) {
  // Body, screen bezel, screen, buttons.
  RoundBox(dc, 22, 74, 94, 186, 14, Cube(2, 2, 3), Cube(1, 1, 1));
  Fill(dc, 30, 84, 86, 140, Cube(1, 1, 1));
  // Cells of 3 make the scene 48 by 42, from (34, 88) to (82, 130), inside the bezel.
  Scene(dc, 34, 88, 3);
  Disc(dc, 40, 162, 7, Cube(4, 4, 4));
  Disc(dc, 58, 162, 5, Cube(5, 1, 1));
  Disc(dc, 76, 162, 7, Cube(4, 4, 4));
  Fill(dc, 46, 176, 70, 180, Cube(1, 1, 2));
}

void Arrow(HDC dc) {
  toolkit::Brush brush(CreateSolidBrush(Cube(5, 2, 0)));
  toolkit::Pen pen(CreatePen(PS_SOLID, 1, Cube(3, 1, 0)));
  toolkit::SelectScope use_brush(dc, brush.get());
  toolkit::SelectScope use_pen(dc, pen.get());
  // The shaft runs from y = 104 to 120 and the head from 94 to 130, both centred on the tip's y =
  // 112. Polygon joins the last point to the first.
  const POINT points[] = {{98, 104}, {130, 104}, {130, 94}, {150, 112}, {130, 130}, {130, 120}, {98, 120}};
  Polygon(dc, points, 7);
}

void Enlarged(HDC dc) {
  Fill(dc, 154, 66, 306, 194, Cube(1, 1, 1));
  Fill(dc, 156, 68, 304, 192, Cube(4, 4, 4));
  Scene(dc, 158, 70, 9);  // 144 by 126: fits inside the frame
  // The magnifier's corner marks.
  Fill(dc, 150, 62, 162, 64, Cube(5, 2, 0));
  // Each mark is two bars sharing a corner; the marks lie 4 pixels outside the dark frame, (150,
  // 62) against (154, 66).
  Fill(dc, 150, 62, 152, 74, Cube(5, 2, 0));
  Fill(dc, 298, 196, 310, 198, Cube(5, 2, 0));
  Fill(dc, 308, 186, 310, 198, Cube(5, 2, 0));
}

}  // namespace

capture::Rgb24Image MakeAboutArtwork() {
  static const Palette palette;
  // BITMAPINFO declares room for a single colour, so this struct supplies the header with all 256
  // directly behind it.
  struct Info {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kWidth;
  // A negative height stores the top row first, so the copy loop needs no flipping.
  info.header.biHeight = -kHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  std::memcpy(info.colors, palette.colors, sizeof info.colors);

  capture::Rgb24Image out;
  void* bits = nullptr;
  toolkit::MemoryDc dc(CreateCompatibleDC(nullptr));
  toolkit::Bitmap dib(CreateDIBSection(dc.get(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                       nullptr, 0));
  // On failure the image goes back before any size or pixels are set.
  if (!dc || !dib || !bits) return out;
  {
    toolkit::SelectScope use(dc.get(), dib.get());
    // A sky of bands, light at the bottom where the credit lines stand.
    for (int band = 0; band < 6; ++band)
      Fill(dc.get(), 0, band * 40, kWidth, band * 40 + 40, band < 5 ? Cube(band / 2 + 2, band / 2 + 3, 5) : Cube(5, 5, 5));
    // Also covers the last two rows of the fifth band, which spans 160 to 200.
    Fill(dc.get(), 0, 198, kWidth, kHeight, Cube(5, 5, 5));
    Title(dc.get());
    Handheld(dc.get());
    Arrow(dc.get());
    Enlarged(dc.get());
    // GDI may batch its drawing; it has to be finished before the bits are read directly.
    GdiFlush();
  }
  out.width = kWidth;
  out.height = kHeight;
  out.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  // Bitmap rows are padded to a multiple of 4 bytes. A width of 320 needs no padding, but 321
  // would give 324.
  const std::size_t stride = (kWidth + 3) & ~3;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = out.Row(y);
    for (int x = 0; x < kWidth; ++x) {
      const RGBQUAD& c = palette.colors[src[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)]];
      // The bytes go out blue first, then green and red.
      row[x * 3 + 0] = c.rgbBlue;
      row[x * 3 + 1] = c.rgbGreen;
      row[x * 3 + 2] = c.rgbRed;
    }
  }
  return out;
}
