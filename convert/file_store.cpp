/*
 * Forwards the save engine's file operations to the sys functions, adding no logic and keeping no
 * state, so results and error codes reach the engine as sys gives them. LastingOf and FlushEach
 * are not overridden here: the base class versions already call sys.
 */
#include "convert/file_store.h"

#include "sys/file_times.h"

namespace convert {

namespace {

class RealStore final : public FileStore {
 public:
  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    return sys::InfoOf(path, error);
  }
  // The engine reads out.created after an error to tell a failed creation from a failed write.
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    return sys::WriteTempBeside(target, data, out);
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
  // Built on the first call, even when threads race for it; it lives until static destruction, so
  // a batch can hold a plain pointer to it.
  static RealStore store;
  return store;
}

}  // namespace convert
