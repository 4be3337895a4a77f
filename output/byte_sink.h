// Where an encoder's bytes go as it makes them: a buffer in memory, or a
// file written in pieces, so that no whole file need be held at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace output {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends n bytes; false when they could not be taken (the sink keeps
  // why), and the encoder then stops.
  virtual bool Write(const std::uint8_t* data, std::size_t n) = 0;
  // Overwrites n bytes written before, from offset on: a field whose value
  // is known only after what follows it (a chunk's length).
  virtual bool Fill(std::uint64_t offset, const std::uint8_t* data, std::size_t n) = 0;
  // How many bytes were appended so far.
  virtual std::uint64_t size() const = 0;
};

// Into a vector (cleared first; its capacity kept).
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) { out_.clear(); }
  bool Write(const std::uint8_t* data, std::size_t n) override {
    out_.insert(out_.end(), data, data + n);
    return true;
  }
  bool Fill(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override {
    if (offset > out_.size() || n > out_.size() - offset) return false;
    std::memcpy(out_.data() + offset, data, n);
    return true;
  }
  std::uint64_t size() const override { return out_.size(); }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace output
