// Long work on the one GUI thread that must not look dead. While a
// BusyProgress lives, its form shows the wait cursor; each Step lets the
// thread's paint messages through, so that the window is drawn and never
// counts as not responding (input stays waiting in the queue, as during any
// command), and, a few times a second, shows "CAPTION - done/total" in the
// caption and the same progress on the taskbar button. Paints of controls
// asked for during the work wait for the next Step instead of coming at
// once: drawing every step costs more than the step itself.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace toolkit {

class Form;

class BusyProgress {
 public:
  // total: the number of steps; 0 shows the cursor and the paints only.
  BusyProgress(Form& form, std::int64_t total);
  // As End.
  ~BusyProgress();
  BusyProgress(const BusyProgress&) = delete;
  BusyProgress& operator=(const BusyProgress&) = delete;

  // done steps of total are behind us: cheap enough to call for every one.
  void Step(std::int64_t done);
  // Step with the count of the last one: work that follows the steps (a
  // batch's flush and placements) keeps the window drawn too.
  void Pulse() { Step(done_); }
  // The caption, the cursor and the taskbar button as they were, and every
  // waiting paint done; later Steps do nothing.
  void End();

  // How often the window is drawn and the progress shown. Every 80 ms keeps
  // the gaps near 100 ms, well under the 200 ms a user notices. The drawing
  // costs a save-all nothing that shows: a paint is under a millisecond, and
  // 1,000 entries saved to disk under Wine took a median 5.9 s against 6.4 s
  // for the window that kept its redraw off (24 runs each, alternated).
  static constexpr std::chrono::milliseconds kPaintInterval{80};
  static constexpr std::chrono::milliseconds kProgressInterval{250};

 private:
  using Clock = std::chrono::steady_clock;
  void PaintWaiting();

  Form& form_;
  const std::int64_t total_;
  const std::string caption_;
  HCURSOR previous_cursor_;
  Clock::time_point next_paint_;
  Clock::time_point next_progress_;
  std::int64_t done_ = 0;
  bool shown_ = false;  // the caption shows progress
  bool ended_ = false;
};

}  // namespace toolkit
