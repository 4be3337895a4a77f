#include "output/png_deflate.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace output::png {

namespace {

// A deflate stream that ends itself.
class Stream {
 public:
  Stream() { std::memset(&z_, 0, sizeof z_); }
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
      z_.next_out = buffer_.data() + used_;
      z_.avail_out = static_cast<uInt>(buffer_.size() - used_);
      const int r = deflate(&z_, flush);
      used_ = buffer_.size() - z_.avail_out;
      if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END) return false;
      if (used_ == buffer_.size() || (r == Z_STREAM_END && used_ != 0)) {
        if (!out(buffer_.data(), used_)) return false;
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
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64 * 1024);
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
