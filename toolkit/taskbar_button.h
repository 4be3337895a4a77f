// A window's button on the taskbar, where the system lets a program show
// progress on it (ITaskbarList3, Windows 7 and later). The interface is
// looked up once the shell says the button exists; where it is missing (an
// older system, no shell with a taskbar) every call does nothing.
#pragma once

#include <windows.h>

struct ITaskbarList3;

namespace toolkit {

class TaskbarButton {
 public:
  TaskbarButton() = default;
  ~TaskbarButton();
  TaskbarButton(const TaskbarButton&) = delete;
  TaskbarButton& operator=(const TaskbarButton&) = delete;

  // The message the shell sends a top-level window once its button exists,
  // and again when a restarted shell has made it anew.
  static UINT CreatedMessage();
  // The button of window now exists: look up the interface (again).
  void Created(HWND window);
  void ShowProgress(unsigned long long done, unsigned long long total);
  void ClearProgress();

 private:
  void Release();

  HWND window_ = nullptr;
  ITaskbarList3* list_ = nullptr;
  bool com_ = false;  // this object initialised COM on the thread
};

}  // namespace toolkit
