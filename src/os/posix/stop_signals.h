// Ending a real-time run on a signal. SIGTERM, SIGINT and SIGHUP end it with status 0, as a
// screen-saver daemon or a terminal expects; SIGUSR1 asks saver mode to start its cycle over.
// The handlers only set flags, which the host reads between its steps and after every call
// that may block.
//
// A call into the window system may not come back at all while the display server does not
// answer (stopped, hung): the X library goes on waiting through any signal. The host brackets
// those calls, and once a stop was asked for, a watchdog that finds one such call still
// running after a fifth of a second ends the process from the signal path with status 0.
// Everything the program wrote is out by then: the host flushes each text as it is written.
#pragma once

namespace zandrel {

// install_stop_signals (base/system.h) sets the handlers; the calling thread is the one that
// the flags and the watchdog serve.

bool stop_requested();
// True once for every SIGUSR1 since the last call.
bool take_restart_request();

// Around every call into the window system.
void window_call_begins();
void window_call_ends();

}  // namespace zandrel
