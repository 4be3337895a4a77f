// The main window: files dropped from the shell.
#include <windows.h>
#include <shellapi.h>

#include "capture/capture_file.h"
#include "sys/folders.h"
#include "sys/unique_handle.h"
#include "text/path_rules.h"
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

void MainWindow::WMDropFiles(toolkit::Message& Msg) {
  DropHandle drop(reinterpret_cast<HDROP>(Msg.WParam));
  Msg.Result = 0;
  const UINT count = DragQueryFileA(drop.get(), 0xFFFFFFFF, nullptr, kNameBuffer);
  POINT point{};
  if (!DragQueryPoint(drop.get(), &point)) return;  // dropped outside the client area
  toolkit::ItemList::Filling filling(FileListBox);
  for (UINT i = 0; i < count; ++i) {
    char name[kNameBuffer] = "";
    DragQueryFileA(drop.get(), i, name, kNameBuffer);
    std::string path = name;
    if (!platform_is_nt_) path = sys::ExpandLongPath(path);
    if (text::MatchesMask(path, "*.pdb")) {
      if (capture::IsPdbCapture(path)) AddFileEntry(path);
    } else if (text::MatchesMask(path, "*.bsv")) {
      if (capture::IsBsvCapture(path)) AddFileEntry(path);
    }
  }
}
