#include "sys/output_folders.h"

#include <windows.h>

#include "sys/win32_file.h"
#include "text/path_rules.h"

namespace sys {

int CreateFolder(const std::string& path) {
  if (!::CreateDirectoryW(win32::LongPath(path).c_str(), nullptr)) return win32::LastError();
  // The new name lies in its parent's entries: they are flushed where the
  // file system flushes a folder (NTFS, FAT, exFAT), so that a capture is
  // deleted only once the folder of its file outlives a power cut. The
  // placements into the folder write through after this; where a folder
  // cannot be flushed (a share that refuses it) they are what is left.
  const std::string parent = text::FileFolderOf(path);
  win32::Handle folder(::CreateFileW(win32::LongPath(parent).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.valid()) ::FlushFileBuffers(folder.get());
  return 0;
}

bool TakesOnlyWindowsNames(const std::string&) { return true; }

}  // namespace sys
