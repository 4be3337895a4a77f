// Capture file containers: the PDB capture (a database whose records carry
// the image payload) and the BSV capture (the payload alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/decoder.h"
#include "sys/file_io.h"

namespace capture {

// The two forms of a capture file.
enum class Form { Pdb, Bsv };

// Content tests: true when the file is a capture of that form. They read at
// most 8 bytes and answer false on every failure to open or read.
bool IsPdbCapture(const std::string& path);
bool IsBsvCapture(const std::string& path);

// The form a name asks for by the window's reading rule: Bsv when the
// path's extension (from its last dot after the last backslash or colon) is
// ".BSV" in any letter case, Pdb for anything else.
Form FormOfName(const std::string& path);

struct PayloadResult {
  std::vector<std::uint8_t> payload;  // valid when error == None
  CaptureError error = CaptureError::None;
  // The system's code behind CannotOpen or ReadFailed (errno, or
  // GetLastError() on Windows), so that a caller can name the cause ("No
  // such file or directory"); 0 when the system named none.
  int system_error = 0;
  bool ok() const { return error == CaptureError::None; }
};

// Reads the image payload of a capture file, its form by FormOfName.
// Memory follows the picture, never the file: a BSV capture is refused
// before it is read when it exceeds kMaxPayloadBytes, and a PDB capture's
// buffer is the sum of its block lengths, measured from the block headers
// (and held to the same limit) before any content is read.
PayloadResult ReadCapturePayload(const std::string& path);

// A capture file held open, so that one open serves its identity, its
// content test and the reading of its payload (a batch's cost is mostly its
// calls to the system). The file's first bytes are read once and serve the
// content test, the PDB header, the record list and the first block header
// alike; everything else is read where it lies.
class CaptureFile {
 public:
  // Nothing when the file cannot be opened; *error then says why (as
  // sys::InputFile::OpenExisting).
  static std::optional<CaptureFile> Open(const std::string& path, int* error = nullptr);

  // Identity, size and kind from the open file; nothing when the system
  // cannot say.
  const std::optional<sys::FileInfo>& info() const { return info_; }

  // The content test of IsPdbCapture or IsBsvCapture, with the same
  // answers, on this file.
  bool Is(Form form);

  // Reads the image payload as ReadCapturePayload does, as a capture of
  // form, into payload, whose buffer is kept from call to call: a batch of
  // captures of one size allocates once. Memory follows the picture as
  // there. On failure payload holds nothing of use, and *system_error (when
  // given) the system's code behind CannotOpen or ReadFailed, or 0.
  //
  // Errors are results; only a buffer the system cannot give raises
  // (std::bad_alloc), for the caller's edge to turn into an outcome.
  //
  // A few reads whatever the record layout: the first bytes (header, record
  // list, the first blocks), the block headers that lie close together with
  // one read per run of them, then the contents not already read, together.
  CaptureError ReadPayload(Form form, std::vector<std::uint8_t>& payload, int* system_error);

  // The picture's size from the first bytes of its payload as a capture of
  // form (a read or two, never the payload); nothing when they cannot be
  // read or are no valid image header.
  std::optional<RasterSize> PictureSize(Form form);

  // Reads exactly n bytes at offset: from the first bytes where they lie
  // there, else with one system read. False when the file ends first or the
  // read fails (last_read_error says which).
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t n);
  int last_read_error() const { return file_.last_read_error(); }
  // The n bytes at offset when the first bytes, once read, hold them; else
  // nullptr.
  const std::uint8_t* HeadBytes(std::uint64_t offset, std::uint64_t n) const {
    return offset <= head_size_ && n <= head_size_ - offset ? head_.data() + offset : nullptr;
  }
  std::size_t head_size() const { return head_size_; }
  // Reads straight from the file (sys::InputFile::ReadPiecesAt).
  bool ReadPiecesAt(std::uint64_t offset, std::span<const sys::InputFile::Piece> pieces) {
    return file_.ReadPiecesAt(offset, pieces);
  }

 private:
  explicit CaptureFile(sys::InputFile file);

  static constexpr std::size_t kHeadBytes = 4096;
  sys::InputFile file_;
  std::optional<sys::FileInfo> info_;
  std::array<std::uint8_t, kHeadBytes> head_{};
  std::size_t head_size_ = 0;  // how many of head_ hold the file's first bytes
  bool head_read_ = false;
};


}  // namespace capture
