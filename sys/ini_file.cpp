/*
 * Passes each read and write to the profile functions with the stored path, growing the read
 * buffer as needed and checking a value's length before a write.
 */
#include "sys/ini_file.h"

#include <windows.h>

#include <vector>

#include "sys/win32_file.h"

namespace sys {

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  // The system fills at most size - 1 characters and answers size - 1 when
  // it had to cut; then the buffer doubles and the key is read again.
  std::vector<char> buffer(2048);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(),
                                                 buffer.data(), size, path_.c_str());
    // With 2048, an answer of 2046 is whole, while 2047 may be cut and is read again at 4096; at
    // kMaxValueBytes whatever came is returned, so the loop ends.
    if (got + 1 < size || buffer.size() >= kMaxValueBytes) {
      const DWORD n = got < size ? got : size - 1;
      return std::string(buffer.data(), n);
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  if (value.size() > kMaxWriteBytes) return false;
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                      path_.c_str()) != FALSE;
}

IniFile::Presence IniFile::Probe() const {
  if (::GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES) return Presence::Missing;
  const win32::Handle h(::CreateFileA(path_.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  // A folder has attributes but does not open without backup semantics, so it counts as
  // Unreadable; the handle closes on return.
  return h.valid() ? Presence::Readable : Presence::Unreadable;
}

}  // namespace sys
