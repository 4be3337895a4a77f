#include "capture/capture_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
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
  // record by record would. On success lengths holds one entry per record
  // and *total their sum.
  CaptureError Measure(std::uint64_t capacity, const std::vector<std::uint32_t>& offsets,
                       std::vector<std::uint32_t>& lengths, std::uint64_t* total);

  // Each block's content, in record-list order, into its place in dest (the
  // sum of lengths bytes): from the runs kept where they hold it, else read,
  // the blocks that follow one another in the file together.
  CaptureError Gather(std::uint8_t* dest, const std::vector<std::uint32_t>& offsets,
                      const std::vector<std::uint32_t>& lengths);

  int read_error() const { return read_error_; }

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
  // Reads [start, end) as a run; false when the read fails.
  bool ReadRun(std::uint64_t start, std::uint64_t end);

  CaptureFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> held_;
  std::vector<Run> runs_;  // by start, ascending
  int read_error_ = 0;
};

const std::uint8_t* BlockReader::Held(std::uint64_t start, std::uint64_t n) const {
  if (const std::uint8_t* head = file_.HeadBytes(start, n)) return head;
  auto it = std::upper_bound(runs_.begin(), runs_.end(), start,
                             [](std::uint64_t s, const Run& r) { return s < r.start; });
  if (it == runs_.begin()) return nullptr;
  --it;
  if (start >= it->end || n > it->end - start) return nullptr;
  return held_.data() + it->at + (start - it->start);
}

bool BlockReader::CopyHeld(std::uint64_t start, std::uint64_t n, std::uint8_t* dest) const {
  if (const std::uint8_t* held = Held(start, n)) {
    std::memcpy(dest, held, static_cast<std::size_t>(n));
    return true;
  }
  // Across the end of the first bytes into a run that starts there.
  const std::uint64_t head = file_.head_size();
  if (start >= head || n <= head - start) return false;
  const std::uint64_t first = head - start;
  const std::uint8_t* rest = Held(head, n - first);
  if (!rest || runs_.empty() || runs_.front().start != head) return false;
  std::memcpy(dest, file_.HeadBytes(start, first), static_cast<std::size_t>(first));
  std::memcpy(dest + first, rest, static_cast<std::size_t>(n - first));
  return true;
}

const std::uint8_t* BlockReader::HeaderAt(std::uint64_t offset) const {
  return Held(offset, kBlockHeaderSize);
}

bool BlockReader::ReadRun(std::uint64_t start, std::uint64_t end) {
  const std::size_t at = held_.size();
  held_.resize(at + static_cast<std::size_t>(end - start));
  if (!file_.ReadAt(start, held_.data() + at, static_cast<std::size_t>(end - start))) {
    held_.resize(at);
    return false;
  }
  runs_.push_back({start, end, at});
  return true;
}

CaptureError BlockReader::Measure(std::uint64_t capacity, const std::vector<std::uint32_t>& offsets,
                                  std::vector<std::uint32_t>& lengths, std::uint64_t* total) {
  // What each record's header said, or why it could not be read: filled in
  // file order, judged in list order below.
  enum : std::uint8_t { kUnread, kRead, kPastEnd, kFailed };
  const std::size_t n = offsets.size();
  std::vector<std::uint8_t> state(n, kUnread);
  std::vector<std::uint32_t> said(n, 0);
  std::vector<bool> tagged(n, false);
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return offsets[a] < offsets[b]; });

  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = order[k];
    const std::uint64_t offset = offsets[i];
    // An offset whose header would reach past the end leads to no tag at all.
    if (offset > size_ || size_ - offset < kBlockHeaderSize) {
      state[i] = kPastEnd;
      continue;
    }
    if (!HeaderAt(offset)) {
      // A run: this header and the next ones in the file while they lie
      // close, within what runs may still hold; alone when the budget is
      // spent. The first run starts where the first bytes end when it lies
      // close to them (the first block's content is then held whole), and a
      // run reaches on to the file's end when that is close (the last
      // block's content).
      const std::uint64_t head = file_.head_size();
      const std::uint64_t start =
          runs_.empty() && offset >= head && offset - head <= kGap ? head : offset;
      std::uint64_t end = offset + kBlockHeaderSize;
      const std::uint64_t room =
          kRunBudget > held_.size() ? kRunBudget - held_.size() : kBlockHeaderSize;
      for (std::size_t m = k + 1; m < n; ++m) {
        const std::uint64_t next = offsets[order[m]];
        if (next < end) continue;  // the same header again, or one overlapping it
        if (next - end > kGap || next + kBlockHeaderSize > size_ ||
            next + kBlockHeaderSize - start > room)
          break;
        end = next + kBlockHeaderSize;
      }
      if (size_ - end <= kGap && size_ - start <= room) end = size_;
      if (!ReadRun(start, end)) {
        if (file_.last_read_error() == 0) {
          // The file ended early (it shrank since it was opened): no tag.
          state[i] = kPastEnd;
        } else {
          state[i] = kFailed;
          read_error_ = file_.last_read_error();
        }
        continue;
      }
    }
    const std::uint8_t* header = HeaderAt(offset);
    tagged[i] = Equals(header, "DBLK", 4);
    said[i] = ByteReader(std::span<const std::uint8_t>(header, kBlockHeaderSize)).U32(4);
    state[i] = kRead;
  }

  lengths.clear();
  lengths.reserve(n);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (state[i] == kFailed) return CaptureError::ReadFailed;
    if (state[i] != kRead || !tagged[i]) return CaptureError::BadBlockTag;
    if (said[i] > capacity - sum) return CaptureError::BlocksDoNotFit;
    lengths.push_back(said[i]);
    sum += said[i];
  }
  if (total) *total = sum;
  return CaptureError::None;
}

// A read that comes up short fails the gathering: the file did not hold the
// block it promised, and no byte it did not supply may reach the payload.
// Blocks that follow one another in the file (a few bytes apart: the next
// record's tag and length, already measured) are read together, the bytes
// between them into a scratch area, so a screen's records take one read.
CaptureError BlockReader::Gather(std::uint8_t* dest, const std::vector<std::uint32_t>& offsets,
                                 const std::vector<std::uint32_t>& lengths) {
  if (lengths.size() != offsets.size()) return CaptureError::ReadFailed;
  constexpr std::size_t kMaxRun = 512;
  std::uint8_t between[4 * kBlockHeaderSize];
  std::vector<sys::InputFile::Piece> run;
  run.reserve(std::min<std::size_t>(kMaxRun, 2 * lengths.size()));
  std::uint64_t run_start = 0, run_end = 0;
  const auto read_run = [&] {
    const bool read = run.empty() || file_.ReadPiecesAt(run_start, run);
    run.clear();
    return read;
  };
  std::size_t at = 0;
  bool ok = true;
  for (std::size_t i = 0; ok && i < offsets.size(); ++i) {
    const std::uint32_t length = lengths[i];
    if (length == 0) continue;
    const std::uint64_t start = std::uint64_t{offsets[i]} + kBlockHeaderSize;
    if (CopyHeld(start, length, dest + at)) {
      // Already read: the first bytes, a run, or the two together.
    } else {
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
    }
    at += length;
  }
  if (ok) ok = read_run();
  if (!ok) {
    read_error_ = file_.last_read_error();
    return read_error_ != 0 ? CaptureError::ReadFailed : CaptureError::FileEndsEarly;
  }
  return CaptureError::None;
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
  BlockReader blocks(file, size);
  std::vector<std::uint32_t> lengths;
  std::uint64_t total = 0;
  if (CaptureError e = blocks.Measure(capacity, offsets, lengths, &total);
      e != CaptureError::None) {
    if (e == CaptureError::ReadFailed) system_error = blocks.read_error();
    return e;
  }
  if (total > kMaxPayloadBytes) return CaptureError::PayloadTooLarge;

  // Sized once; each block is copied or read straight into its place.
  SizeBuffer(payload, total);
  if (CaptureError e = blocks.Gather(payload.data(), offsets, lengths); e != CaptureError::None) {
    if (e == CaptureError::ReadFailed) system_error = blocks.read_error();
    return e;
  }
  return CaptureError::None;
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

Form FormOfName(const std::string& path) {
  std::string_view name = path;
#ifndef _WIN32
  // On POSIX systems the folder separator is '/': a dot in a folder's name
  // is not the file's extension.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
#endif
  return text::EqualsFolded(text::ExtensionOf(name, text::SystemLeadByte()), ".BSV") ? Form::Bsv
                                                                                      : Form::Pdb;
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

CaptureError CaptureFile::ReadPayload(Form form, std::vector<std::uint8_t>& payload,
                                      int* system_error) {
  int code = 0;
  CaptureError e = CaptureError::ReadFailed;
  if (info_) {
    e = form == Form::Bsv ? ReadBsv(*this, info_->size, payload, code)
                          : ReadPdb(*this, info_->size, payload, code);
  }
  if (system_error) *system_error = e == CaptureError::ReadFailed ? code : 0;
  return e;
}

std::optional<RasterSize> CaptureFile::PictureSize(Form form) {
  constexpr std::size_t kImageHeader = 16;
  std::uint8_t head[kImageHeader];
  std::uint64_t at = 0;
  if (form == Form::Pdb) {
    // The payload starts with the first listed record's content, when that
    // holds a whole image header.
    std::uint8_t list[6], block[kBlockHeaderSize];
    if (!ReadAt(kRecordCountOffset, list, sizeof list) || U16At(list) == 0) return std::nullopt;
    const std::uint64_t first = ByteReader(list).U32(2);
    if (!ReadAt(first, block, sizeof block) || !Equals(block, "DBLK", 4) ||
        ByteReader(block).U32(4) < kImageHeader)
      return std::nullopt;
    at = first + kBlockHeaderSize;
  }
  if (!ReadAt(at, head, sizeof head)) return std::nullopt;
  return PictureSizeOf(head);
}

PayloadResult ReadCapturePayload(const std::string& path) {
  PayloadResult r;
  int open_error = 0;
  std::optional<CaptureFile> file = CaptureFile::Open(path, &open_error);
  if (!file) return {{}, CaptureError::CannotOpen, open_error};
  r.error = file->ReadPayload(FormOfName(path), r.payload, &r.system_error);
  if (!r.ok()) r.payload = {};
  return r;
}

}  // namespace capture
