// PNG output over zlib: the container, the chunks, their CRCs, the row
// filters and the choice of colour type are ours; zlib compresses.
//
// A picture of at most 256 colours is written with a palette, at the
// smallest bit depth that holds them (1, 2, 4 or 8 bits a pixel), the
// palette in the order the colours first appear (top row first); any other
// picture as 8-bit RGB. No time or text chunk: the same picture always gives
// the same bytes, on every platform built with the same zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/rgb24_image.h"
#include "output/byte_sink.h"

namespace output {

using capture::Rgb24Image;

// Default: the encoder's usual search; Max: every filter and compression
// setting tried, for the smallest file.
enum class PngEffort { Default, Max };

enum class PngError {
  None,
  TooLarge,     // a row does not fit the compressor's counters on this platform
  ShortBuffer,  // the picture's buffer holds fewer bytes than its size promises
  ZlibFailed,   // the compressor could not start or failed (out of memory)
  SinkFailed,   // the sink refused bytes (it says why)
};

// The largest IDAT chunk the encoder writes: the compressed stream is cut
// into chunks of this many bytes (the last one shorter).
inline constexpr std::size_t kPngMaxIdat = std::size_t{1} << 30;

// Encodes image as a whole PNG file into out (resized; its capacity is
// reused). A picture with no pixels gives no bytes, as the BMP writer does:
// such a picture is saved as an empty file. On an error out is empty.
// idat_max cuts the stream into chunks of at most that many bytes (at least
// 1); the default makes one chunk of any picture we can decode.
[[nodiscard]] PngError EncodePng(const Rgb24Image& image, std::vector<std::uint8_t>& out,
                                 std::size_t idat_max = kPngMaxIdat);
// The same into a sink, for a file written as it is made.
[[nodiscard]] PngError EncodePng(const Rgb24Image& image, ByteSink& out);

}  // namespace output
