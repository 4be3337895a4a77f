// Where pelltrim-cli writes the BMP of a capture.
#pragma once

#include <string>

namespace cli {

// The capture's BMP name in the output folder: the name's extension (from
// its last dot) replaced by ".BMP", or ".BMP" appended when it has none.
//
// The name is the text after the last '/'. On Windows '\' and ':' end a
// folder part too, by the window's rule (a forward walk that knows the
// system's double-byte characters); on POSIX they are ordinary characters
// of a name, so "ZTKa:1.PDB" gives "ZTKa:1.BMP".
// extension: ".BMP" or ".PNG".
std::string TargetFor(const std::string& output_dir, const std::string& source,
                      const char* extension = ".BMP");

// A text equal for two targets of one run exactly when they name one BMP by
// their texts: on Windows the file system folds letter case, on POSIX not.
std::string TargetKey(const std::string& target);

}  // namespace cli
