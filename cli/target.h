// Which BMPs of one pelltrim-cli run are the same file by their names.
#pragma once

#include <string>

namespace cli {

// A text equal for two targets of one run exactly when they name one BMP by
// their texts: on Windows the file system folds letter case, on POSIX not.
std::string TargetKey(const std::string& target);

}  // namespace cli
