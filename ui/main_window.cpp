// The main window: construction, life cycle, Exit, the about box and the message dispatch.
#include "ui/main_window.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "convert/file_store.h"
#include "text/path_rules.h"
#include "toolkit/platform.h"
#include "ui/about.h"

namespace {

// The executable's full path as the system reports it.
std::string ExecutablePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

MainWindow::MainWindow() : MainWindow(MainWindowSetup{}) {}

MainWindow::MainWindow(const MainWindowSetup& setup) : toolkit::Form(WindowLayout()) { Init(setup); }

void MainWindow::Init(const MainWindowSetup& setup) {
  if (setup.dialogs) SetDialogs(setup.dialogs);
  platform_is_nt_ = setup.platform_is_nt.value_or(toolkit::PlatformIsNT());
  file_store_ = setup.file_store ? setup.file_store : &convert::RealFileStore();
  Build(Layout());
  SaveBmpRB.SetChecked(true);
  // The dialog opens on the type chosen in the window; the second writes PNG.
  SaveBmpDialog.Filter = "ビットマップ (*.bmp)|*.bmp|PNG (*.png)|*.png";
  program_dir_ =
      setup.program_dir.empty() ? text::FolderOf(ExecutablePath(), toolkit::SystemLeadByte) : setup.program_dir;
}

void MainWindow::FormCreate() {
  DragAcceptFiles(Handle(), TRUE);
  LoadSettings();
  ClearFileList();
}

void MainWindow::FormDestroy() { SaveSettings(); }

void MainWindow::ExitButtonClick(toolkit::Object* /*Sender*/) { Close(); }

void MainWindow::AboutButtonClick(toolkit::Object* /*Sender*/) {
  // A fresh box each time, destroyed on the way out.
  toolkit::FormPtr<AboutBox> about = toolkit::CreateForm<AboutBox>(this);
  about->ShowModal();
}

LRESULT MainWindow::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DROPFILES:
      if (const auto paths = DroppedPaths(reinterpret_cast<HDROP>(wp))) OnDropFiles(*paths);
      return 0;
  }
  return toolkit::Form::WindowMessage(msg, wp, lp);
}
