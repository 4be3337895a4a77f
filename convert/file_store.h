// The file operations the save engine uses, behind one interface: the real
// one goes to sys/, and tests put a recording or failing one in its place.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sys/file_io.h"
#include "sys/file_times.h"

namespace convert {

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Every int result is 0 or the system's error code.
  virtual std::optional<sys::FileInfo> Info(const std::string& path, int* error) = 0;
  virtual int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                        sys::TempFile& out) = 0;
  virtual int Flush(const std::vector<std::string>& temps,
                    const std::vector<std::string>& existing) = 0;
  // For folders where Flush is not known to reach the disk: a flush of each
  // file on its own. The real ones unless a test's store says otherwise.
  virtual sys::Lasting LastingOf(const std::string& folder) { return sys::LastingOf(folder); }
  virtual int FlushEach(const std::vector<std::string>& paths) { return sys::FlushEach(paths); }
  virtual sys::Placement PlaceNoReplace(const std::string& temp, const std::string& target,
                                        int* error) = 0;
  virtual int PlaceReplacing(const std::string& temp, const std::string& target) = 0;
  virtual int FlushFolders(const std::vector<std::string>& folders) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Removes one of the batch's temporaries (sys::RemoveTemporary: through
  // its folder's handle, where the run claims the folder).
  virtual int RemoveTemp(const std::string& path) { return sys::RemoveTemporary(path); }
  // Deletes a source only while it is the file read (sys::RemoveIfSame).
  virtual sys::Removal RemoveIfSame(const std::string& path, const sys::FileInfo& read,
                                    int* error) {
    return sys::RemoveIfSame(path, read, error);
  }
  virtual sys::Comparison CompareWith(const std::string& path,
                                      std::span<const std::uint8_t> data) = 0;
  virtual sys::Comparison CompareFiles(const std::string& a, const std::string& b) = 0;
  virtual void RemoveStaleTemps(const std::string& folder) = 0;
  // This run's claim on a folder it writes into (sys::ClaimFolder), taken
  // before its first temporary there and held until the batch ends.
  virtual std::shared_ptr<void> ClaimFolder(const std::string& folder) {
    return sys::ClaimFolder(folder);
  }
  // Sets a file's last-write time (nanoseconds since 1970-01-01 UTC).
  virtual int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) = 0;
  // The same for any time; *clamped: beyond what the system can set, the
  // nearest it can was set. A time a nanosecond count holds goes through
  // SetModifiedTime, so that a store that replaces only that one sees it.
  virtual int SetDate(const std::string& path, const sys::FileTime& time, bool* clamped) {
    const std::int64_t nanos = sys::NanosOfFileTime(time);
    if (nanos != std::numeric_limits<std::int64_t>::max() &&
        nanos != std::numeric_limits<std::int64_t>::min()) {
      *clamped = false;
      return SetModifiedTime(path, nanos);
    }
    return sys::SetModifiedTime(path, time, clamped);
  }
};

// The platform's real file system.
FileStore& RealFileStore();

}  // namespace convert
