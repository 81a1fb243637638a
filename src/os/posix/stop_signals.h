// Ending a run on a signal. SIGTERM, SIGINT and SIGHUP end it, and once the run has cleaned
// up (text flushed, recording finished, window closed) the process dies by the same signal, as
// a screen-saver daemon that logs how its saver ended, or a shell loop stopped by Ctrl-C,
// expects. SIGUSR1 asks saver mode to start its cycle over and is only taken elsewhere. The
// handlers only set flags, which the hosts read between their steps and after every call that
// may block.
//
// A call into the window system may not come back at all while the display server does not
// answer (stopped, hung): the X library goes on waiting through any signal. The host brackets
// those calls, and once a stop was asked for, a watchdog that finds one such call still
// running after a fifth of a second ends the process from the signal path, by the signal.
// Everything the program wrote is out by then: the host flushes each text as it is written.
#pragma once

namespace zandrel {

// install_stop_signals (base/system.h) sets the handlers; the calling thread is the one that
// the flags and the watchdog serve.

bool stop_requested();
// The signal that asked the run to end; 0 when none did.
int stop_signal();

// Ends the process by the signal: its default action back, unblocked, raised. Safe in a
// signal handler.
[[noreturn]] void die_by_signal(int signal);

// True once for every SIGUSR1 since the last call.
bool take_restart_request();

// Around every call into the window system.
void window_call_begins();
void window_call_ends();

}  // namespace zandrel
