// The application object: title, the forms, the message loop and the
// standard error box.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/dialogs.h"
#include "toolkit/form.h"

namespace toolkit {

class Application {
 public:
  // Becomes the process's current application (there is one at a time).
  Application();
  // Destroys the forms that are left (their destroy handlers run).
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Current();

  // Registers the window classes and sets up the common controls.
  void Initialize();
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }

  // Constructs a form and runs its create handler; the first form created
  // becomes the main form. The application owns it.
  template <class F, class... Args>
  F& CreateForm(Args&&... args) {
    FormPtr<Form> form(new F(std::forward<Args>(args)...));
    F& ref = static_cast<F&>(*form);
    forms_.push_back(std::move(form));
    if (!main_form_) main_form_ = &ref;
    ref.Create();
    return ref;
  }
  Form* MainForm() const { return main_form_; }

  // Shows the main form and dispatches messages until it has closed, then
  // destroys the forms. An exception escaping a handler is shown in the
  // standard error box and the loop goes on.
  void Run();
  // Ends the loop (closing the main form calls it).
  void Terminate();
  // Destroys every form, last created first; each destroy handler runs.
  void DestroyForms();

  // Handles one waiting message; false when none was waiting.
  bool ProcessMessage();
  // Handles every waiting message.
  void ProcessMessages();
  // Waits for a message and handles it (false once WM_QUIT arrives).
  bool HandleMessage();

  // The standard error box: the message, caption the application's title,
  // error icon, through the dialogs seam.
  void ShowException(const std::exception& e);
  // Shows the exception being handled; call it inside a catch block.
  void ShowCurrentException() noexcept;

  // The system message box, modal over the active form.
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);

  Dialogs& GetDialogs() const { return *dialogs_; }
  // Replaces the dialogs (not owned); nullptr restores the system's.
  void SetDialogs(Dialogs* dialogs);

  // The innermost form being shown modally, or nullptr.
  Form* ModalForm() const { return modal_stack_.empty() ? nullptr : modal_stack_.back(); }
  void PushModal(Form* form) { modal_stack_.push_back(form); }
  void PopModal() { modal_stack_.pop_back(); }
  // The form that keyboard navigation (Tab, arrows) goes to.
  Form* ActiveForm() const;

 private:
  bool Dispatch(MSG& msg);

  std::string title_;
  std::unique_ptr<Dialogs> system_dialogs_;
  Dialogs* dialogs_;
  std::vector<FormPtr<Form>> forms_;
  Form* main_form_ = nullptr;
  std::vector<Form*> modal_stack_;
  bool terminated_ = false;
};

// Runs f and shows any exception escaping it in the standard error box; for
// every callback the system calls (window procedures), so that no exception
// crosses into system code.
template <class F>
void Guarded(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    if (Application* app = Application::Current()) app->ShowCurrentException();
  }
}

}  // namespace toolkit
