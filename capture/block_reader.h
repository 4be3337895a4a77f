// The records of a PDB capture, read in few system calls whatever their
// layout; the capture file's own module (capture_file.cpp, file_payload.cpp)
// uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "capture/capture_error.h"
#include "capture/capture_file.h"

namespace capture {

constexpr std::uint64_t kBlockHeaderSize = 8;

// The block headers and contents of a PDB capture, read in few system calls
// whatever the layout. Devices store a picture as many small records (4,096
// bytes of picture each), one after another: their headers lie a block's
// length apart, so a run of them is read with one read, and the contents
// that run holds are kept and copied into the payload rather than read
// again. Headers far apart (more than kGap) are read each on its own, and
// what runs may hold together is capped (kRunBudget), so that a sparse file
// of scattered records costs neither memory nor reading beyond that cap.
class BlockReader {
 public:
  BlockReader(CaptureFile& file, std::uint64_t size) : file_(file), size_(size) {}

  // Each block's tag and length, the lengths held to the capacity (the file
  // less its header, record list, gap and 8 bytes a block) in record-list
  // order: the first record that fails decides the error, as a reading
  // record by record would. On success the payload is the blocks' contents
  // in that order, total() bytes.
  CaptureError Measure(std::uint64_t capacity, const std::vector<std::uint32_t>& offsets);
  // The payload as one block: the whole file (a BSV capture).
  void WholeFile();

  std::uint64_t total() const { return logical_.empty() ? 0 : logical_.back() + lengths_.back(); }

  // The payload's bytes [from, from + n) into dest: from the runs kept where
  // they hold them, else read, the blocks that follow one another in the
  // file together.
  CaptureError Gather(std::uint64_t from, std::uint64_t n, std::uint8_t* dest);

  int read_error() const { return read_error_; }
  CaptureFile& file() { return file_; }

 private:
  static constexpr std::uint64_t kGap = 64 * 1024;
  static constexpr std::uint64_t kRunBudget = 4 * 1024 * 1024;

  struct Run {
    std::uint64_t start, end;  // the file's bytes [start, end) ...
    std::size_t at;            // ... held at held_[at]
  };

  // The header of the record at offset: from the file's first bytes, a run
  // kept, or nothing yet.
  const std::uint8_t* HeaderAt(std::uint64_t offset) const;
  // The held bytes [start, start + n) of the file, or nullptr.
  const std::uint8_t* Held(std::uint64_t start, std::uint64_t n) const;
  // Copies [start, start + n) of the file into dest when it is held; false
  // when it is not.
  bool CopyHeld(std::uint64_t start, std::uint64_t n, std::uint8_t* dest) const;
  std::pair<std::uint64_t, std::uint64_t> RunFrom(std::size_t k,
                                                  const std::vector<std::uint32_t>& offsets,
                                                  const std::vector<std::uint32_t>& order) const;
  // Reads [start, end) as a run; false when the read fails.
  bool ReadRun(std::uint64_t start, std::uint64_t end);

  CaptureFile& file_;
  std::uint64_t size_;
  // Each block's content: where it lies in the file, its length, and where
  // it starts in the payload.
  std::vector<std::uint64_t> content_;
  std::vector<std::uint32_t> lengths_;
  std::vector<std::uint64_t> logical_;
  std::vector<std::uint8_t> held_;
  std::vector<Run> runs_;  // by start, ascending
  int read_error_ = 0;
};

}  // namespace capture
