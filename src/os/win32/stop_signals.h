// Ending a real-time run on Windows: Ctrl+C, Ctrl+Break, the console's close and the session's
// end come to a console control handler (see stop_signals.cpp); the host reads the flag
// between its steps and after every call that may block.
#pragma once

namespace zandrel {

// install_stop_signals (base/system.h) sets the handlers; the calling thread is the one that
// the flags and the watchdog serve.

bool stop_requested();
// Never: Windows has no signal that restarts saver mode's cycle.
bool take_restart_request();

// Around every call into the window system.
void window_call_begins();
void window_call_ends();

}  // namespace zandrel
