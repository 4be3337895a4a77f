// A capture file's payload for the decoder: measured from the record
// headers when it is opened, read a window at a time as it is decoded, so
// that memory follows the window and the picture, never the file.
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "capture/block_reader.h"
#include "capture/byte_reader.h"
#include "capture/capture_file.h"
#include "capture/limits.h"
#include "capture/payload_source.h"

namespace capture {
namespace {

constexpr std::uint64_t kPdbHeaderSize = 78;
constexpr std::uint64_t kRecordCountOffset = 76;
constexpr std::uint64_t kRecordEntrySize = 8;

// Every payload we accept can be held in this build's address space.
static_assert(kMaxPayloadBytes <= std::numeric_limits<std::size_t>::max());

// A screen's payload fits one window and is read with one gathering, as a
// whole payload was; a larger one is read window by window.
constexpr std::uint64_t kWindow = std::uint64_t{4} << 20;
static_assert(kWindow >= PayloadSource::kMaxRead);

class FilePayload final : public PayloadSource {
 public:
  FilePayload(CaptureFile& file, std::uint64_t size) : blocks_(file, size), file_size_(size) {}

  CaptureError Open(Form form, int& system_error);

  std::uint64_t size() const override { return blocks_.total(); }
  const std::uint8_t* Bytes(std::uint64_t off, std::uint64_t n) override;
  CaptureError failure() const override { return failure_; }
  int system_error() const override { return failure_ == CaptureError::ReadFailed ? blocks_.read_error() : 0; }

 private:
  CaptureError OpenPdb(int& system_error);

  BlockReader blocks_;
  std::uint64_t file_size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_at_ = 0;  // the payload offset of window_[0]
  CaptureError failure_ = CaptureError::None;
};

// Why a read of file failed: the system's refusal, or the file ending
// before the bytes it was asked for.
CaptureError ReadFailure(const CaptureFile& file, int& system_error) {
  system_error = file.last_read_error();
  return system_error != 0 ? CaptureError::ReadFailed : CaptureError::FileEndsEarly;
}

CaptureError FilePayload::Open(Form form, int& system_error) {
  if (form == Form::Pdb) return OpenPdb(system_error);
  // Refused before anything is allocated or read: the buffer would follow
  // the file, however large.
  if (file_size_ > kMaxPayloadBytes) return CaptureError::PayloadTooLarge;
  blocks_.WholeFile();
  return CaptureError::None;
}

CaptureError FilePayload::OpenPdb(int& system_error) {
  CaptureFile& file = blocks_.file();
  std::uint8_t header[kPdbHeaderSize];
  // A file too short for its header has a capacity below zero whatever its
  // record count: it fails as the capacity rule fails.
  if (file_size_ < kPdbHeaderSize) return CaptureError::TooShort;
  if (!file.ReadAt(0, header, sizeof header)) return ReadFailure(file, system_error);
  const std::uint64_t count = ByteReader(header).U16(kRecordCountOffset);

  // Capacity: the file less its header, record list, gap and each record's
  // tag and length. Checked before the record list is read, so that a list
  // the file cannot hold is never allocated or read. The list itself is at
  // most 65535 entries of 8 bytes, whatever the file's size.
  const std::uint64_t overhead = 80 + 16 * count;
  if (file_size_ < overhead) return CaptureError::TooShort;
  const std::uint64_t capacity = file_size_ - overhead;

  // The whole record list with one read.
  std::vector<std::uint8_t> list(static_cast<std::size_t>(count * kRecordEntrySize));
  if (count != 0 && !file.ReadAt(kPdbHeaderSize, list.data(), list.size()))
    return ReadFailure(file, system_error);
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count));
  ByteReader entries(list);
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = entries.U32(i * kRecordEntrySize);

  // The capacity rule is applied to the block headers first, so the payload
  // is measured by what the blocks hold rather than by the file: a sparse
  // file of many gigabytes whose records hold a screen is a screen's payload.
  if (const CaptureError e = blocks_.Measure(capacity, offsets); e != CaptureError::None) {
    if (e == CaptureError::ReadFailed) system_error = blocks_.read_error();
    return e;
  }
  if (blocks_.total() > kMaxPayloadBytes) return CaptureError::PayloadTooLarge;
  return CaptureError::None;
}

const std::uint8_t* FilePayload::Bytes(std::uint64_t off, std::uint64_t n) {
  const std::uint64_t total = size();
  if (n > kMaxRead || off > total || n > total - off || failure_ != CaptureError::None)
    return nullptr;
  if (off >= window_at_ && off - window_at_ <= window_.size() &&
      n <= window_.size() - (off - window_at_))
    return window_.data() + (off - window_at_);
  // The window moves on to start at off; a buffer the system cannot give
  // raises std::bad_alloc, for the caller's edge.
  window_.resize(static_cast<std::size_t>(std::min(kWindow, total - off)));
  window_at_ = off;
  failure_ = blocks_.Gather(off, window_.size(), window_.data());
  if (failure_ != CaptureError::None) {
    window_.clear();
    return nullptr;
  }
  return window_.data();
}

}  // namespace

std::unique_ptr<PayloadSource> CaptureFile::OpenPayload(Form form, CaptureError* error,
                                                        int* system_error) {
  int code = 0;
  CaptureError e = CaptureError::ReadFailed;
  std::unique_ptr<FilePayload> payload;
  if (info_) {
    payload = std::make_unique<FilePayload>(*this, info_->size);
    e = payload->Open(form, code);
  }
  if (error) *error = e;
  if (system_error) *system_error = e == CaptureError::ReadFailed ? code : 0;
  if (e != CaptureError::None) return nullptr;
  return payload;
}

}  // namespace capture
