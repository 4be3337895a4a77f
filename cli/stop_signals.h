// The signals that stop pelltrim-cli between files, so that it can remove
// its temporary files before it ends: SIGINT, SIGTERM, SIGHUP and SIGPIPE
// on POSIX; Ctrl+C, Ctrl+Break and the console's close, log-off and
// shut-down events on Windows.
#pragma once

#include <atomic>

namespace cli {

// The number of the signal that asked the run to stop; 0 while none did.
// Windows events count as the signals a C runtime there names them by:
// Ctrl+C as SIGINT (2), Ctrl+Break as SIGBREAK (21), the console's close as
// SIGHUP (1), log-off and shut-down as SIGTERM (15).
const std::atomic<int>& StopSignal();

// Installs the handlers. Each only records the signal; on POSIX without
// SA_RESTART, so that a blocked read or write returns and the run looks at
// the flag soon. The run then settles what it has written. A second SIGINT,
// SIGTERM or SIGHUP (a second Ctrl+C or Ctrl+Break on Windows) ends the
// process at once (the first one's settling may hang on a dead disk). SIGPIPE stays caught:
// a write to a closed pipe then fails with an error instead of ending the
// process before its cleanup. A signal that was ignored when the process
// started stays ignored.
void CatchStopSignals();

}  // namespace cli
