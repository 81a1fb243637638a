// The program on a real clock: what every host that a person watches shares, whatever shows
// the picture. It keeps the pace (modelled time follows the clock times a speed, frames on the
// refresh beat), counts the timer ticks exactly, sleeps while the program only waits for a
// key, turns window events into the PC's key texts, keeps --stats, and tells the time of day.
//
// The picture goes to a window backend through its table, or nowhere (the terminal-only run,
// where the graphics mode is refused). The clock, the sleep and the terminal come in as a
// record too, so that all of it can be tested without a window and without waiting.
#pragma once

#include "base/run.h"
#include "base/system.h"
#include "port/window_table.h"

namespace zandrel {

// The real-time host's own part of a run: the pace, the present, and the window as the port
// opens it (the host fills in its size and display_lost).
struct RealtimeSettings {
    double speed = 1.0;  // modelled seconds per wall second
    bool unpaced = false;
    bool stats = false;           // figures of the frames shown, on standard error at the end
    bool whole_presents = false;  // every picture shown whole, not only what changed
    zw_open_settings window{};
};

// Saver mode: a daemon's window (window.saver) or the saver an idle daemon starts
// (window.idle_saver). No title or farewell; input is ignored, or ends the idle saver.
inline bool saver_mode(const RealtimeSettings& settings) {
    return settings.window.saver != 0 || settings.window.idle_saver != 0;
}

// Runs the program with the picture in the window the table opens (none: nullptr) and returns
// its exit status; text that could not be written is one line on standard error and status 1.
// In saver mode the window is taken over before the program starts: a window that does not
// exist or is input only ends the run with status 2, no window at all with 1. A window that
// opened but whose pixels cannot be drawn (a visual of 8 bits) makes the status 1.
int run_realtime(const RunSettings& run, const RealtimeSettings& settings, const zw_table* window,
                 const System& system);

}  // namespace zandrel
