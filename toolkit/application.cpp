/*
 * Runs the message loop of a Windows GUI program and owns its forms from first show to
 * destruction. Run shows the main form, then takes one message at a time through HandleMessage and
 * Dispatch until terminated_ is set, and destroys the forms on the way out. ProcessMessages drains
 * the queue without waiting and shares terminated_ with that loop. Message boxes, errors included,
 * go through dialogs_, which can be swapped.
 */
#include "toolkit/application.h"

#include <windows.h>
#include <commctrl.h>

#include <string_view>

#include "toolkit/win32_dialogs.h"

namespace toolkit {

namespace {
Application* g_current = nullptr;
}

Application::Application()
    : system_dialogs_(std::make_unique<Win32Dialogs>()), dialogs_(system_dialogs_.get()) {
  g_current = this;
}

Application::~Application() {
  DestroyForms();
  // A later Application may have replaced this one as current; its pointer must survive.
  if (g_current == this) g_current = nullptr;
}

Application* Application::Current() { return g_current; }

void Application::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
}

// Null brings back the built-in dialogs. A replacement is not owned here, so it must outlive its
// use.
void Application::SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs ? dialogs : system_dialogs_.get(); }

Form* Application::ActiveForm() const {
  if (Form* modal = ModalForm()) return modal;
  return main_form_;
}

void Application::Run() {
  if (!main_form_) return;
  terminated_ = false;
  main_form_->Show();
  while (!terminated_) {
    if (!HandleMessage()) break;
  }
  DestroyForms();
}

void Application::Terminate() {
  terminated_ = true;
  // Wakes a loop waiting in GetMessage without leaving a WM_QUIT behind.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void Application::DestroyForms() {
  // Last created first; each destroy handler runs while its controls exist.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) (*it)->Destroy();
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
}

bool Application::Dispatch(MSG& msg) {
  // Keyboard navigation (Tab between the controls) for our forms.
  if (msg.hwnd) {
    // A message usually targets a control, so the class test needs its top-level window.
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    char cls[32] = "";
    if (root && GetClassNameA(root, cls, sizeof cls) && std::string_view(cls) == kFormWindowClass &&
        IsDialogMessageA(root, &msg))
      return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

// False means an empty queue or WM_QUIT; only the latter sets terminated_, which also ends an
// enclosing Run.
bool Application::ProcessMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return false;
  }
  Dispatch(msg);
  return true;
}

void Application::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

bool Application::HandleMessage() {
  MSG msg;
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // 0 is WM_QUIT and -1 a failure, which leaves no message to dispatch.
  if (got == 0 || got == -1) {
    terminated_ = true;
    return false;
  }
  Dispatch(msg);
  return true;
}

void Application::ShowException(const std::exception& e) {
  std::string message = e.what();
  if (message.empty()) message = "An error occurred";
  HWND owner = nullptr;
  if (Form* form = ActiveForm(); form && form->Visible()) owner = form->Handle();
  dialogs_->ShowMessageBox(owner, message, title_.empty() ? std::string("Error") : title_,
                           MB_OK | MB_ICONERROR);
}

// Call only from inside a catch handler: the bare throw rethrows the exception in flight, and with
// none it ends the process.
void Application::ShowCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowException(std::runtime_error("An unknown error occurred"));
    }
  } catch (...) {
    // Showing the error failed in turn; there is nothing left to tell it with.
  }
}

int Application::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  HWND owner = nullptr;
  if (Form* form = ActiveForm(); form && form->Visible()) owner = form->Handle();
  return dialogs_->ShowMessageBox(owner, text, caption, flags);
}

}  // namespace toolkit
