/*
 * Carries a producer's bytes into a temporary file and forwards the other file steps to the sys
 * layer. The base WriteTempFrom holds the whole output in memory and hands it to WriteTemp, while
 * RealStore overrides it to stream through a TempFileSink into a sys::TempWriter. A write error
 * stays in the sink until the producer returns and then becomes the return value; a producer's own
 * failure is told through produced, with a return of 0.
 */
#include "convert/file_store.h"

#include <algorithm>

#include "output/byte_sink.h"
#include "sys/file_times.h"

namespace convert {

int FileStore::WriteTempFrom(const std::string& target, const Producer& produce,
                             sys::TempFile& out, bool* produced) {
  std::vector<std::uint8_t> bytes;
  output::VectorSink sink(bytes);
  *produced = produce(sink);
  // Nothing has been created yet, so a producer that fails leaves out untouched.
  if (!*produced) return 0;
  return WriteTemp(target, bytes, out);
}

namespace {

// A temporary file's bytes gathered into pieces of kPiece: a file up to
// that size takes one write, as a whole one would.
class TempFileSink final : public output::ByteSink {
 public:
  explicit TempFileSink(sys::TempWriter& writer) : writer_(writer) {}
  bool Write(const std::uint8_t* data, std::size_t n) override {
    while (n > 0 && error_ == 0) {
      // A full piece is flushed at once, so there is room on every pass. With 3 MiB held, a write
      // of 6 MiB adds 1 and flushes, adds 4 and flushes, and leaves 1 held.
      const std::size_t take = std::min(n, kPiece - piece_.size());
      piece_.insert(piece_.end(), data, data + take);
      data += take;
      n -= take;
      if (piece_.size() == kPiece) Flush();
    }
    return error_ == 0;
  }
  bool Fill(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override {
    // Only bytes already written can be filled. Subtracting keeps the test from wrapping, as
    // offset + n could.
    if (offset > size() || n > size() - offset) return false;
    // Into the piece not yet written where the bytes lie there.
    while (n > 0 && offset < flushed_ && error_ == 0) {
      // A range may straddle the boundary: with flushed_ at 100, 30 bytes at offset 90 put 10 into
      // the file and 20 at the start of piece_.
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, flushed_ - offset));
      error_ = writer_.WriteAt(offset, data, take);
      offset += take;
      data += take;
      n -= take;
    }
    if (n > 0 && error_ == 0) std::copy(data, data + n, piece_.begin() + static_cast<std::ptrdiff_t>(offset - flushed_));
    return error_ == 0;
  }
  std::uint64_t size() const override { return flushed_ + piece_.size(); }

  void Flush() {
    if (error_ != 0 || piece_.empty()) return;
    error_ = writer_.Write(piece_.data(), piece_.size());
    flushed_ += piece_.size();
    piece_.clear();
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kPiece = std::size_t{4} << 20;
  sys::TempWriter& writer_;
  std::vector<std::uint8_t> piece_;
  // Also the file offset of piece_'s first byte.
  std::uint64_t flushed_ = 0;
  int error_ = 0;
};

class RealStore final : public FileStore {
 public:
  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    return sys::InfoOf(path, error);
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    return sys::WriteTempBeside(target, data, out);
  }
  int WriteTempFrom(const std::string& target, const Producer& produce, sys::TempFile& out,
                    bool* produced) override {
    sys::TempWriter writer;
    if (const int e = writer.Create(target, out)) return e;
    TempFileSink sink(writer);
    *produced = produce(sink);
    // The last, partly filled piece reaches the file only here, so this must come before Finish.
    sink.Flush();
    // The writer removes its file when it goes unfinished.
    if (sink.error() != 0) return sink.error();
    // Tested after the sink's error, because a failed write can make the producer fail too, and
    // the caller needs the system's error.
    if (!*produced) return 0;
    return writer.Finish();
  }
  int Flush(const std::vector<std::string>& temps,
            const std::vector<std::string>& existing) override {
    return sys::FlushFiles(temps, existing);
  }
  sys::Placement PlaceNoReplace(const std::string& temp, const std::string& target,
                                int* error) override {
    return sys::PlaceNoReplace(temp, target, error);
  }
  int PlaceReplacing(const std::string& temp, const std::string& target) override {
    return sys::PlaceReplacing(temp, target);
  }
  int FlushFolders(const std::vector<std::string>& folders) override {
    return sys::FlushFolders(folders);
  }
  int Remove(const std::string& path) override { return sys::RemoveFile(path); }
  sys::Comparison CompareWith(const std::string& path,
                              std::span<const std::uint8_t> data) override {
    return sys::CompareFileWith(path, data);
  }
  sys::Comparison CompareFiles(const std::string& a, const std::string& b) override {
    return sys::CompareFiles(a, b);
  }
  void RemoveStaleTemps(const std::string& folder) override { sys::RemoveStaleTemps(folder); }
  int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) override {
    return sys::SetModifiedTime(path, unix_nanos);
  }
};

}  // namespace

FileStore& RealFileStore() {
  static RealStore store;
  return store;
}

}  // namespace convert
