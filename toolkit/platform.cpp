#include "toolkit/platform.h"

#include <windows.h>

namespace toolkit {

bool PlatformIsNT() {
  static const bool nt = [] {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return true;  // only the NT family lacks nothing to answer this
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }();
  return nt;
}

bool SystemLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

}  // namespace toolkit
