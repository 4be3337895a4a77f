// Writes captures in the device's layout for the PNG file test:
// photograph-like 16-bit captures (fixtures/photo_capture.h) from
// ZTK9001.PDB onwards, and one of each kind of fixtures/screen_picture.h
// (a 16-bit screen over each background; palette pictures of 16, 64 and
// 256 colours) from ZTK9101.PDB onwards.
//
// usage: make_photo_captures FOLDER COUNT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"
#include "fixtures/photo_capture.h"
#include "fixtures/screen_picture.h"

namespace {

bool Write(const std::string& folder, int number, const std::vector<std::uint8_t>& capture) {
  const std::string path = folder + "/ZTK" + std::to_string(number) + ".PDB";
  if (fixtures::WriteBytes(path, capture)) return true;
  std::fprintf(stderr, "make_photo_captures: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_photo_captures FOLDER COUNT\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  for (int i = 1; i <= count; ++i)
    if (!Write(folder, 9000 + i,
               fixtures::DeviceLayoutPdb(fixtures::MakePhotoPicture(320, 480, static_cast<std::uint32_t>(i)))))
      return 1;
  int number = 9101;
  for (const auto background : {fixtures::ScreenBackground::Flat, fixtures::ScreenBackground::Gradient,
                                fixtures::ScreenBackground::Checkered}) {
    const auto seed = static_cast<std::uint32_t>(number);
    if (!Write(folder, number++, fixtures::DeviceLayoutPdb(fixtures::MakeScreenPicture(320, 320, seed, background))))
      return 1;
  }
  for (const int colors : {16, 64, 256})
    if (!Write(folder, number++,
               fixtures::PalettePictureCapture(fixtures::MakePalettePicture(320, 320, colors, 7), colors)))
      return 1;
  return 0;
}
