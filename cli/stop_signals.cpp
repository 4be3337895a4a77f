#include "cli/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace cli {

namespace {

std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set inside a signal handler");

void Record(int signal_number) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal_number);
}

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // A second event while the first one's work settles ends the process at
  // once, as a second signal does on POSIX: what the run leaves then is
  // only what a later run removes.
  if (const int first = g_stop_signal.load(); first != 0 && event <= CTRL_BREAK_EVENT)
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(128 + first));
  switch (event) {
    case CTRL_C_EVENT: Record(2); break;
    case CTRL_BREAK_EVENT: Record(21); break;
    case CTRL_CLOSE_EVENT: Record(1); break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: Record(15); break;
    default: return FALSE;
  }
  // The handler runs on a thread of its own, and for the close, log-off and
  // shut-down events the system ends the process as soon as it returns. It
  // waits instead: the main thread removes the temporary files and ends the
  // process with the status that names the event.
  ::Sleep(INFINITE);
  return TRUE;
}
#else
void OnSignal(int signal_number) { Record(signal_number); }
#endif

}  // namespace

const std::atomic<int>& StopSignal() { return g_stop_signal; }

void CatchStopSignals() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
  struct Caught {
    int number;
    bool once;  // a second one ends the process at once
  };
  static const Caught kCaught[] = {
      {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGPIPE, false}};
  for (const Caught& c : kCaught) {
    // A signal ignored by whoever started us (nohup, a background job of a
    // script) stays ignored.
    struct sigaction before {};
    if (sigaction(c.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = c.once ? SA_RESETHAND : 0;  // no SA_RESTART
    sigaction(c.number, &action, nullptr);
  }
#endif
}

}  // namespace cli
