// The main window: files dropped from the shell.
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "sys/folders.h"
#include "sys/unique_handle.h"
#include "ui/main_window.h"

namespace {

// The drop handle, given back to the shell exactly once on every way out.
struct DropKind {
  using Value = HDROP;
  static HDROP None() { return nullptr; }
  static bool Valid(HDROP h) { return h != nullptr; }
  static bool Close(HDROP h) {
    DragFinish(h);
    return true;
  }
};
using DropHandle = sys::UniqueHandle<DropKind>;

constexpr UINT kNameBuffer = 260;  // the platform's path limit, terminator included

}  // namespace

std::optional<std::vector<std::string>> MainWindow::DroppedPaths(HDROP handle) {
  DropHandle drop(handle);
  POINT point{};
  if (!DragQueryPoint(drop.get(), &point)) return std::nullopt;  // dropped outside the client area
  const UINT count = DragQueryFileA(drop.get(), 0xFFFFFFFF, nullptr, kNameBuffer);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    char name[kNameBuffer] = "";
    DragQueryFileA(drop.get(), i, name, kNameBuffer);
    paths.emplace_back(name);
  }
  return paths;
}

void MainWindow::OnDropFiles(const std::vector<std::string>& paths) {
  toolkit::ItemList::Filling filling(FileListBox);
  for (std::string path : paths) {
    if (!platform_is_nt_) path = sys::ExpandLongPath(path);
    const auto form = capture::FormOfName(path);
    if (form && capture::IsCapture(path, *form)) AddFileEntry(path);
  }
}
