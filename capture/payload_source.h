// A capture's image payload as the decoder reads it: a piece at a time, so
// that a payload need not be held whole beside the picture it makes. The
// file's payload reads its records as they are asked for; a test or a
// fuzzer may serve bytes it holds.
#pragma once

#include <cstdint>

#include "capture/capture_error.h"

namespace capture {

class PayloadSource {
 public:
  // The most bytes one call of Bytes may ask for.
  static constexpr std::uint64_t kMaxRead = std::uint64_t{1} << 20;

  virtual ~PayloadSource() = default;
  // The payload's length in bytes.
  virtual std::uint64_t size() const = 0;
  // The n bytes at off (n at most kMaxRead), valid until the next call;
  // nullptr when they do not all lie within size(), or when they could not
  // be read (failure() then says why).
  virtual const std::uint8_t* Bytes(std::uint64_t off, std::uint64_t n) = 0;
  // Why a read failed (ReadFailed, FileEndsEarly), with the system's code
  // where there is one; None while every read worked.
  virtual CaptureError failure() const { return CaptureError::None; }
  virtual int system_error() const { return 0; }
};

}  // namespace capture
