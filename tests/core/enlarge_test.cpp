// Whole-number enlargement (capture/enlarge.h) and where the save engine
// applies it: after the cut, before the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/enlarge.h"
#include "capture/limits.h"
#include "convert/save_engine.h"
#include "fixtures/capture_builder.h"
#include "sys/file_io.h"
#include "tests/core/capture_source.h"
#include "tests/core/scratch_folder.h"

namespace {

using capture::Rgb24Image;

// Pixel i of a w by h picture is (i, i + 100, i + 200) in blue, green, red
// (mod 256): every pixel tells where it came from.
Rgb24Image Numbered(std::int32_t w, std::int32_t h) {
  Rgb24Image image;
  image.width = w;
  image.height = h;
  for (std::int32_t i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) image.pixels.push_back(static_cast<std::uint8_t>(i + 100 * c));
  return image;
}

TEST(Enlarge, EachPixelBecomesABlockOfItsColour) {
  const struct {
    std::int32_t w, h;
    int factor;
  } cases[] = {{1, 1, 1}, {1, 1, 8}, {3, 2, 2}, {2, 3, 3}, {5, 1, 7}, {1, 4, 8}, {7, 0, 4}};
  for (const auto& c : cases) {
    const Rgb24Image image = Numbered(c.w, c.h);
    Rgb24Image out;
    ASSERT_TRUE(capture::EnlargeInto(image, c.factor, out)) << c.w << "x" << c.h;
    ASSERT_EQ(out.width, c.w * c.factor);
    ASSERT_EQ(out.height, c.h * c.factor);
    ASSERT_EQ(out.pixels.size(), out.RowBytes() * static_cast<std::size_t>(out.height));
    for (std::int32_t y = 0; y < out.height; ++y)
      for (std::int32_t x = 0; x < out.width; ++x)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(out.Row(y)[3 * x + k], image.Row(y / c.factor)[3 * (x / c.factor) + k])
              << c.w << "x" << c.h << " by " << c.factor << " at " << x << "," << y;
  }
}

TEST(Enlarge, RefusesWhatNoRasterMayHoldWithoutAllocating) {
  Rgb24Image out, picture = Numbered(2, 2);
  // A buffer kept from an earlier picture is given up, never left stale.
  ASSERT_TRUE(capture::EnlargeInto(picture, 2, out));
  for (const int factor : {0, -1, 9}) {
    EXPECT_FALSE(capture::EnlargeInto(picture, factor, out)) << factor;
    EXPECT_TRUE(out.Empty());
    EXPECT_TRUE(out.pixels.empty());
  }
  // 1,024 by 1,025 at 8: 8,192 by 8,200, eight rows past 8,192 by 8,192.
  Rgb24Image tall;
  tall.width = 1024;
  tall.height = 1025;
  tall.pixels.resize(tall.RowBytes() * 1025);
  ASSERT_GT(std::int64_t{8192} * 8200, capture::kMaxRasterPixels);
  Rgb24Image fresh;
  EXPECT_FALSE(capture::EnlargeInto(tall, 8, fresh));
  EXPECT_EQ(fresh.pixels.capacity(), 0u);
  // A buffer short of the size it claims.
  picture.pixels.pop_back();
  EXPECT_FALSE(capture::EnlargeInto(picture, 2, out));
}

// The engine enlarges after the cut and frames the enlarged picture: an
// inside frame then covers the enlarged picture's outer ring only, so a 2 by
// 2 picture at 2 keeps 4 of its own pixels and its source may go.
TEST(Enlarge, TheEngineEnlargesBeforeTheFrame) {
  // Pixel i of the capture's 2 by 2 picture: blue 64 i, green 16 (i + 4),
  // red 192 - 64 i, each exact in 5-6-5.
  const auto own_of = [](int i) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(64 * i),
                                     static_cast<std::uint8_t>(16 * (i + 4)),
                                     static_cast<std::uint8_t>(192 - 64 * i)};
  };
  Rgb24Image picture;
  picture.width = picture.height = 2;
  for (int i = 0; i < 4; ++i)
    for (const std::uint8_t v : own_of(i)) picture.pixels.push_back(v);
  scratch::ScratchFolder dir;
  const std::string source = dir / "A.PDB", target = dir / "A.BMP";
  convert::JobOptions options;
  options.scale = 2;
  options.frame = convert::Frame::Inside;
  options.frame_color = 0x0000FF;  // red
  options.delete_source = true;
  std::vector<convert::Outcome> outcomes;
  {
    convert::BatchSettings settings;
    settings.on_settled = [&](const convert::Outcome& o) { outcomes.push_back(o); };
    convert::Batch batch(std::move(settings));
    batch.Add(capsrc::CaptureSource(source, picture, target), options);
    batch.Finish();
  }
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].status, convert::Status::Saved);
  EXPECT_EQ(outcomes[0].reason, convert::Reason::None);
  EXPECT_TRUE(outcomes[0].source_deleted);
  const std::vector<std::uint8_t> bmp = scratch::ReadAll(target);
  // 4 by 4: 54 bytes of headers, rows of 12 bytes bottom-up.
  ASSERT_EQ(bmp.size(), 54u + 4 * 12);
  const auto pixel = [&](int x, int y) { return bmp.data() + 54 + 12 * (3 - y) + 3 * x; };
  const std::uint8_t red[3] = {0x00, 0x00, 0xFF};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool ring = x == 0 || y == 0 || x == 3 || y == 3;
      // Inside the ring, pixel (x, y) comes from picture pixel (x / 2, y / 2).
      EXPECT_EQ(std::vector<std::uint8_t>(pixel(x, y), pixel(x, y) + 3),
                ring ? std::vector<std::uint8_t>(red, red + 3) : own_of(y / 2 * 2 + x / 2))
          << x << "," << y;
    }
}

}  // namespace
