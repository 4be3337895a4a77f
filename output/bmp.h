// Windows BMP output (24 bits per pixel, uncompressed, bottom-up) and the
// framed copy.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/rgb24_image.h"
#include "output/byte_sink.h"

namespace output {

using capture::Rgb24Image;

// Bytes of one stored row: width * 3 rounded up to a multiple of 4.
std::uint64_t BmpRowSize(std::int32_t width);
// Total file size for a picture: 54 + row size * height, or 0 for a picture
// with no pixels (such a picture is written as an empty file).
std::uint64_t BmpFileSize(std::int32_t width, std::int32_t height);

// Encodes image as a whole BMP file into out, the header first, then the
// rows bottom-up one by one. A picture with no pixels gives no bytes, as
// does one too large for the header's 32-bit sizes. False when the sink
// refused bytes.
[[nodiscard]] bool EncodeBmp(const Rgb24Image& image, ByteSink& out);
// The same into a vector (its capacity reused): the picture work of a job
// that runs beside others, whose file is written later.
inline void EncodeBmp(const Rgb24Image& image, std::vector<std::uint8_t>& out) {
  VectorSink sink(out);
  (void)EncodeBmp(image, sink);  // a vector takes every byte
}

// The framed copy, into out (its buffer reused when large enough, so that a
// batch frames picture after picture without allocating; out must not be
// image): with inside, the same size with the outermost ring of pixels
// replaced by the frame colour; otherwise w + 2 by h + 2 with the picture at
// (1, 1) and a one-pixel ring of the frame colour around it. color is
// 0x00BBGGRR (red in the lowest byte).
//
// False, allocating nothing and out then empty, when the copy would hold
// more pixels than any raster may (capture::kMaxRasterPixels; a picture of
// no rows but a huge width gets a frame 2 rows high and that width), or
// when image's buffer is short of its size.
[[nodiscard]] bool MakeFramedCopy(const Rgb24Image& image, std::uint32_t color, bool inside,
                                  Rgb24Image& out);

}  // namespace output
