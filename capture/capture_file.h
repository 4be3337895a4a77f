// Capture file containers: the PDB capture (a database whose records carry
// the image payload) and the BSV capture (the payload alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/decoder.h"
#include "capture/payload_source.h"
#include "sys/file_io.h"

namespace capture {

// The two forms of a capture file.
enum class Form { Pdb, Bsv };

// Content tests: true when the file is a capture of that form. They read at
// most 8 bytes and answer false on every failure to open or read.
bool IsPdbCapture(const std::string& path);
bool IsBsvCapture(const std::string& path);
// The content test of form.
bool IsCapture(const std::string& path, Form form);

// The form a name asks for by its extension (from its last dot after the
// last backslash or colon, and on POSIX after the last '/'): Pdb for ".PDB",
// Bsv for ".BSV", in any letter case; nothing for any other name. A caller
// that reads whatever it is given takes nothing as Pdb.
std::optional<Form> FormOfName(const std::string& path);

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

  // The image payload as a capture of form, for the decoder to read as it
  // goes: the record list and every block header are read and checked now,
  // and memory follows the picture, never the file (a BSV capture over
  // kMaxPayloadBytes is refused unread; a PDB capture's payload is the sum
  // of its block lengths, held to the same limit). Nothing on failure, with
  // *error and (behind CannotOpen or ReadFailed) *system_error, or 0.
  //
  // A few reads whatever the record layout: the first bytes (header, record
  // list, the first blocks), the block headers that lie close together with
  // one read per run of them, then the contents not already read, together
  // (a screen's payload: one window, so one gathering).
  std::unique_ptr<PayloadSource> OpenPayload(Form form, CaptureError* error, int* system_error);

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
