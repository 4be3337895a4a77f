// The output folder asked once, before a run saves anything: a folder that
// cannot take the files would fail every job alike, after each capture was
// read and decoded in vain.
#pragma once

#include <string>

#include "convert/file_store.h"

namespace convert {

// Why folder cannot take the saved files, in the system's words ("No such
// file or directory", "not a folder", "cannot create files in this folder:
// Permission denied"); empty when it can. An empty folder is the current
// one. Asked through the file layer the batch will use.
std::string OutputFolderProblem(const std::string& folder, FileStore& store = RealFileStore());

}  // namespace convert
