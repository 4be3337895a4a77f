#include "cli/target.h"

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace cli {

std::string TargetFor(const std::string& output_dir, const std::string& source, const char* extension) {
  // No double-byte character has 0x2F as its second byte, so a search for
  // '/' from the end is safe in every code page.
  std::string bare = source;
  if (const auto slash = bare.rfind('/'); slash != std::string::npos) bare.erase(0, slash + 1);
#ifdef _WIN32
  return sys::JoinPath(output_dir, text::OutputName(bare, extension, text::SystemLeadByte()));
#else
  if (const auto dot = bare.rfind('.'); dot != std::string::npos) bare.resize(dot);
  return sys::JoinPath(output_dir, bare + extension);
#endif
}

std::string TargetKey(const std::string& target) {
  std::string key = target;
#ifdef _WIN32
  for (char& c : key) c = text::FoldAscii(c);
#endif
  return key;
}

}  // namespace cli
