#include "capture/block_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "capture/byte_reader.h"

namespace capture {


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

// The run to read for the k-th header in file order: this header and the
// next ones in the file while they lie close, within what runs may still
// hold; alone when the budget is spent. The first run starts where the
// first bytes end when it lies close to them (the first block's content is
// then held whole), and a run reaches on to the file's end when that is
// close (the last block's content).
std::pair<std::uint64_t, std::uint64_t> BlockReader::RunFrom(
    std::size_t k, const std::vector<std::uint32_t>& offsets,
    const std::vector<std::uint32_t>& order) const {
  const std::uint64_t offset = offsets[order[k]];
  const std::uint64_t head = file_.head_size();
  const std::uint64_t start =
      runs_.empty() && offset >= head && offset - head <= kGap ? head : offset;
  std::uint64_t end = offset + kBlockHeaderSize;
  const std::uint64_t room =
      kRunBudget > held_.size() ? kRunBudget - held_.size() : kBlockHeaderSize;
  for (std::size_t m = k + 1; m < order.size(); ++m) {
    const std::uint64_t next = offsets[order[m]];
    if (next < end) continue;  // the same header again, or one overlapping it
    if (next - end > kGap || next + kBlockHeaderSize > size_ ||
        next + kBlockHeaderSize - start > room)
      break;
    end = next + kBlockHeaderSize;
  }
  if (size_ - end <= kGap && size_ - start <= room) end = size_;
  return {start, end};
}

CaptureError BlockReader::Measure(std::uint64_t capacity, const std::vector<std::uint32_t>& offsets) {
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
      const auto [start, end] = RunFrom(k, offsets, order);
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
    ByteReader fields(std::span<const std::uint8_t>(header, kBlockHeaderSize));
    tagged[i] = fields.Tag(0, "DBLK", 4);
    said[i] = fields.U32(4);
    state[i] = kRead;
  }

  content_.clear();
  lengths_.clear();
  logical_.clear();
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (state[i] == kFailed) return CaptureError::ReadFailed;
    if (state[i] != kRead || !tagged[i]) return CaptureError::BadBlockTag;
    if (said[i] > capacity - sum) return CaptureError::BlocksDoNotFit;
    content_.push_back(std::uint64_t{offsets[i]} + kBlockHeaderSize);
    lengths_.push_back(said[i]);
    logical_.push_back(sum);
    sum += said[i];
  }
  return CaptureError::None;
}

void BlockReader::WholeFile() {
  content_.assign(1, 0);
  lengths_.assign(1, static_cast<std::uint32_t>(size_));
  logical_.assign(1, 0);
}

// A read that comes up short fails the gathering: the file did not hold the
// block it promised, and no byte it did not supply may reach the payload.
// Blocks that follow one another in the file (a few bytes apart: the next
// record's tag and length, already measured) are read together, the bytes
// between them into a scratch area, so a screen's records take one read.
CaptureError BlockReader::Gather(std::uint64_t from, std::uint64_t n, std::uint8_t* dest) {
  constexpr std::size_t kMaxRun = 512;
  std::uint8_t between[4 * kBlockHeaderSize];
  std::vector<sys::InputFile::Piece> run;
  run.reserve(std::min<std::size_t>(kMaxRun, 2 * lengths_.size()));
  std::uint64_t run_start = 0, run_end = 0;
  const auto read_run = [&] {
    const bool read = run.empty() || file_.ReadPiecesAt(run_start, run);
    run.clear();
    return read;
  };
  // The first block that holds byte `from` (blocks of no length hold none).
  std::size_t i = static_cast<std::size_t>(
      std::upper_bound(logical_.begin(), logical_.end(), from) - logical_.begin());
  i = i == 0 ? 0 : i - 1;
  std::uint64_t at = 0;
  bool ok = true;
  for (; ok && at < n && i < lengths_.size(); ++i) {
    const std::uint64_t skip = from + at - logical_[i];
    if (skip >= lengths_[i]) continue;
    const std::uint64_t take = std::min<std::uint64_t>(lengths_[i] - skip, n - at);
    const std::uint64_t start = content_[i] + skip;
    if (CopyHeld(start, take, dest + at)) {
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
      run.push_back({dest + at, static_cast<std::size_t>(take)});
      run_end = start + take;
    }
    at += take;
  }
  if (ok) ok = read_run();
  if (!ok) {
    read_error_ = file_.last_read_error();
    return read_error_ != 0 ? CaptureError::ReadFailed : CaptureError::FileEndsEarly;
  }
  return at == n ? CaptureError::None : CaptureError::FileEndsEarly;
}

}  // namespace capture
