/*
 * Builds PNG chunks in place: eight bytes are set aside for length and type, the data follows, and
 * CloseChunk then fills in the length and appends the CRC. ChunkBuffer gathers finished chunks
 * until SendTo, while IdatChunks keeps one chunk open, sending it whenever it is full and at
 * Finish if data remains.
 */
#include "output/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace output::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The CRC of a chunk covers its type and data, which lie together; a
// chunk holds at most kPngIdatChunk bytes, within zlib's counter.
std::uint32_t ChunkCrc(const std::uint8_t* type_and_data, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), type_and_data, static_cast<uInt>(n)));
}

// Ends the chunk that begins at at in bytes: its length and CRC.
void CloseChunk(std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The length field counts data alone, the CRC type and data: 13 data bytes store 13 and are
  // summed over 17.
  const std::size_t n = bytes.size() - at - 8;
  PutBe32(&bytes[at], static_cast<std::uint32_t>(n));
  const std::uint32_t crc = ChunkCrc(&bytes[at + 4], 4 + n);
  bytes.resize(bytes.size() + 4);
  PutBe32(&bytes[bytes.size() - 4], crc);
}

}  // namespace

void ChunkBuffer::Signature() { bytes_.insert(bytes_.end(), std::begin(kSignature), std::end(kSignature)); }

void ChunkBuffer::Add(const char (&type)[5], const std::uint8_t* data, std::size_t n) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + 8);
  std::memcpy(&bytes_[at + 4], type, 4);
  if (n != 0) bytes_.insert(bytes_.end(), data, data + n);
  CloseChunk(bytes_, at);
}

bool ChunkBuffer::SendTo(const PngSink& sink) {
  const bool ok = sink(bytes_);
  bytes_.clear();
  return ok;
}

// Holds sink by reference, so it must outlive this object.
IdatChunks::IdatChunks(const PngSink& sink) : sink_(sink) {
  // Room for the 8 bytes in front and the CRC, so a full chunk closes without reallocating.
  chunk_.reserve(kPngIdatChunk + 12);
  chunk_.resize(8);
  std::memcpy(&chunk_[4], "IDAT", 4);
}

bool IdatChunks::Add(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    // At least 1, since a full chunk is sent and reset at once.
    const std::size_t step = std::min(n, kPngIdatChunk - (chunk_.size() - 8));
    chunk_.insert(chunk_.end(), data, data + step);
    data += step;
    n -= step;
    if (chunk_.size() - 8 == kPngIdatChunk && !Send()) return false;
  }
  return true;
}

// Only the 8 leading bytes means no data is waiting, so no empty IDAT is sent.
bool IdatChunks::Finish() { return chunk_.size() == 8 || Send(); }

bool IdatChunks::Send() {
  CloseChunk(chunk_, 0);
  const bool ok = sink_(chunk_);
  chunk_.resize(8);
  return ok;
}

}  // namespace output::png
