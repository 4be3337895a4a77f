// Built into GoogleTest on Windows, where it is compiled without its own
// threading (GTEST_IS_THREADSAFE=0, see the top CMakeLists.txt): its Windows
// death tests still hold kernel handles through an owner that only its
// threading support provides. This is that owner.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace testing {
namespace internal {

class AutoHandle {
 public:
  typedef void* Handle;
  AutoHandle() = default;
  explicit AutoHandle(Handle handle) : handle_(handle) {}
  AutoHandle(const AutoHandle&) = delete;
  AutoHandle& operator=(const AutoHandle&) = delete;
  ~AutoHandle() { Reset(); }

  Handle Get() const { return handle_; }
  void Reset() { Reset(INVALID_HANDLE_VALUE); }
  void Reset(Handle handle) {
    if (handle_ != handle && handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
      ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace internal
}  // namespace testing
#endif
