#include "capture/capture_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <new>
#include <stdexcept>
#include <utility>

#include "capture/byte_reader.h"
#include "capture/limits.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace capture {
namespace {

constexpr std::uint64_t kPdbHeaderSize = 78;
constexpr std::uint64_t kCreatorOffset = 64;
constexpr std::uint64_t kRecordCountOffset = 76;
constexpr std::uint64_t kRecordEntrySize = 8;
constexpr std::uint64_t kFirstOffsetLowBytes = 80;  // low half of entry 0's offset
constexpr std::uint64_t kBlockHeaderSize = 8;

// Every payload we accept can be held in this build's address space.
static_assert(kMaxPayloadBytes <= std::numeric_limits<std::size_t>::max());

bool Equals(const std::uint8_t* bytes, const char* tag, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

std::uint16_t U16At(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The content tests, on any reader with ReadAt: a path's own InputFile (the
// window's tests, which read at most 8 bytes) or an open CaptureFile.
template <class File>
bool PdbContent(File& file) {
  std::uint8_t b[4];
  if (!file.ReadAt(kCreatorOffset, b, 4) || !Equals(b, "tqNW", 4)) return false;
  if (!file.ReadAt(kFirstOffsetLowBytes, b, 2)) return false;
  // Only the low two bytes of the first record's offset are looked at, so a
  // first record at 65536 + x is tested at x + 8.
  const std::uint64_t first = U16At(b);
  if (!file.ReadAt(first + kBlockHeaderSize, b, 2)) return false;
  return Equals(b, "BD", 2);
}

template <class File>
bool BsvContent(File& file) {
  std::uint8_t b[2];
  return file.ReadAt(0, b, 2) && Equals(b, "BD", 2);
}

// The content tests answer false on every failure, an exception from below
// included: a file that cannot be tested is not accepted.
bool TestPdb(const std::string& path) {
  auto file = sys::InputFile::OpenExisting(path);
  return file && PdbContent(*file);
}

bool TestBsv(const std::string& path) {
  auto file = sys::InputFile::OpenExisting(path);
  return file && BsvContent(*file);
}

// Why a read of file failed: the system's refusal, or the file ending
// before the bytes it was asked for.
CaptureError ReadFailure(const CaptureFile& file, int& system_error) {
  system_error = file.last_read_error();
  return system_error != 0 ? CaptureError::ReadFailed : CaptureError::FileEndsEarly;
}

// The payload buffer sized to n bytes; its capacity is kept, and only bytes
// beyond its former size are cleared.
void SizeBuffer(std::vector<std::uint8_t>& payload, std::uint64_t n) {
  payload.resize(static_cast<std::size_t>(n));
}

CaptureError ReadBsv(CaptureFile& file, std::uint64_t size, std::vector<std::uint8_t>& payload,
                     int& system_error) {
  // Refused before anything is allocated or read: the buffer would follow
  // the file, however large.
  if (size > kMaxPayloadBytes) return CaptureError::PayloadTooLarge;
  SizeBuffer(payload, size);
  if (size != 0 && !file.ReadAt(0, payload.data(), static_cast<std::size_t>(size)))
    return ReadFailure(file, system_error);
  return CaptureError::None;
}

CaptureError ReadPdb(CaptureFile& file, std::uint64_t size, std::vector<std::uint8_t>& payload,
                     int& system_error) {
  std::uint8_t header[kPdbHeaderSize];
  // A file too short for its header has a capacity below zero whatever its
  // record count: it fails as the capacity rule fails.
  if (size < kPdbHeaderSize) return CaptureError::TooShort;
  if (!file.ReadAt(0, header, sizeof header)) return ReadFailure(file, system_error);
  const std::uint64_t count = U16At(header + kRecordCountOffset);

  // Capacity: the file less its header, record list, gap and each record's
  // tag and length. Checked before the record list is read, so that a list
  // the file cannot hold is never allocated or read. The list itself is at
  // most 65535 entries of 8 bytes, whatever the file's size.
  const std::uint64_t overhead = 80 + 16 * count;
  if (size < overhead) return CaptureError::TooShort;
  const std::uint64_t capacity = size - overhead;

  // The whole record list with one read.
  std::vector<std::uint8_t> list(static_cast<std::size_t>(count * kRecordEntrySize));
  if (count != 0 && !file.ReadAt(kPdbHeaderSize, list.data(), list.size()))
    return ReadFailure(file, system_error);
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count));
  ByteReader entries(list);
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = entries.U32(i * kRecordEntrySize);

  // The capacity rule is applied to the block headers first, so the buffer
  // is sized by what the blocks hold rather than by the file: a sparse file
  // of many gigabytes whose records hold a screen takes a screen's memory.
  std::vector<std::uint32_t> lengths;
  std::uint64_t total = 0;
  if (CaptureError e = MeasureDataBlocks(file, capacity, offsets, lengths, &total);
      e != CaptureError::None) {
    if (e == CaptureError::ReadFailed) system_error = file.last_read_error();
    return e;
  }
  if (total > kMaxPayloadBytes) return CaptureError::PayloadTooLarge;

  // Sized once; each block is read straight into its place.
  SizeBuffer(payload, total);
  if (CaptureError e = ReadDataBlocks(file, payload.data(), offsets, lengths);
      e != CaptureError::None) {
    if (e == CaptureError::ReadFailed) system_error = file.last_read_error();
    return e;
  }
  return CaptureError::None;
}

}  // namespace

bool IsPdbCapture(const std::string& path) {
  try {
    return TestPdb(path);
  } catch (...) {
    return false;
  }
}

bool IsBsvCapture(const std::string& path) {
  try {
    return TestBsv(path);
  } catch (...) {
    return false;
  }
}

bool HasBsvExtension(const std::string& path) {
  std::string_view name = path;
#ifndef _WIN32
  // On POSIX systems the folder separator is '/': a dot in a folder's name
  // is not the file's extension.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
#endif
  return text::EqualsFolded(text::ExtensionOf(name, text::SystemLeadByte()), ".BSV");
}

std::optional<CaptureFile> CaptureFile::Open(const std::string& path, int* error) {
  std::optional<sys::InputFile> file = sys::InputFile::OpenExisting(path, error);
  if (!file) return std::nullopt;
  return CaptureFile(std::move(*file));
}

CaptureFile::CaptureFile(sys::InputFile file) : file_(std::move(file)), info_(file_.Info()) {}

bool CaptureFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
  if (!head_read_ && info_ && offset < kHeadBytes && n <= kHeadBytes - offset) {
    head_read_ = true;
    // Exactly the bytes the file held when opened: a file that shrank since
    // fails this read, and every read is then asked of the file itself.
    const std::size_t want =
        static_cast<std::size_t>(info_->size < kHeadBytes ? info_->size : kHeadBytes);
    if (want != 0 && file_.ReadAt(0, head_.data(), want)) head_size_ = want;
  }
  if (offset <= head_size_ && n <= head_size_ - offset) {
    if (n != 0) std::memcpy(dst, head_.data() + offset, n);
    return true;
  }
  return file_.ReadAt(offset, dst, n);
}

bool CaptureFile::IsPdb() {
  try {
    return PdbContent(*this);
  } catch (...) {
    return false;
  }
}

bool CaptureFile::IsBsv() {
  try {
    return BsvContent(*this);
  } catch (...) {
    return false;
  }
}

CaptureError CaptureFile::ReadPayload(bool bsv, std::vector<std::uint8_t>& payload,
                                      int* system_error) {
  int code = 0;
  CaptureError e = CaptureError::None;
  try {
    if (!info_) {
      e = CaptureError::ReadFailed;
    } else {
      e = bsv ? ReadBsv(*this, info_->size, payload, code)
              : ReadPdb(*this, info_->size, payload, code);
    }
  } catch (const std::bad_alloc&) {
    e = CaptureError::OutOfMemory;
  } catch (const std::length_error&) {
    e = CaptureError::OutOfMemory;
  } catch (...) {
    e = CaptureError::ReadFailed;
  }
  if (e != CaptureError::None) code = e == CaptureError::ReadFailed ? code : 0;
  if (system_error) *system_error = e == CaptureError::None ? 0 : code;
  return e;
}

PayloadResult ReadCapturePayload(const std::string& path) {
  PayloadResult r;
  try {
    int open_error = 0;
    std::optional<CaptureFile> file = CaptureFile::Open(path, &open_error);
    if (!file) return {{}, CaptureError::CannotOpen, open_error};
    r.error = file->ReadPayload(HasBsvExtension(path), r.payload, &r.system_error);
  } catch (const std::bad_alloc&) {
    r.error = CaptureError::OutOfMemory;
  } catch (...) {
    r.error = CaptureError::ReadFailed;
  }
  if (!r.ok()) r.payload = {};
  return r;
}

CaptureError MeasureDataBlocks(CaptureFile& file, std::uint64_t capacity,
                               const std::vector<std::uint32_t>& record_offsets,
                               std::vector<std::uint32_t>& lengths, std::uint64_t* total) {
  lengths.clear();
  lengths.reserve(record_offsets.size());
  std::uint64_t sum = 0;
  for (const std::uint32_t offset : record_offsets) {
    std::uint8_t block[kBlockHeaderSize];
    if (!file.ReadAt(offset, block, sizeof block)) {
      // An offset at or past the end of the file leads to no tag at all.
      return file.last_read_error() != 0 ? CaptureError::ReadFailed : CaptureError::BadBlockTag;
    }
    if (!Equals(block, "DBLK", 4)) return CaptureError::BadBlockTag;
    const std::uint32_t length = ByteReader(block).U32(4);
    if (length > capacity - sum) return CaptureError::BlocksDoNotFit;
    lengths.push_back(length);
    sum += length;
  }
  if (total) *total = sum;
  return CaptureError::None;
}

// A read that comes up short fails the gathering: the file did not hold the
// block it promised, and no byte it did not supply may reach the payload.
// Blocks that follow one another in the file (a few bytes apart: the next
// record's tag and length, already measured) are read together, the bytes
// between them into a scratch area, so a screen's records take one read.
CaptureError ReadDataBlocks(CaptureFile& file, std::uint8_t* dest,
                            const std::vector<std::uint32_t>& record_offsets,
                            const std::vector<std::uint32_t>& lengths) {
  if (lengths.size() != record_offsets.size()) return CaptureError::ReadFailed;
  constexpr std::size_t kMaxRun = 512;
  std::uint8_t between[4 * kBlockHeaderSize];
  std::vector<sys::InputFile::Piece> run;
  run.reserve(std::min<std::size_t>(kMaxRun, 2 * lengths.size()));
  std::uint64_t run_start = 0, run_end = 0;
  const auto read_run = [&] {
    const bool read = run.empty() || file.ReadPiecesAt(run_start, run);
    run.clear();
    return read;
  };
  std::size_t at = 0;
  bool ok = true;
  for (std::size_t i = 0; ok && i < record_offsets.size(); ++i) {
    const std::uint32_t length = lengths[i];
    if (length == 0) continue;
    const std::uint64_t start = std::uint64_t{record_offsets[i]} + kBlockHeaderSize;
    if (!run.empty() && start >= run_end && start - run_end <= sizeof between &&
        run.size() + 2 <= kMaxRun) {
      if (start > run_end)
        run.push_back({between, static_cast<std::size_t>(start - run_end)});
    } else {
      if (!(ok = read_run())) break;
      run_start = start;
    }
    run.push_back({dest + at, length});
    run_end = start + length;
    at += length;
  }
  if (ok) ok = read_run();
  if (!ok)
    return file.last_read_error() != 0 ? CaptureError::ReadFailed : CaptureError::FileEndsEarly;
  return CaptureError::None;
}

}  // namespace capture
