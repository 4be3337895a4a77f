// The one way capture code reads bytes: every access names an offset and a
// length and is checked against the bytes' size before it happens, so no
// arithmetic on a file's fields can reach outside them. Numbers are
// assembled from bytes in big-endian order; nothing is overlaid on the
// bytes. The bytes are a span held in memory (ByteReader) or a payload read
// piece by piece as it is asked for (PayloadReader), whose pieces stay
// valid until the next access.
#pragma once

#include <cstdint>
#include <span>

#include "capture/payload_source.h"

namespace capture {

// Bytes held in memory.
class SpanBytes {
 public:
  SpanBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }
  const std::uint8_t* Bytes(std::uint64_t off, std::uint64_t) const { return bytes_.data() + off; }
  bool failed() const { return false; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A payload read as it is asked for; a piece that could not be read is
// remembered (failed()), apart from one outside the payload.
class SourceBytes {
 public:
  explicit SourceBytes(PayloadSource& source) : source_(&source), size_(source.size()) {}
  std::uint64_t size() const { return size_; }
  const std::uint8_t* Bytes(std::uint64_t off, std::uint64_t n) {
    const std::uint8_t* p = source_->Bytes(off, n);
    if (!p) failed_ = true;
    return p;
  }
  bool failed() const { return failed_; }

 private:
  PayloadSource* source_;
  std::uint64_t size_;
  bool failed_ = false;
};

template <class Bytes>
class CheckedReader {
 public:
  template <class From>
  explicit CheckedReader(From&& from) : bytes_(from) {}

  std::uint64_t size() const { return bytes_.size(); }

  // True when n bytes at off lie inside. Written so that it cannot overflow.
  bool Has(std::uint64_t off, std::uint64_t n) const {
    const std::uint64_t len = bytes_.size();
    return n <= len && off <= len - n;
  }

  // The n bytes at off, or nullptr when they do not all lie inside (or, for
  // a payload read in pieces, could not be read: read_failed()).
  const std::uint8_t* At(std::uint64_t off, std::uint64_t n) {
    return Has(off, n) ? bytes_.Bytes(off, n) : nullptr;
  }

  // Field readers: an access outside the bytes yields 0 and clears ok(), so
  // a whole header can be read field by field and tested once.
  std::uint8_t U8(std::uint64_t off) {
    const std::uint8_t* p = Take(off, 1);
    return p ? p[0] : 0;
  }
  std::uint16_t U16(std::uint64_t off) {
    const std::uint8_t* p = Take(off, 2);
    return p ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : 0;
  }
  std::int16_t S16(std::uint64_t off) { return static_cast<std::int16_t>(U16(off)); }
  std::uint32_t U32(std::uint64_t off) {
    const std::uint8_t* p = Take(off, 4);
    return p ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]}
             : 0;
  }
  // True when the n bytes at off lie inside and equal tag.
  bool Tag(std::uint64_t off, const char* tag, std::uint64_t n) {
    const std::uint8_t* p = Take(off, n);
    if (!p) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (p[i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
  }

  bool ok() const { return ok_; }
  bool read_failed() const { return bytes_.failed(); }

 private:
  const std::uint8_t* Take(std::uint64_t off, std::uint64_t n) {
    const std::uint8_t* p = At(off, n);
    if (!p) ok_ = false;
    return p;
  }

  Bytes bytes_;
  bool ok_ = true;
};

using ByteReader = CheckedReader<SpanBytes>;
using PayloadReader = CheckedReader<SourceBytes>;

}  // namespace capture
