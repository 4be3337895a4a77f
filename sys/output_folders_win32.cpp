#include "sys/output_folders.h"

#include <windows.h>

#include "sys/win32_file.h"

namespace sys {

int CreateFolder(const std::string& path) {
  if (::CreateDirectoryW(win32::LongPath(path).c_str(), nullptr)) return 0;
  return static_cast<int>(::GetLastError());
}

bool TakesOnlyWindowsNames(const std::string&) { return true; }

}  // namespace sys
