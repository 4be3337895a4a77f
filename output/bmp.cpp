#include "output/bmp.h"

#include <cstring>

#include "capture/limits.h"

namespace output {

namespace {

constexpr std::size_t kHeaderSize = 54;  // file header 14 + info header 40

// True when the picture's buffer holds every byte its size promises, so
// that no row access can reach past it.
bool HoldsAllRows(const Rgb24Image& image) {
  if (image.width <= 0 || image.height <= 0) return true;
  return image.pixels.size() / image.RowBytes() >= static_cast<std::size_t>(image.height);
}

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Paints count pixels from p on with one colour: the first pixel, then
// copies of what is already painted, doubling, so a long frame row costs a
// few calls rather than one a pixel.
void FillPixels(std::uint8_t* p, std::size_t count, const std::uint8_t bgr[3]) {
  if (count == 0) return;
  std::memcpy(p, bgr, 3);
  const std::size_t total = 3 * count;
  for (std::size_t done = 3; done < total;) {
    const std::size_t n = done < total - done ? done : total - done;
    std::memcpy(p + done, p, n);
    done += n;
  }
}

}  // namespace

std::uint64_t BmpRowSize(std::int32_t width) {
  if (width <= 0) return 0;
  return (static_cast<std::uint64_t>(width) * 24 + 31) / 32 * 4;
}

std::uint64_t BmpFileSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return kHeaderSize + BmpRowSize(width) * static_cast<std::uint64_t>(height);
}

bool EncodeBmp(const Rgb24Image& image, ByteSink& out) {
  const std::uint64_t file_size = BmpFileSize(image.width, image.height);
  // The header's size fields are 32 bits wide; a picture that does not fit
  // them (or whose buffer is short) is not encoded at all.
  if (file_size == 0 || file_size > 0xFFFFFFFFu || !HoldsAllRows(image)) return true;
  const std::size_t row_size = static_cast<std::size_t>(BmpRowSize(image.width));
  const std::size_t pixel_bytes = image.RowBytes();
  const auto image_size = static_cast<std::uint32_t>(file_size - kHeaderSize);

  std::uint8_t h[kHeaderSize];
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(file_size));
  Put16(h + 6, 0);
  Put16(h + 8, 0);
  Put32(h + 10, kHeaderSize);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(image.width));
  Put32(h + 22, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 30, 0);
  Put32(h + 34, image_size);
  Put32(h + 38, 0);
  Put32(h + 42, 0);
  Put32(h + 46, 0);
  Put32(h + 50, 0);
  if (!out.Write(h, sizeof h)) return false;

  // A row and its padding go together; the padding bytes are zero.
  const std::uint8_t zeros[3] = {0, 0, 0};
  for (std::int32_t y = image.height - 1; y >= 0; --y) {
    if (!out.Write(image.Row(y), pixel_bytes)) return false;
    if (row_size != pixel_bytes && !out.Write(zeros, row_size - pixel_bytes)) return false;
  }
  return true;
}

bool MakeFramedCopy(const Rgb24Image& image, std::uint32_t color, bool inside, Rgb24Image& out) {
  // Only the low three bytes count (blue, green, red of 0x00BBGGRR); what a
  // value with a non-zero high byte means is for the caller to settle.
  const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(color >> 16),
                               static_cast<std::uint8_t>(color >> 8),
                               static_cast<std::uint8_t>(color)};
  const std::int64_t w = image.width > 0 ? image.width : 0;
  const std::int64_t h = image.height > 0 ? image.height : 0;
  const std::int32_t border = inside ? 0 : 1;
  // The copy's sides in 64 bits: w + 2 may not fit the raster's 32-bit
  // width, and the copy of a picture with no rows is 2 rows of w + 2.
  const std::int64_t out_w = w + 2 * border;
  const std::int64_t out_h = h + 2 * border;
  if (!HoldsAllRows(image) || !capture::WithinRasterLimit(out_w, out_h)) {
    out.width = 0;
    out.height = 0;
    out.pixels.clear();
    return false;
  }
  // Within the limit, with the other side at least 1 (or the copy is
  // empty): each side fits 32 bits.
  out.width = static_cast<std::int32_t>(out_w);
  out.height = static_cast<std::int32_t>(out_h);
  if (out.Empty()) {
    out.pixels.clear();
    return true;
  }
  out.pixels.resize(out.RowBytes() * static_cast<std::size_t>(out.height));

  const std::size_t width = static_cast<std::size_t>(out.width);
  for (std::int32_t y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.Row(y);
    if (y == 0 || y == out.height - 1) {
      FillPixels(row, width, bgr);
      continue;
    }
    if (w > 0) std::memcpy(row + 3 * border, image.Row(y - border), image.RowBytes());
    FillPixels(row, 1, bgr);
    FillPixels(row + 3 * (width - 1), 1, bgr);
  }
  return true;
}

}  // namespace output
