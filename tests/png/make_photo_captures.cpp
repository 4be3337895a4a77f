// Writes photograph-like 16-bit captures in the device's layout
// (fixtures/photo_capture.h) for the PNG file test: ZTK9001.PDB onwards.
//
// usage: make_photo_captures FOLDER COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/capture_builder.h"
#include "fixtures/photo_capture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_photo_captures FOLDER COUNT\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  for (int i = 1; i <= count; ++i) {
    const std::string path = std::string(argv[1]) + "/ZTK" + std::to_string(9000 + i) + ".PDB";
    const capture::Rgb24Image picture =
        fixtures::MakePhotoPicture(320, 480, static_cast<std::uint32_t>(i));
    if (!fixtures::WriteBytes(path, fixtures::DeviceLayoutPdb(picture))) {
      std::fprintf(stderr, "make_photo_captures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
