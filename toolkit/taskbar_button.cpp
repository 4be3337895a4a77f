/*
 * Keeps an ITaskbarList3 pointer between calls and shows progress through it. Created drops any
 * earlier pointer before asking for a new one, so it can run again whenever the shell remakes the
 * button; a null list_ turns the progress calls into no-ops.
 */
#include "toolkit/taskbar_button.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

namespace toolkit {

TaskbarButton::~TaskbarButton() { Release(); }

UINT TaskbarButton::CreatedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarButtonCreated");
  return message;
}

void TaskbarButton::Release() {
  // The interface goes before CoUninitialize, and clearing both fields lets Release run again
  // without releasing twice.
  if (list_) list_->Release();
  list_ = nullptr;
  if (com_) CoUninitialize();
  com_ = false;
}

void TaskbarButton::Created(HWND window) {
  Release();
  window_ = window;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ = SUCCEEDED(init);
  void* list = nullptr;
  // Fails on a system older than Windows 7, which has no such interface.
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list)) || !list)
    return;
  list_ = static_cast<ITaskbarList3*>(list);
  if (FAILED(list_->HrInit())) Release();
}

void TaskbarButton::ShowProgress(unsigned long long done, unsigned long long total) {
  if (!list_) return;
  list_->SetProgressState(window_, TBPF_NORMAL);
  list_->SetProgressValue(window_, done, total);
}

void TaskbarButton::ClearProgress() {
  if (list_) list_->SetProgressState(window_, TBPF_NOPROGRESS);
}

}  // namespace toolkit
