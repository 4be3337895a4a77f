#include "capture/capture_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "capture/block_reader.h"
#include "capture/byte_reader.h"
#include "capture/limits.h"
#include "sys/file_io.h"
#include "text/path_rules.h"

namespace capture {
namespace {

constexpr std::uint64_t kCreatorOffset = 64;
constexpr std::uint64_t kRecordCountOffset = 76;
constexpr std::uint64_t kFirstOffsetLowBytes = 80;  // low half of entry 0's offset

// The content tests, on any reader with ReadAt: a path's own InputFile (the
// window's tests, which read at most 8 bytes) or an open CaptureFile.
template <class File>
bool PdbContent(File& file) {
  std::uint8_t b[4];
  if (!file.ReadAt(kCreatorOffset, b, 4) || !ByteReader(b).Tag(0, "tqNW", 4)) return false;
  if (!file.ReadAt(kFirstOffsetLowBytes, b, 2)) return false;
  // Only the low two bytes of the first record's offset are looked at, so a
  // first record at 65536 + x is tested at x + 8.
  const std::uint64_t first = ByteReader(b).U16(0);
  if (!file.ReadAt(first + kBlockHeaderSize, b, 2)) return false;
  return ByteReader(b).Tag(0, "BD", 2);
}

template <class File>
bool BsvContent(File& file) {
  std::uint8_t b[2];
  return file.ReadAt(0, b, 2) && ByteReader(b).Tag(0, "BD", 2);
}

}  // namespace

bool IsPdbCapture(const std::string& path) {
  auto file = sys::InputFile::OpenExisting(path);
  return file && PdbContent(*file);
}

bool IsBsvCapture(const std::string& path) {
  auto file = sys::InputFile::OpenExisting(path);
  return file && BsvContent(*file);
}

bool IsCapture(const std::string& path, Form form) {
  return form == Form::Bsv ? IsBsvCapture(path) : IsPdbCapture(path);
}

std::optional<Form> FormOfName(const std::string& path) {
  std::string_view name = path;
#ifndef _WIN32
  // On POSIX systems the folder separator is '/': a dot in a folder's name
  // is not the file's extension.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
#endif
  const std::string extension = text::ExtensionOf(name, text::SystemLeadByte());
  if (text::EqualsFolded(extension, ".PDB")) return Form::Pdb;
  if (text::EqualsFolded(extension, ".BSV")) return Form::Bsv;
  return std::nullopt;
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

bool CaptureFile::Is(Form form) { return form == Form::Bsv ? BsvContent(*this) : PdbContent(*this); }

std::optional<RasterSize> CaptureFile::PictureSize(Form form) {
  constexpr std::size_t kImageHeader = 16;
  std::uint8_t head[kImageHeader];
  std::uint64_t at = 0;
  if (form == Form::Pdb) {
    // The payload starts with the first listed record's content, when that
    // holds a whole image header.
    std::uint8_t list[6], block[kBlockHeaderSize];
    if (!ReadAt(kRecordCountOffset, list, sizeof list) || ByteReader(list).U16(0) == 0)
      return std::nullopt;
    const std::uint64_t first = ByteReader(list).U32(2);
    if (!ReadAt(first, block, sizeof block) || !ByteReader(block).Tag(0, "DBLK", 4) ||
        ByteReader(block).U32(4) < kImageHeader)
      return std::nullopt;
    at = first + kBlockHeaderSize;
  }
  if (!ReadAt(at, head, sizeof head)) return std::nullopt;
  return PictureSizeOf(head);
}

}  // namespace capture
