// Screenshots for the GUI tests: a window's client area captured from the
// screen as the display shows it, and written as a PNG file (stored deflate
// blocks, no compression) for a person to look at.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace guitest {

// Copies a window's client area into memory through GDI and encodes it as a PNG without an image
// library. Capture fills a Shot; Png turns it into RGB rows, wraps them in a zlib stream and has
// Chunk add each length and checksum; WritePng stores the result. Use a Shot only after Capture
// returned true: a failure can leave the size set with no pixels behind it, and At checks no
// bounds.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // top-down, 4 bytes a pixel
  COLORREF At(int x, int y) const {
    const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
    return RGB(p[2], p[1], p[0]);
  }
};

// Returns the running value without the final inversion, which Chunk applies.
inline std::uint32_t Crc(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// High byte first, as PNG and the zlib checksum require.
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, while the checksum also covers the four type letters.
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

inline std::vector<std::uint8_t> Png(const Shot& shot) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < shot.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < shot.width; ++x) {
      COLORREF c = shot.At(x, y);
      raw.push_back(GetRValue(c));
      raw.push_back(GetGValue(c));
      raw.push_back(GetBValue(c));
    }
  }
  std::vector<std::uint8_t> z{0x78, 0x01};
  // Adler-32 runs over the uncompressed bytes, filter bytes included.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes: 70000 bytes make blocks of 65535 and 4465, the
  // second marked last. The test for pos == 0 gives empty input its one final block.
  for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // The length is repeated inverted, low byte first: 4465 is written 71 11 8E EE.
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    if (last) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(shot.width));
  Put32(ihdr, static_cast<std::uint32_t>(shot.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// The client area of a window: as the screen shows it, or as drawn on the
// window's own surface (which does not wait for the screen).
enum class From { Screen, Window };

inline bool Capture(HWND hwnd, Shot& shot, From from = From::Screen) {
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  if (from == From::Screen) ClientToScreen(hwnd, &origin);
  shot.width = client.right;
  shot.height = client.bottom;
  shot.bgra.clear();
  if (shot.width <= 0 || shot.height <= 0) return false;
  // A null window gives the whole screen's DC, which is why the origin was converted to screen
  // coordinates.
  const HWND source_window = from == From::Screen ? nullptr : hwnd;
  HDC source = GetDC(source_window);
  HDC mem = CreateCompatibleDC(source);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = shot.width;
  // A negative height makes the rows top-down, as At expects.
  bmi.bmiHeader.biHeight = -shot.height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(mem, dib);
    ok = BitBlt(mem, 0, 0, shot.width, shot.height, source, origin.x, origin.y, SRCCOPY) != FALSE;
    // GDI may batch drawing, so it must finish before the bits are read directly.
    GdiFlush();
    // The bits belong to the bitmap and must be copied before it is deleted.
    shot.bgra.assign(static_cast<const std::uint8_t*>(bits),
                     static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(shot.width) * shot.height * 4);
    SelectObject(mem, old);
    DeleteObject(dib);
  }
  DeleteDC(mem);
  ReleaseDC(source_window, source);
  return ok;
}

inline bool WritePng(const Shot& shot, const std::string& path) {
  const std::vector<std::uint8_t> bytes = Png(shot);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write, and its result reveals a
  // failed flush.
  return std::fclose(f) == 0 && written;
}

}  // namespace guitest
