// The platform-independent half of the file interface: fault injection,
// path joining and the texts of write errors.
#include <atomic>

#include "sys/file_io.h"
#include "text/path_rules.h"

namespace sys {

namespace faults {
namespace {
constexpr int kOpCount = 5;
// Calls left until the injected failure of each operation; 0 means none.
std::atomic<int> g_countdown[kOpCount];

int Slot(FaultOp op) { return static_cast<int>(op); }
}  // namespace

void FailNth(FaultOp op, int n) { g_countdown[Slot(op)] = n > 0 ? n : 0; }

void ClearFaults() {
  for (auto& c : g_countdown) c = 0;
}

bool ShouldFail(FaultOp op) {
  std::atomic<int>& c = g_countdown[Slot(op)];
  int left = c.load();
  while (left > 0) {
    if (c.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}
}  // namespace faults

char PathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder means the current folder: the name alone, never the
  // root that a bare separator in front of it would name.
  if (folder.empty()) return name;
#ifdef _WIN32
  // The last whole character decides: a double-byte character whose second
  // byte is 0x5C does not end the folder with a separator.
  const bool ends_with_separator =
      text::EndsWithBackslash(folder, text::SystemLeadByte()) || folder.back() == '/';
#else
  const bool ends_with_separator = folder.back() == '/';
#endif
  return ends_with_separator ? folder + name : folder + PathSeparator() + name;
}

const char* WriteErrorText(WriteError e) {
  switch (e) {
    case WriteError::None: return "no error";
    case WriteError::CannotCreate: return "cannot create the file";
    case WriteError::WriteFailed: return "writing the file failed";
    case WriteError::FlushFailed: return "flushing the file to disk failed";
    case WriteError::MoveFailed: return "cannot replace the target file";
  }
  return "unknown write error";
}

}  // namespace sys
