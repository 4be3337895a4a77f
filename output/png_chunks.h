// PNG's container: chunks with their lengths and CRCs, handed to the
// caller's sink; the compressed stream cut into IDAT chunks as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/png.h"

namespace output::png {

// Collects chunks into one piece for the sink (the few small chunks
// before the image data go out together).
class ChunkBuffer {
 public:
  void Signature();
  void Add(const char (&type)[5], const std::uint8_t* data, std::size_t n);
  // Hands the collected bytes to sink and empties the buffer.
  bool SendTo(const PngSink& sink);

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes the compressed stream in pieces of any size and hands the sink one
// whole IDAT chunk each time kPngIdatChunk bytes of data are in, and the
// rest at Finish.
class IdatChunks {
 public:
  explicit IdatChunks(const PngSink& sink);
  bool Add(const std::uint8_t* data, std::size_t n);
  bool Finish();

 private:
  bool Send();
  const PngSink& sink_;
  std::vector<std::uint8_t> chunk_;  // length, type, data so far; then the CRC
};

}  // namespace output::png
