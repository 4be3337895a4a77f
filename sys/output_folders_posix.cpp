#include "sys/output_folders.h"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdint>

namespace sys {

int CreateFolder(const std::string& path) {
  // The mode leaves the rest to the user's umask, as mkdir(1) does.
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool TakesOnlyWindowsNames(const std::string& folder) {
#ifdef __linux__
  struct statfs st {};
  if (::statfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  // The kinds by their magic numbers (linux/magic.h and the file systems' own).
  switch (static_cast<std::uint32_t>(st.f_type)) {
    case 0x00004D44u:  // vfat, msdos
    case 0x2011BAB0u:  // exfat
    case 0x5346544Eu:  // ntfs (the old driver)
    case 0x7366746Eu:  // ntfs3
    case 0x0000517Bu:  // smbfs
    case 0xFF534D42u:  // cifs
    case 0xFE534D42u:  // smb2
    case 0x65735546u:  // fuse, fuseblk
      return true;
    default:
      return false;
  }
#else
  (void)folder;
  return false;
#endif
}

}  // namespace sys
