/*
 * Converts paths between byte and wide strings by one process-wide setting, read again at each
 * conversion, so a path must be widened under the setting that narrowed it.
 */
#include "sys/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sys {

namespace {
PathText g_path_text = PathText::Ansi;
}  // namespace

void SetPathText(PathText text) { g_path_text = text; }

PathText CurrentPathText() { return g_path_text; }

#ifdef _WIN32
namespace {
UINT CodePage() { return g_path_text == PathText::Utf8 ? CP_UTF8 : CP_ACP; }
}  // namespace

std::wstring WidePath(const std::string& path) {
  // Measures first; the explicit length leaves out the terminator, and an empty path gives 0.
  const int n =
      ::MultiByteToWideChar(CodePage(), 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CodePage(), 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return wide;
}

std::string NarrowPath(const wchar_t* name) {
  const int n = ::WideCharToMultiByte(CodePage(), 0, name, -1, nullptr, 0, nullptr, nullptr);
  // Length -1 counts the terminator: a three-byte name gives 4, cut to 3 below; 1 is an empty
  // name, 0 a failure.
  if (n <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CodePage(), 0, name, -1, narrow.data(), n, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(n - 1));
  return narrow;
}
#endif

}  // namespace sys
