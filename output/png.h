// PNG output over zlib: the container, the chunks, their CRCs, the row
// filters, the palette and the choice of coding are ours; zlib compresses.
//
// A picture of at most 256 colours is written with a palette, at the
// smallest bit depth that holds them (1, 2, 4 or 8 bits a pixel); any other
// picture as 8-bit RGB. The filters, the palette's order and zlib's settings
// are chosen per picture by measuring codings of the picture itself
// (png_choice.h). No time chunk and no text but the creation time a caller
// asks for: the same picture and options always give the same bytes, on
// every platform built with the same zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "capture/rgb24_image.h"

namespace output {

using capture::Rgb24Image;

enum class PngError {
  None,
  TooLarge,     // a row does not fit the compressor's counters on this platform
  ShortBuffer,  // the picture's buffer holds fewer bytes than its size promises
  ZlibFailed,   // the compressor could not start or failed (out of memory)
  BadText,      // the creation time holds a byte a PNG text cannot (NUL, or beyond 79 + 1000 bytes)
  SinkFailed,   // the sink refused a piece of the file
};

enum class PngEffort {
  Default,  // a quick trial of a few codings, the best written once
  Max,      // every filter, palette order and zlib setting tried on the whole picture: for archives
};

struct PngOptions {
  PngEffort effort = PngEffort::Default;
  // A tEXt chunk "Creation Time" with this text, before the image data
  // (RFC 1123, see PngCreationTime); empty: none.
  std::string creation_time;
};

// The file's bytes in order, piece by piece; false stops the encoding
// (SinkFailed). The compressed pixels come in IDAT chunks of at most
// kPngIdatChunk bytes of data, each handed over whole as it fills, so a
// sink that writes them out holds no more than one chunk at a time.
using PngSink = std::function<bool(std::span<const std::uint8_t>)>;

inline constexpr std::size_t kPngIdatChunk = std::size_t{1} << 18;

// Encodes image as a whole PNG file through sink. A picture with no pixels
// gives no bytes, as the BMP writer does: such a picture is saved as an
// empty file.
[[nodiscard]] PngError EncodePng(const Rgb24Image& image, const PngSink& sink,
                                 const PngOptions& options = {});

// The same into out (resized; its capacity is reused). On an error out is
// empty.
[[nodiscard]] PngError EncodePng(const Rgb24Image& image, std::vector<std::uint8_t>& out,
                                 const PngOptions& options = {});

// A moment (whole seconds since 1970-01-01 UTC, any year a file time can
// hold) as the creation time PNG recommends, RFC 1123 in UTC:
// "Sun, 03 Jan 2027 11:33:18 +0000".
std::string PngCreationTime(std::int64_t unix_seconds);

}  // namespace output
