#include "sys/processors.h"

#include <algorithm>
#include <thread>

#if defined(_WIN32) && !defined(_WIN64)
#include <windows.h>
#endif

namespace sys {

namespace {

bool ThirtyTwoBitUnderWine() {
#if defined(_WIN32) && !defined(_WIN64)
  // Wine's ntdll names itself; Windows' has no such export.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace

unsigned ProcessorsForWork() {
  if (ThirtyTwoBitUnderWine()) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace sys
