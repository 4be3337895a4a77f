// Long work on the one GUI thread that must not look dead. While a
// BusyProgress lives, its form shows the wait cursor; each Step lets the
// paint messages through and, a few times a second, puts "done/total" in
// the caption and on the taskbar button, so that the window is drawn and
// never counts as not responding. Input stays waiting in the queue, as
// during any command; only an Esc key-down at its head is taken, for work
// that can stop. Paints asked for during the work wait for the next Step:
// drawing at every step would cost more than the step itself.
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
  // stop_hint, when given, follows the count in the caption ("Esc stops"),
  // and Step watches for the Esc key.
  BusyProgress(Form& form, std::int64_t total, const char* stop_hint = nullptr);
  // As End.
  ~BusyProgress();
  BusyProgress(const BusyProgress&) = delete;
  BusyProgress& operator=(const BusyProgress&) = delete;

  // done steps of total are behind us: cheap enough to call for every one.
  void Step(std::int64_t done);
  // Step with the count of the last one: work that follows the steps (a
  // batch's flush and placements) keeps the window drawn too.
  void Pulse() { Step(done_); }
  // Whether Esc was pressed since the last call (each press answers once).
  bool TakeEscape();
  // The caption, the cursor and the taskbar button as they were, and every
  // waiting paint done; later Steps do nothing.
  void End();

  // How often the window is drawn and the progress shown: gaps near 100 ms
  // stay under what a user notices, and a paint costs under a millisecond.
  static constexpr std::chrono::milliseconds kPaintInterval{80};
  static constexpr std::chrono::milliseconds kProgressInterval{250};

 private:
  using Clock = std::chrono::steady_clock;
  void PaintWaiting();
  void WatchEscape();

  Form& form_;
  const std::int64_t total_;
  const std::string caption_;
  const char* const stop_hint_;
  HCURSOR previous_cursor_;
  Clock::time_point next_paint_;
  Clock::time_point next_progress_;
  std::int64_t done_ = 0;
  bool shown_ = false;  // the caption shows progress
  bool ended_ = false;
  bool escape_ = false;  // an Esc key-down was taken and not yet asked for
};

}  // namespace toolkit
