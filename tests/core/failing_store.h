// A file layer for the save engine that fails chosen steps and is the real
// file system otherwise: the failures that cannot be made for real here
// (the tests run as root, so permissions never refuse a write, and a disk
// does not fill on demand). A failed step leaves what the real one leaves:
// a write that breaks off removes its half-written temporary file, a
// refused placement leaves the temporary file to the engine.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/file_store.h"
#include "sys/file_io.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace teststore {

enum class Step {
  Create,      // the temporary file beside the target cannot be created
  Write,       // writing it (or handing its bytes to the disk) breaks off
  FlushData,   // the batch's flush of the written bytes fails
  Place,       // moving the temporary file over the target is refused
  FlushNames,  // the placed names cannot be made durable
  Remove,      // a file (a source) cannot be deleted
  SetTime,     // a file's modification time cannot be set
  RemoveTemp,  // one of the batch's temporaries cannot be removed (path: its target)
};

class FailingStore : public convert::FileStore {
 public:
  // Every call of step on path fails from now on: path is the BMP's target
  // for Create, Write and Place, the file to delete for Remove, the file
  // whose time is set for SetTime; for FlushData a flush that covers that
  // target's temporary (or the target), for FlushNames one of that folder.
  // An empty path: every call of step.
  void Fail(Step step, const std::string& path = {}) { failures_.push_back({step, path}); }
  // How many calls were made to fail.
  int Failed() const { return failed_; }
  // Runs as the batch's flush of written bytes begins: the world may move
  // there (a source replaced while its job waits for the disk).
  std::function<void()> before_flush;

  std::optional<sys::FileInfo> Info(const std::string& path, int* error) override {
    return Real().Info(path, error);
  }
  int WriteTemp(const std::string& target, std::span<const std::uint8_t> data,
                sys::TempFile& out) override {
    if (Hits(Step::Create, &target)) {
      out = sys::TempFile{};
      return Code(Step::Create);
    }
    if (Hits(Step::Write, &target)) {
      // Half the bytes reach a temporary file, which then goes.
      if (Real().WriteTemp(target, data.first(data.size() / 2), out) == 0)
        Real().Remove(out.path);
      out = sys::TempFile{};
      out.created = true;
      return Code(Step::Write);
    }
    const int e = Real().WriteTemp(target, data, out);
    if (e == 0) target_of_[out.path] = target;
    return e;
  }
  int Flush(const std::vector<std::string>& temps,
            const std::vector<std::string>& existing) override {
    if (before_flush) before_flush();
    std::vector<std::string> all = temps;
    all.insert(all.end(), existing.begin(), existing.end());
    if (HitsAny(Step::FlushData, all)) return Code(Step::FlushData);
    return Real().Flush(temps, existing);
  }
  int FlushEach(const std::vector<std::string>& paths) override {
    if (before_flush) before_flush();
    if (HitsAny(Step::FlushData, paths)) return Code(Step::FlushData);
    return Real().FlushEach(paths);
  }
  sys::Placement PlaceNoReplace(const std::string& temp, const std::string& target,
                                int* error) override {
    if (Hits(Step::Place, &target)) {
      if (error) *error = Code(Step::Place);
      return sys::Placement::Failed;
    }
    return Real().PlaceNoReplace(temp, target, error);
  }
  int PlaceReplacing(const std::string& temp, const std::string& target) override {
    if (Hits(Step::Place, &target)) return Code(Step::Place);
    return Real().PlaceReplacing(temp, target);
  }
  int FlushFolders(const std::vector<std::string>& folders) override {
    if (HitsAny(Step::FlushNames, folders)) return Code(Step::FlushNames);
    return Real().FlushFolders(folders);
  }
  int Remove(const std::string& path) override {
    if (Hits(Step::Remove, &path)) return Code(Step::Remove);
    return Real().Remove(path);
  }
  int RemoveTemp(const std::string& path) override {
    const auto target = target_of_.find(path);
    if (target != target_of_.end() && Hits(Step::RemoveTemp, &target->second))
      return Code(Step::RemoveTemp);
    return Real().RemoveTemp(path);
  }
  // A source's deletion fails as Remove does; otherwise the real check.
  sys::Removal RemoveIfSame(const std::string& path, const sys::FileInfo& read,
                            int* error) override {
    if (Hits(Step::Remove, &path)) {
      if (error) *error = Code(Step::Remove);
      return sys::Removal::Failed;
    }
    return Real().RemoveIfSame(path, read, error);
  }
  sys::Comparison CompareWith(const std::string& path,
                              std::span<const std::uint8_t> data) override {
    return Real().CompareWith(path, data);
  }
  sys::Comparison CompareFiles(const std::string& a, const std::string& b) override {
    return Real().CompareFiles(a, b);
  }
  void RemoveStaleTemps(const std::string& folder) override { Real().RemoveStaleTemps(folder); }
  int SetModifiedTime(const std::string& path, std::int64_t unix_nanos) override {
    if (Hits(Step::SetTime, &path)) return Code(Step::SetTime);
    return Real().SetModifiedTime(path, unix_nanos);
  }

  // The system's code each failed step gives, as the real one would.
  static int Code(Step step) {
    switch (step) {
#ifdef _WIN32
      case Step::Create: return ERROR_ACCESS_DENIED;
      case Step::Write: return ERROR_DISK_FULL;
      case Step::Remove: return ERROR_ACCESS_DENIED;
      default: return ERROR_WRITE_FAULT;
#else
      case Step::Create: return EACCES;
      case Step::Write: return ENOSPC;
      case Step::Remove: return EACCES;
      default: return EIO;
#endif
    }
  }

 private:
  struct Failure {
    Step step;
    std::string path;
  };

  static convert::FileStore& Real() { return convert::RealFileStore(); }

  // path: what the call concerns; nullptr for the flushes, which fail
  // whatever path was given.
  bool Hits(Step step, const std::string* path) {
    for (const Failure& f : failures_) {
      if (f.step == step && (f.path.empty() || !path || f.path == *path)) {
        ++failed_;
        return true;
      }
    }
    return false;
  }

  // A flush of these paths (temporaries named by their targets) fails.
  bool HitsAny(Step step, const std::vector<std::string>& paths) {
    for (const Failure& f : failures_) {
      if (f.step != step) continue;
      bool hit = f.path.empty();
      for (const std::string& p : paths) {
        const auto target = target_of_.find(p);
        hit = hit || p == f.path || (target != target_of_.end() && target->second == f.path);
      }
      if (hit) {
        ++failed_;
        return true;
      }
    }
    return false;
  }

  std::vector<Failure> failures_;
  std::map<std::string, std::string> target_of_;  // temporary -> its target
  int failed_ = 0;
};

}  // namespace teststore
