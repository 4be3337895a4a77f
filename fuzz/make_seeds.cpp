// Writes the fuzzer's seed captures into a folder: small test cards at
// every depth in two tile layouts, each as a PDB capture (several records)
// and as a BSV capture, plus a few odd but valid payloads.
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/capture_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  auto put = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (!fixtures::WriteBytes(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
      return false;
    }
    ++written;
    return true;
  };
  struct Layout {
    int tile_w, tile_h;
  };
  for (const int bpp : {1, 2, 4, 8, 16}) {
    for (const Layout l : {Layout{32, 4}, Layout{8, 8}}) {
      const auto payload = fixtures::TestCardPayload(32, 16, bpp, l.tile_w, l.tile_h, 2);
      const std::string stem =
          "card" + std::to_string(bpp) + "_" + std::to_string(l.tile_w) + "x" + std::to_string(l.tile_h);
      if (!put(stem + ".pdb", fixtures::WrapPdb(payload, 3))) return 1;
      if (!put(stem + ".bsv", payload)) return 1;
    }
  }
  // Surplus pixels into the next tile, a short tile, a depth without a mode.
  fixtures::PayloadDesc desc;
  desc.tile_width = 3;
  desc.tile_height = 2;
  desc.tile_cols = 2;
  desc.tile_rows = 2;
  desc.bits_per_pixel = 2;
  desc.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int t = 0; t < 4; ++t) {
    fixtures::TileDesc tile;
    tile.bytes_per_row = 1;
    tile.row_count = static_cast<std::int16_t>(t == 3 ? 1 : 3 - t / 2);
    tile.data = {0x1B, 0xE4, 0x55};
    desc.tiles.push_back(tile);
  }
  desc.tiles[2].row_count = 2;
  desc.tiles[3].row_count = 1;
  if (!put("odd2.bsv", fixtures::BuildPayload(desc))) return 1;
  desc.bits_per_pixel = 24;
  if (!put("nomode.pdb", fixtures::WrapPdb(fixtures::BuildPayload(desc), 2))) return 1;
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
