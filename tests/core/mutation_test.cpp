// Every byte of a small good capture changed in turn, and the file cut at
// every length: each variant must give a clean result. Meant to be run under
// AddressSanitizer and UndefinedBehaviorSanitizer as well (PELLTRIM_SANITIZE).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/decoder.h"
#include "capture/limits.h"
#include "fixtures/capture_builder.h"
#include "fixtures/payload_access.h"
#include "output/bmp.h"
#include "tests/core/scratch_folder.h"

namespace {

using capture::CaptureError;
using capture::Rgb24Image;
using Bytes = std::vector<std::uint8_t>;

Rgb24Image Marker() {
  Rgb24Image img;
  img.width = 1;
  img.height = 1;
  img.pixels = {9, 8, 7};
  return img;
}

// Decodes and encodes one payload; checks the outcome is consistent.
void CheckPayload(const Bytes& payload, std::vector<std::uint8_t>& bmp,
                  const std::string& what) {
  Rgb24Image dest = Marker();
  std::int32_t rows = 0;
  const CaptureError e = fixtures::DecodeBytes(payload, dest, rows);
  if (e == CaptureError::None) {
    ASSERT_GE(dest.width, 0) << what;
    ASSERT_GE(dest.height, 0) << what;
    ASSERT_EQ(dest.pixels.size(), dest.RowBytes() * static_cast<std::size_t>(dest.height)) << what;
    output::EncodeBmp(dest, bmp);
    ASSERT_EQ(bmp.size(), output::BmpFileSize(dest.width, dest.height)) << what;
    // Framed both ways: made and written whole, or refused only because the
    // copy would exceed the raster limit.
    for (const bool inside : {false, true}) {
      Rgb24Image framed;
      const std::int64_t grow = inside ? 0 : 2;
      if (output::MakeFramedCopy(dest, 0x00123456, inside, framed)) {
        ASSERT_EQ(framed.width, dest.width + grow) << what;
        output::EncodeBmp(framed, bmp);
        ASSERT_EQ(bmp.size(), output::BmpFileSize(framed.width, framed.height)) << what;
      } else {
        ASSERT_FALSE(capture::WithinRasterLimit(dest.width + grow, dest.height + grow)) << what;
      }
    }
  } else {
    ASSERT_EQ(dest, Marker()) << what << ": " << capture::ErrorText(e);
  }
}

// Every single-byte change of bytes, then every cut.
void ForEachVariant(const Bytes& good, const std::function<void(const Bytes&, const std::string&)>& f) {
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (const int kind : {0, 1, 2}) {
      Bytes b = good;
      b[i] = kind == 0 ? static_cast<std::uint8_t>(~b[i]) : kind == 1 ? 0 : 0xFF;
      f(b, "byte " + std::to_string(i) + (kind == 0 ? " flipped" : kind == 1 ? " zeroed" : " 0xFF"));
    }
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    f(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), "cut at " + std::to_string(n));
  }
}

// Small captures: a 4-bit test card in four tiles, a 16-bit one in two, a
// 1-bit one whose rows run past the tile width. A few hundred bytes each.
std::vector<Bytes> SmallPayloads() {
  std::vector<Bytes> out;
  out.push_back(fixtures::TestCardPayload(16, 8, 4, 8, 4, 2));
  out.push_back(fixtures::TestCardPayload(8, 4, 16, 4, 4, 1));
  fixtures::PayloadDesc desc;
  desc.tile_width = 4;
  desc.tile_height = 2;
  desc.tile_cols = 2;
  desc.tile_rows = 2;
  desc.bits_per_pixel = 1;
  desc.palette = {{255, 255, 255}, {0, 0, 0}};
  for (int t = 0; t < 4; ++t) {
    fixtures::TileDesc tile;
    tile.bytes_per_row = 1;
    tile.row_count = 2;
    tile.data = {0xA5, 0x3C};
    desc.tiles.push_back(tile);
  }
  out.push_back(fixtures::BuildPayload(desc));
  return out;
}

TEST(MutationTest, PayloadsDecodeCleanly) {
  std::vector<std::uint8_t> bmp;
  for (const Bytes& good : SmallPayloads()) {
    ASSERT_LT(good.size(), 400u);
    {
      Rgb24Image dest;
      std::int32_t rows = 0;
      ASSERT_EQ(fixtures::DecodeBytes(good, dest, rows), CaptureError::None);
    }
    ForEachVariant(good, [&](const Bytes& b, const std::string& what) {
      CheckPayload(b, bmp, what);
    });
    // Every single bit, too: fields change by small steps that way.
    for (std::size_t i = 0; i < good.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        Bytes b = good;
        b[i] ^= static_cast<std::uint8_t>(1u << bit);
        CheckPayload(b, bmp, "byte " + std::to_string(i) + " bit " + std::to_string(bit));
      }
    }
  }
}

TEST(MutationTest, PdbFilesReadCleanly) {
  const Bytes payload = SmallPayloads()[0];
  const Bytes good = fixtures::WrapPdb(payload, 3);
  ASSERT_GT(good.size(), 200u);
  ASSERT_LT(good.size(), 400u);

  const scratch::ScratchFolder dir;
  const std::string pdb = dir / "ZTK0001.PDB";

  ASSERT_TRUE(fixtures::WriteBytes(pdb, good));
  ASSERT_TRUE(capture::IsPdbCapture(pdb));
  ASSERT_EQ(fixtures::ReadPayloadOf(pdb).payload, payload);

  std::vector<std::uint8_t> bmp;
  int read_ok = 0, read_failed = 0;
  ForEachVariant(good, [&](const Bytes& b, const std::string& what) {
    ASSERT_TRUE(fixtures::WriteBytes(pdb, b)) << what;
    (void)capture::IsPdbCapture(pdb);
    const fixtures::PayloadRead r = fixtures::ReadPayloadOf(pdb);
    // Decoded straight from the file, as a save reads it, piece by piece:
    // the same picture as from the payload read whole, or the same failure.
    {
      std::optional<capture::CaptureFile> file = capture::CaptureFile::Open(pdb);
      ASSERT_TRUE(file) << what;
      CaptureError open_error = CaptureError::None;
      const auto source = file->OpenPayload(capture::Form::Pdb, &open_error, nullptr);
      ASSERT_EQ(source != nullptr, r.ok()) << what;
      if (source) {
        Rgb24Image streamed = Marker(), whole = Marker();
        std::int32_t rows = 0, whole_rows = 0;
        const CaptureError e = capture::DecodeCapture(*source, streamed, rows);
        ASSERT_EQ(e, fixtures::DecodeBytes(r.payload, whole, whole_rows)) << what;
        ASSERT_EQ(streamed, whole) << what;
      }
    }
    if (!r.ok()) {
      ASSERT_TRUE(r.payload.empty()) << what;
      ++read_failed;
      return;
    }
    // Never more than the file held, nor a buffer larger than the payload.
    ASSERT_LE(r.payload.size(), b.size()) << what;
    ASSERT_EQ(r.payload.capacity(), r.payload.size()) << what;
    ++read_ok;
    CheckPayload(r.payload, bmp, what);
  });
  EXPECT_GT(read_ok, 0);
  EXPECT_GT(read_failed, 0);
}

}  // namespace
