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
  bool ok() const { return error == CaptureError::None; }
};

// Reads the image payload of a capture file, choosing its form by extension.
PayloadResult ReadCapturePayload(const std::string& path);

// Gathers the records' block contents, in record-list order, into dest
// (capacity bytes), each straight into place. On success *gathered holds
// the number of content bytes.
CaptureError ReadDataBlocks(sys::InputFile& file, std::uint8_t* dest, std::uint64_t capacity,
                            const std::vector<std::uint32_t>& record_offsets,
                            std::uint64_t* gathered);

}  // namespace capture
