// Writes the bundled sample captures: a test card at every depth, in both
// capture forms and in both screen sizes, so that a newcomer can try
// Pelltrim at once. The 320 by 480 captures carry 160 rows below the
// screen, so that "confine to screen area" (--screen-only) shows.
//
// usage: make_samples FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixtures/capture_builder.h"

namespace {

struct Sample {
  int depth;
  int width;
  int height;
  bool pdb;
};

// Database records stay below 64 KB; a PDB capture spreads its payload over as
// many as that takes.
std::size_t RecordsFor(std::size_t payload_size) { return payload_size / 60000 + 1; }

std::string SampleName(int number, bool pdb) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "ZTK" + digits + (pdb ? ".PDB" : ".BSV");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_samples: cannot create %s\n", argv[1]);
    return 1;
  }

  std::vector<Sample> samples;
  for (int height : {320, 480})
    for (int depth : {1, 2, 4, 8, 16})
      for (bool pdb : {true, false}) samples.push_back({depth, 320, height, pdb});

  int number = 0;
  for (const Sample& s : samples) {
    ++number;
    // Both tile layouts a handheld writes: full-width bands and square tiles.
    const int tile_w = number % 2 ? 320 : 16;
    const int tile_h = 16;
    const auto below_screen = static_cast<std::uint8_t>(s.height - 320);
    const std::vector<std::uint8_t> payload =
        fixtures::TestCardPayload(s.width, s.height, s.depth, tile_w, tile_h, below_screen);
    const std::vector<std::uint8_t> bytes =
        s.pdb ? fixtures::WrapPdb(payload, RecordsFor(payload.size()))
              : fixtures::WrapBsv(payload);
    const std::string path = (folder / SampleName(number, s.pdb)).string();
    if (!fixtures::WriteBytes(path, bytes)) {
      std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%d sample captures in %s\n", number, argv[1]);
  return 0;
}
