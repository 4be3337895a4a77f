#include "sys/output_folders.h"

#include <windows.h>

#include "sys/win32_file.h"

namespace sys {

int CreateFolder(const std::string& path) {
  return ::CreateDirectoryW(win32::LongPath(path).c_str(), nullptr) ? 0
                                                                   : static_cast<int>(::GetLastError());
}

bool TakesOnlyWindowsNames(const std::string&) { return true; }

}  // namespace sys
