// Makes the files of the end-to-end run: three capture files to collect
// (two PDB captures and a BSV capture named ZTK*), one capture the collect
// command must pass over, and for each ZTK capture the BMP file a save-all
// must produce with the given options. The expected files are written here
// with code of their own, from the test card the capture was encoded from,
// so that they do not share a line with the program under test.
//
//   e2e_captures CAPTURE_FOLDER EXPECTED_FOLDER FRAME_COLOR FRAME_INSIDE SCREEN_ONLY
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"
#include "fixtures/capture_builder.h"

namespace {

struct Sample {
  const char* name;
  std::int32_t width, height;
  int bits_per_pixel;
  int tile_width, tile_height;
  std::uint8_t rows_below_screen;
  int records;  // 0: a BSV capture
};

// Different depths, tilings, containers and screen rows, so that a mix-up
// between the files shows.
const Sample kSamples[] = {
    {"ZTK0001.PDB", 160, 160, 8, 32, 32, 0, 1},
    {"ZTK0002.PDB", 320, 480, 16, 32, 32, 160, 3},
    {"ZTK0003.BSV", 96, 64, 4, 32, 16, 4, 0},
};
const Sample kPassedOver = {"OTHER.PDB", 64, 64, 2, 32, 32, 0, 1};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 24-bit bottom-up BMP; an image with no pixels gives an empty file.
std::vector<std::uint8_t> Bmp(const capture::Rgb24Image& img) {
  std::vector<std::uint8_t> out;
  if (img.width <= 0 || img.height <= 0) return out;
  const std::uint32_t row = (static_cast<std::uint32_t>(img.width) * 3 + 3) / 4 * 4;
  const std::uint32_t size = row * static_cast<std::uint32_t>(img.height);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + size);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(img.width));
  Put32(out, static_cast<std::uint32_t>(img.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, size);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (std::int32_t y = img.height - 1; y >= 0; --y) {
    const std::uint8_t* p = img.Row(y);
    out.insert(out.end(), p, p + img.RowBytes());
    out.resize(out.size() + (row - img.RowBytes()), 0);
  }
  return out;
}

capture::Rgb24Image Expected(capture::Rgb24Image img, const Sample& s, std::uint32_t colour,
                             bool inside, bool screen_only) {
  const std::int32_t screen_rows = img.height - s.rows_below_screen;
  if (screen_only && img.height > screen_rows) {
    img.height = screen_rows;
    img.pixels.resize(img.RowBytes() * static_cast<std::size_t>(screen_rows));
  }
  const std::int32_t off = inside ? 0 : 1;
  capture::Rgb24Image out;
  out.width = img.width + 2 * off;
  out.height = img.height + 2 * off;
  out.pixels.assign(out.RowBytes() * static_cast<std::size_t>(out.height), 0);
  for (std::int32_t y = 0; y < img.height; ++y)
    for (std::int32_t x = 0; x < img.width * 3; ++x)
      out.Row(y + off)[(x + off * 3)] = img.Row(y)[x];
  for (std::int32_t y = 0; y < out.height; ++y)
    for (std::int32_t x = 0; x < out.width; ++x)
      if (x == 0 || y == 0 || x == out.width - 1 || y == out.height - 1) {
        std::uint8_t* p = out.Row(y) + x * 3;
        p[0] = static_cast<std::uint8_t>(colour >> 16);
        p[1] = static_cast<std::uint8_t>(colour >> 8);
        p[2] = static_cast<std::uint8_t>(colour);
      }
  return out;
}

bool WriteCapture(const std::string& folder, const Sample& s, capture::Rgb24Image* card) {
  *card = fixtures::MakeTestCard(s.width, s.height, s.bits_per_pixel);
  const auto payload = fixtures::EncodePayload(*card, s.bits_per_pixel, s.tile_width,
                                                  s.tile_height, s.rows_below_screen);
  const auto bytes = s.records ? fixtures::WrapPdb(payload, static_cast<std::size_t>(s.records))
                               : fixtures::WrapBsv(payload);
  return fixtures::WriteBytes(folder + "\\" + s.name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: e2e_captures CAPTURES EXPECTED FRAME_COLOR FRAME_INSIDE SCREEN_ONLY\n");
    return 2;
  }
  const std::string captures = argv[1], expected = argv[2];
  const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const bool inside = std::atoi(argv[4]) != 0, screen_only = std::atoi(argv[5]) != 0;
  capture::Rgb24Image card;
  for (const Sample& s : kSamples) {
    if (!WriteCapture(captures, s, &card)) return 1;
    std::string bmp_name = s.name;
    bmp_name.replace(bmp_name.size() - 3, 3, "BMP");
    if (!fixtures::WriteBytes(expected + "\\" + bmp_name,
                                 Bmp(Expected(card, s, colour, inside, screen_only))))
      return 1;
  }
  return WriteCapture(captures, kPassedOver, &card) ? 0 : 1;
}
