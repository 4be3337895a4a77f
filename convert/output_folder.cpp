#include "convert/output_folder.h"

#include "sys/file_io.h"

namespace convert {

std::string OutputFolderProblem(const std::string& folder, FileStore& store) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  int error = 0;
  const std::optional<sys::FileInfo> info = store.Info(where, &error);
  if (!info) return sys::SystemErrorText(error);
  if (!info->folder) return "not a folder";
  // Only a file made there tells whether files can be made there (access
  // rights, a read-only mount, a full disk's exhausted entries).
  sys::TempFile probe;
  if (const int failed = store.WriteTemp(sys::JoinPath(where, "probe"), {}, probe); failed != 0)
    return "cannot create files in this folder: " + sys::SystemErrorText(failed);
  store.Remove(probe.path);
  return {};
}

}  // namespace convert
