// One owner for every kind of system handle: a file descriptor, a directory
// stream, a Windows handle, a search handle, a drop. Kind describes the
// handle: its type, the value that means none, and how it is given back.
//
//   struct Kind {
//     using Value = ...;
//     static Value None();
//     static bool Valid(Value v);
//     static bool Close(Value v);  // true when the system accepted it
//   };
#pragma once

#include <utility>

namespace sys {

template <typename Kind>
class UniqueHandle {
 public:
  using Value = typename Kind::Value;

  UniqueHandle() : value_(Kind::None()) {}
  explicit UniqueHandle(Value v) : value_(v) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      value_ = other.Release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Close(); }

  Value get() const { return value_; }
  bool valid() const { return Kind::Valid(value_); }
  Value Release() { return std::exchange(value_, Kind::None()); }
  // Gives the handle back now and reports whether the system accepted that.
  bool Close() {
    if (!valid()) return true;
    return Kind::Close(std::exchange(value_, Kind::None()));
  }

 private:
  Value value_;
};

}  // namespace sys
