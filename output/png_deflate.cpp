#include "output/png_deflate.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace output::png {

namespace {

// zlib's blocks for this thread, kept for the next stream. A picture's
// trials and its final coding each start a stream of the same half a
// megabyte; given back to the C library each time, the blocks came back as
// fresh pages to fault in and zero, which cost a small capture more than
// its coding. Blocks are matched by size; a few at most are kept.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (const Block& b : blocks_) std::free(b.data);
  }

  void* Take(std::size_t size) {
    for (std::size_t i = 0; i < count_; ++i)
      if (blocks_[i].size == size) {
        void* data = blocks_[i].data;
        blocks_[i] = blocks_[--count_];
        return data;
      }
    return std::malloc(size);
  }

  void Give(void* data, std::size_t size) {
    if (count_ == kMost) {  // the oldest goes: a stream's blocks come in together
      std::free(blocks_[0].data);
      for (std::size_t i = 1; i < count_; ++i) blocks_[i - 1] = blocks_[i];
      --count_;
    }
    blocks_[count_++] = {data, size};
  }

 private:
  struct Block {
    void* data;
    std::size_t size;
  };
  static constexpr std::size_t kMost = 10;  // two streams' worth of zlib's five blocks
  Block blocks_[kMost] = {};
  std::size_t count_ = 0;
};

thread_local BlockCache t_blocks;

// zlib frees without a size, so each block carries its own in front.
constexpr std::size_t kHead = alignof(std::max_align_t);

voidpf TakeBlock(voidpf, uInt items, uInt size) {
  const std::size_t n = static_cast<std::size_t>(items) * size;
  auto* block = static_cast<unsigned char*>(t_blocks.Take(n + kHead));
  if (!block) return Z_NULL;
  std::memcpy(block, &n, sizeof n);
  return block + kHead;
}

void GiveBlock(voidpf, voidpf address) {
  if (!address) return;
  unsigned char* block = static_cast<unsigned char*>(address) - kHead;
  std::size_t n;
  std::memcpy(&n, block, sizeof n);
  t_blocks.Give(block, n + kHead);
}

// A deflate stream that ends itself.
class Stream {
 public:
  Stream() {
    std::memset(&z_, 0, sizeof z_);
    z_.zalloc = TakeBlock;
    z_.zfree = GiveBlock;
  }
  ~Stream() {
    if (started_) deflateEnd(&z_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool Start(const Coding& c) {
    if (deflateInit2(&z_, c.level, Z_DEFLATED, c.window_bits, c.mem_level, static_cast<int>(c.strategy)) != Z_OK)
      return false;
    started_ = true;
    return deflateTune(&z_, c.tune.good, c.tune.lazy, c.tune.nice, c.tune.chain) == Z_OK;
  }

  // Compresses n bytes (n fits uInt), handing out each full buffer; finish
  // ends the stream.
  bool Write(const std::uint8_t* data, std::size_t n, bool finish, const Deflated& out) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      z_.next_out = buffer_.get() + used_;
      z_.avail_out = static_cast<uInt>(kBuffer - used_);
      const int r = deflate(&z_, flush);
      used_ = kBuffer - z_.avail_out;
      if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END) return false;
      if (used_ == kBuffer || (r == Z_STREAM_END && used_ != 0)) {
        if (!out(buffer_.get(), used_)) return false;
        used_ = 0;
      }
      if (r == Z_STREAM_END) return true;
      // Without finishing, deflate is done with the input once it has
      // taken all of it and left room in its output.
      if (!finish && z_.avail_in == 0 && z_.avail_out != 0) return true;
    }
  }

 private:
  z_stream z_;
  bool started_ = false;
  static constexpr std::size_t kBuffer = 64 * 1024;
  // Left unset: zlib writes each byte before it is read, and zeroing it
  // cost a small picture's trials more than their output.
  std::unique_ptr<std::uint8_t[]> buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
  std::size_t used_ = 0;
};

}  // namespace

bool DeflateRows(RowSource& rows, const Coding& coding, const RowSample& sample, const Deflated& out) {
  rows.SetOrder(coding.order);
  const std::size_t n = rows.row_bytes();
  // Two raw rows (this one and the one above): memory by the row.
  std::vector<std::uint8_t> raw(2 * n, 0);
  std::uint8_t* prev = raw.data();
  std::uint8_t* cur = prev + n;
  RowFilter filter(n, rows.pixel_bytes());
  Stream stream;
  if (!stream.Start(coding)) return false;
  const std::int32_t height = rows.height();
  std::int32_t last = height - 1;
  while (last > 0 && !sample.Covers(last)) --last;
  bool have_prev = false;  // prev holds row y - 1
  for (std::int32_t y = 0; y <= last; ++y) {
    if (!sample.Covers(y)) {
      have_prev = false;
      continue;
    }
    if (y > 0 && !have_prev) rows.Raw(y - 1, prev);
    rows.Raw(y, cur);
    const std::uint8_t* filtered = filter.Apply(coding.filter, cur, prev);
    if (!stream.Write(filtered, n + 1, y == last, out)) return false;
    std::swap(prev, cur);
    have_prev = true;
  }
  return true;
}

std::optional<std::uint64_t> DeflatedSize(RowSource& rows, const Coding& coding, const RowSample& sample) {
  std::uint64_t size = 0;
  const bool ok = DeflateRows(rows, coding, sample, [&](const std::uint8_t*, std::size_t n) {
    size += n;
    return true;
  });
  if (!ok) return std::nullopt;
  return size;
}

}  // namespace output::png
