#include "toolkit/busy_progress.h"

#include <string>

#include "toolkit/form.h"

namespace toolkit {

namespace {

// A paint handler that leaves its window invalid would be dispatched again
// and again; no real burst of paints comes near this.
constexpr int kMostPaintsAtOnce = 256;

}  // namespace

BusyProgress::BusyProgress(Form& form, std::int64_t total, const char* stop_hint)
    : form_(form),
      total_(total),
      caption_(form.Caption()),
      stop_hint_(stop_hint),
      previous_cursor_(SetCursor(LoadCursor(nullptr, IDC_WAIT))),
      next_paint_(Clock::now() + kPaintInterval),
      next_progress_(Clock::now() + kProgressInterval) {
  form_.SetPaintsWait(true);
}

BusyProgress::~BusyProgress() { End(); }

void BusyProgress::Step(std::int64_t done) {
  if (ended_) return;
  done_ = done;
  const Clock::time_point now = Clock::now();
  if (now < next_paint_) return;
  next_paint_ = now + kPaintInterval;
  if (total_ > 0 && now >= next_progress_) {
    next_progress_ = now + kProgressInterval;
    shown_ = true;
    std::string text = caption_ + " - " + std::to_string(done) + "/" + std::to_string(total_);
    if (stop_hint_) text.append(" - ").append(stop_hint_);
    SetWindowTextA(form_.Handle(), text.c_str());
    form_.Taskbar().ShowProgress(static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
  }
  PaintWaiting();
  if (stop_hint_) WatchEscape();
}

bool BusyProgress::TakeEscape() {
  const bool pressed = escape_;
  escape_ = false;
  return pressed;
}

void BusyProgress::WatchEscape() {
  // Only the first key-down waiting is looked at: a key typed earlier
  // keeps its place before Esc, and so does everything behind it.
  MSG msg;
  if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE &&
      PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
    escape_ = true;
}

void BusyProgress::End() {
  if (ended_) return;
  ended_ = true;
  form_.SetPaintsWait(false);
  if (shown_) {
    SetWindowTextA(form_.Handle(), caption_.c_str());
    form_.Taskbar().ClearProgress();
  }
  PaintWaiting();
  SetCursor(previous_cursor_);
}

void BusyProgress::PaintWaiting() {
  MSG msg;
  for (int i = 0; i < kMostPaintsAtOnce && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT);
       ++i)
    DispatchMessageA(&msg);
}

}  // namespace toolkit
