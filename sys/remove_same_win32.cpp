// Deleting a source only while it is the file that was read (Windows): one
// handle, opened with no sharing, is checked and then marked for deletion,
// so no other file can take the name between the check and the deletion.
#include <windows.h>

#include "sys/file_io.h"
#include "sys/win32_file.h"

namespace sys {

Removal RemoveIfSame(const std::string& path, const FileInfo& read, int* error) {
  int e = 0;
  const auto result = [&](Removal r) {
    if (error) *error = r == Removal::Failed ? e : 0;
    return r;
  };
  // No sharing, so that nothing writes it between the check and the close
  // that deletes it.
  win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    e = win32::LastError();
    return result(IsNoSuchFile(e) ? Removal::Gone : Removal::Failed);
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(h.get(), &data)) {
    e = win32::LastError();
    return result(Removal::Failed);
  }
  const FileInfo now = win32::InfoFromHandleData(data);
  if (!now.regular || now.id != read.id || now.size != read.size ||
      now.change_time != read.change_time)
    return result(Removal::Changed);
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    e = win32::LastError();
    return result(Removal::Failed);
  }
  return result(Removal::Removed);
}

}  // namespace sys
