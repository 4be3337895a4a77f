// Whether an output already there is a whole file of its format, told from
// a few bytes and its size, without decoding anything: what lets a resumed
// batch pass over the files a stopped one finished, and only those.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/save_engine.h"
#include "sys/file_io.h"

namespace convert {

namespace {

std::uint32_t Le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

// A BMP's file header names its whole size: a copy cut short, or a file
// that a full disk ended, is shorter than it says.
bool IsCompleteBmp(sys::InputFile& file, std::uint64_t size) {
  constexpr std::uint64_t kHeaders = 14 + 40;
  std::array<std::uint8_t, 6> head{};
  if (size < kHeaders || !file.ReadAt(0, head.data(), head.size())) return false;
  return head[0] == 'B' && head[1] == 'M' && Le32(head.data() + 2) == size;
}

// A PNG begins with its signature and ends with its IEND chunk (empty, so
// its CRC is always the same four bytes).
bool IsCompletePng(sys::InputFile& file, std::uint64_t size) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G',
                                                              0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::array<std::uint8_t, 12> kEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D',
                                                        0xAE, 0x42, 0x60, 0x82};
  std::array<std::uint8_t, 8> head{};
  std::array<std::uint8_t, 12> tail{};
  if (size < head.size() + tail.size()) return false;
  return file.ReadAt(0, head.data(), head.size()) && head == kSignature &&
         file.ReadAt(size - tail.size(), tail.data(), tail.size()) && tail == kEnd;
}

}  // namespace

bool IsCompleteOutput(const std::string& path, Format format) {
  std::optional<sys::InputFile> file = sys::InputFile::OpenExisting(path);
  if (!file) return false;
  const std::optional<std::uint64_t> size = file->Size();
  if (!size) return false;
  return format == Format::Png ? IsCompletePng(*file, *size) : IsCompleteBmp(*file, *size);
}

}  // namespace convert
