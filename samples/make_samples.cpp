// Writes the bundled sample captures: a test card at every depth, in both
// capture forms and in both screen sizes, so that a newcomer can try
// Pelltrim at once. The 320 by 480 captures carry 160 rows below the
// screen, drawn as a checkerboard unlike the screen's card, so that
// "confine to screen area" (--screen-only) visibly cuts them off.
// Beside them: one damaged capture (its tile data cut short), which a
// conversion of the folder reports as its one failure, and one good capture
// whose name a folder does not collect (only ZTK*.PDB and ZTK*.BSV count),
// to be dropped or named on its own.
//
// usage: make_samples FOLDER
#include <algorithm>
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

// The screen rows carry the test card; the rows below the screen a
// checkerboard of 16-pixel squares in the depth's darkest and lightest
// colours (exact at every depth), so the two areas cannot be mistaken.
capture::Rgb24Image SamplePicture(int width, int height, int depth, int screen_rows) {
  capture::Rgb24Image image = fixtures::MakeTestCard(width, height, depth);
  const capture::Rgb24Image card = fixtures::MakeTestCard(width, screen_rows, depth);
  std::copy(card.pixels.begin(), card.pixels.end(), image.pixels.begin());
  fixtures::PaletteColor dark{0, 0, 0};
  fixtures::PaletteColor light{248, 252, 248};  // exact in 5-6-5 too
  if (depth != 16) {
    // The palette's darkest and lightest entries.
    const auto brightness = [](const fixtures::PaletteColor& c) { return c.r + c.g + c.b; };
    const std::vector<fixtures::PaletteColor> palette = fixtures::TestCardPalette(depth);
    const auto [lo, hi] = std::minmax_element(
        palette.begin(), palette.end(),
        [&](const auto& a, const auto& b) { return brightness(a) < brightness(b); });
    dark = *lo;
    light = *hi;
  }
  for (int y = screen_rows; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      const fixtures::PaletteColor& c = ((x / 16) + (y / 16)) % 2 ? light : dark;
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return image;
}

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
    const int screen_rows = 320;
    const auto below_screen = static_cast<std::uint8_t>(s.height - screen_rows);
    const std::vector<std::uint8_t> payload = fixtures::EncodePayload(
        SamplePicture(s.width, s.height, s.depth, screen_rows), s.depth, tile_w, tile_h,
        below_screen);
    const std::vector<std::uint8_t> bytes =
        s.pdb ? fixtures::WrapPdb(payload, RecordsFor(payload.size()))
              : fixtures::WrapBsv(payload);
    const std::string path = (folder / SampleName(number, s.pdb)).string();
    if (!fixtures::WriteBytes(path, bytes)) {
      std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
      return 1;
    }
  }

  // The damaged one: a 16-bit capture whose last tiles are missing.
  std::vector<std::uint8_t> damaged = fixtures::TestCardPayload(320, 320, 16, 16, 16);
  damaged.resize(damaged.size() / 2);
  // The one a folder leaves out: a good capture under another name.
  const std::vector<std::uint8_t> uncollected =
      fixtures::WrapPdb(fixtures::TestCardPayload(320, 320, 8, 320, 16), 4);
  const struct {
    std::string name;
    const std::vector<std::uint8_t>& bytes;
  } extras[] = {{SampleName(++number, false), damaged}, {"Screenshot.PDB", uncollected}};
  for (const auto& extra : extras) {
    const std::string path = (folder / extra.name).string();
    if (!fixtures::WriteBytes(path, extra.bytes)) {
      std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%d sample captures in %s (%s is damaged; Screenshot.PDB is not collected by a folder)\n",
              number + 1, argv[1], extras[0].name.c_str());
  return 0;
}
