// What the Windows halves of the file interface share (not for the core).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "sys/file_io.h"
#include "sys/unique_handle.h"

namespace sys::win32 {

// A handle that CreateFile, OpenProcess and the like give: either of the
// two values they use for none counts as none.
struct HandleKind {
  using Value = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static bool Close(HANDLE h) { return ::CloseHandle(h) != 0; }
};
using Handle = UniqueHandle<HandleKind>;

// A search handle of FindFirstFile.
struct FindKind {
  using Value = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE h) { return ::FindClose(h) != 0; }
};
using FindHandle = UniqueHandle<FindKind>;

// The path as the wide file functions take it (long ones with the \\?\ prefix).
std::wstring LongPath(const std::string& path);

FileInfo InfoFromHandleData(const BY_HANDLE_FILE_INFORMATION& data);

// GetLastError(), or a general failure where the system set none.
int LastError();

}  // namespace sys::win32
