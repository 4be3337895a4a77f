// Capture file containers: the PDB capture (a database whose records carry
// the image payload) and the BSV capture (the payload alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_error.h"

namespace sys { class InputFile; }

namespace capture {

// Content tests: true when the file is a capture of that form. They read at
// most 8 bytes and answer false on every failure.
bool IsPdbCapture(const std::string& path);
bool IsBsvCapture(const std::string& path);

// True when the path's extension (from its last dot after the last
// backslash or colon) is ".BSV" in any letter case: then it is read as a BSV
// capture; anything else is read as a PDB capture.
bool HasBsvExtension(const std::string& path);

struct PayloadResult {
  std::vector<std::uint8_t> payload;  // valid when error == None
  CaptureError error = CaptureError::None;
  // The system's code behind CannotOpen or ReadFailed (errno, or
  // GetLastError() on Windows), so that a caller can name the cause ("No
  // such file or directory"); 0 when the system named none.
  int system_error = 0;
  bool ok() const { return error == CaptureError::None; }
};

// Reads the image payload of a capture file, choosing its form by extension.
// Memory follows the picture, never the file: a BSV capture is refused
// before it is read when it exceeds kMaxPayloadBytes, and a PDB capture's
// buffer is the sum of its block lengths, measured from the block headers
// (and held to the same limit) before any content is read.
PayloadResult ReadCapturePayload(const std::string& path);

// The first pass over a PDB capture's records: each block's tag and length,
// in record-list order, the lengths held to the capacity (the file less its
// header, record list, gap and 8 bytes a block) as they are met. On success
// lengths holds one entry per record and *total their sum.
CaptureError MeasureDataBlocks(sys::InputFile& file, std::uint64_t capacity,
                               const std::vector<std::uint32_t>& record_offsets,
                               std::vector<std::uint32_t>& lengths, std::uint64_t* total);

// The second pass: each block's content, in record-list order, straight into
// its place in dest (the sum of lengths bytes).
CaptureError ReadDataBlocks(sys::InputFile& file, std::uint8_t* dest,
                            const std::vector<std::uint32_t>& record_offsets,
                            const std::vector<std::uint32_t>& lengths);

}  // namespace capture
