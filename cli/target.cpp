/*
 * Derives the comparison key from the target's text alone, without asking the file system.
 */
#include "cli/target.h"

#include "text/path_rules.h"

namespace cli {

std::string TargetKey(const std::string& target) {
  std::string key = target;
#ifdef _WIN32
  for (char& c : key) c = text::FoldAscii(c);
#endif
  return key;
}

}  // namespace cli
