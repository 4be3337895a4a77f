// A top-level window built from a layout table, with its controls as member
// objects of the derived class.
//
// Life cycle: CreateForm (or Application::CreateForm) constructs the form
// (the derived constructor calls Build) and runs its one create handler,
// FormCreate; the FormPtr it returns, or the application, destroys it:
// FormDestroy runs once, while the controls still exist, then the window
// and the controls go. A derived form owes its destructor nothing. An
// exception from either handler is shown in the standard error box and the
// creation or destruction goes on.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/events.h"
#include "toolkit/layout.h"
#include "toolkit/taskbar_button.h"
#include "toolkit/win_handles.h"

namespace toolkit {

// The window class of every form.
inline constexpr char kFormWindowClass[] = "PelltrimForm";

struct FormDeleter;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class Form : public Object, public ControlHost {
 public:
  // owner: the form that owns this one (the about box's is the main window);
  // nullptr for the main window.
  explicit Form(const FormDesc& desc, Form* owner = nullptr);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return window_.get(); }
  HWND HostWindow() const override { return Handle(); }
  std::string Caption() const;

  // The control a layout row of this form names, or nullptr.
  Control* FindControl(std::string_view name) const;

  void Show();
  void Hide();
  bool Visible() const;
  // Closes the window: a modal form ends its loop with mrCancel; any other
  // form hides, and the main form ends the application's message loop.
  void Close();
  // Shows the form with its owner disabled until ModalResult becomes non-zero.
  int ShowModal();
  void SetModalResult(int result) { modal_result_ = result; }

  // The dialogs seam: the form's own if set, else the application's.
  Dialogs& GetDialogs() const;
  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

  // While set, a control's repaint waits for the next paint message
  // instead of drawing at once (see BusyProgress).
  void SetPaintsWait(bool wait) { paints_wait_ = wait; }
  bool PaintsWait() const { return paints_wait_; }
  // The form's taskbar button (see TaskbarButton).
  TaskbarButton& Taskbar() { return taskbar_; }

  // The font of a given character height in the form's face.
  HFONT FontOfHeight(int height) const;
  int DefaultFontHeight() const { return desc_.font_height; }

  // Registration of a member control by its constructor, so that Build
  // can check that each member has its row.
  void Register(Control* control);
  void Unregister(Control* control);

 protected:
  // Creates the window (hidden) and its controls in the table's order; each
  // row is bound to the member control of its name, and every member must
  // have its row.
  void Build(std::span<const ControlDesc> layout);

  // The create handler: runs once, right after construction.
  virtual void FormCreate() {}
  // The destroy handler: runs once, before the window and its controls go.
  virtual void FormDestroy() {}
  // The one place a form's messages arrive: each case unpacks the
  // parameters and calls one On<Message> handler. A derived form handles its
  // own messages the same way and passes every other one on to
  // Form::WindowMessage.
  virtual LRESULT WindowMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  template <class>
  friend struct WindowProcedure;
  friend class Application;
  friend struct FormDeleter;
  template <class F, class... Args>
  friend std::unique_ptr<F, FormDeleter> CreateForm(Args&&... args);
  // Runs the create handler (guarded).
  void Create();
  // Runs the destroy handler once and destroys the window (the controls
  // forget theirs); the destructor only does the second part.
  void Destroy();
  void AttachWindow(HWND hwnd) { window_.reset(hwnd); }
  void DetachWindow() { (void)window_.release(); }

  void OnPaint();
  void OnClose();
  void OnActivate(UINT state, bool minimized);
  void OnSetFocus();
  void OnTaskbarButtonCreated();

  // Paints the update rectangle: the background and the drawn controls.
  void Paint(HDC dc, const RECT& update);
  // Gives the focus back to the child that had it when the form was left.
  bool RestoreFocus();
  void PlaceWindow();
  void FocusFirstControl();

  FormDesc desc_;
  Form* owner_;
  Window window_;
  std::vector<Control*> components_;
  Dialogs* dialogs_ = nullptr;
  int modal_result_ = mrNone;
  bool modal_ = false;
  bool shown_once_ = false;
  bool destroyed_ = false;
  bool paints_wait_ = false;
  TaskbarButton taskbar_;
  HWND saved_focus_ = nullptr;
};

// Destroys a form the toolkit's way: the destroy handler first.
struct FormDeleter {
  void operator()(Form* form) const noexcept {
    form->Destroy();
    delete form;
  }
};
template <class F>
using FormPtr = std::unique_ptr<F, FormDeleter>;

// Constructs a form and runs its create handler.
template <class F, class... Args>
std::unique_ptr<F, FormDeleter> CreateForm(Args&&... args) {
  FormPtr<F> form(new F(std::forward<Args>(args)...));
  form->Create();
  return form;
}

}  // namespace toolkit
