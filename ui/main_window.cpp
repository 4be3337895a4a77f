// TForm1: construction, life cycle, Exit, the about box and the message dispatch.
#include "ui/main_window.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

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

TForm1::TForm1() : TForm1(TForm1Setup{}) {}

TForm1::TForm1(const TForm1Setup& setup) : toolkit::Form(WindowLayout()) { Init(setup); }

void TForm1::Init(const TForm1Setup& setup) {
  if (setup.dialogs) SetDialogs(setup.dialogs);
  platform_is_nt_ = setup.platform_is_nt.value_or(toolkit::PlatformIsNT());
  Build(Layout());
  SavePictureDialog1.DefaultExt = "bmp";
  SavePictureDialog1.Filter = "ビットマップ (*.bmp)|*.bmp";
  ProgramDir = setup.program_dir.empty() ? text::FolderOf(ExecutablePath(), toolkit::SystemLeadByte)
                                         : setup.program_dir;
}

TForm1::~TForm1() { BeforeDestruction(); }

void TForm1::DoCreate() { FormCreate(this); }

void TForm1::DoDestroy() { FormDestroy(this); }

void TForm1::FormCreate(toolkit::Object* /*Sender*/) {
  FileList = std::make_unique<toolkit::StringList>();
  DragAcceptFiles(Handle(), TRUE);
  LoadSettings();
  ClearFileList();
}

void TForm1::FormDestroy(toolkit::Object* /*Sender*/) {
  SaveSettings();
  FileList.reset();
}

void TForm1::Button1Click(toolkit::Object* /*Sender*/) { Close(); }

void TForm1::SpeedButton1Click(toolkit::Object* /*Sender*/) {
  std::unique_ptr<TAbout> about = toolkit::CreateForm<TAbout>(this);
  about->ShowModal();
  toolkit::DestroyForm(about);
}

void TForm1::Dispatch(toolkit::Message& msg) {
  if (msg.Msg == WM_DROPFILES) {
    WMDropFiles(msg);
    return;
  }
  toolkit::Form::Dispatch(msg);
}
