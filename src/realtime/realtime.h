// The program on a real clock: what every host that a person watches shares, whatever shows
// the picture. It keeps the pace (modelled time follows the clock times a speed, frames on the
// refresh beat), counts the timer ticks exactly, sleeps while the program only waits for a
// key, turns window events into the PC's key texts, keeps --stats, and tells the time of day.
//
// The picture goes to a window backend through its table, or nowhere (the terminal-only run,
// where the graphics mode is refused). The clock, the sleep and the terminal come in as a
// record too, so that all of it can be tested without a window and without waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/system.h"
#include "base/run.h"
#include "port/window_table.h"

namespace zandrel {

struct RealtimeSettings {
    RunSettings run;
    double speed = 1.0;  // modelled seconds per wall second
    bool unpaced = false;
    bool stats = false;  // figures of the frames shown, on standard error at the end
    bool fullscreen = false;
    bool whole_presents = false;  // every picture shown whole, not only what changed
    bool square_pixels = false;
    zw_scaling scaling = ZW_SCALING_SHARP;

    // Saver mode: no window of our own, no title or farewell, any input ignored.
    bool saver = false;
    uint64_t foreign_window = 0;  // the window to draw in; 0 with saver: the root window
    // With saver: our own full-screen picture, as an idle daemon starts it, ended by any input.
    bool idle_saver = false;
    std::optional<double> cycle_seconds;  // the auto-cycle; saver mode's default is 10
    std::optional<char> first_pattern;    // upper case; saver mode's default is a random one
};

// Runs the program with the picture in the window the table opens (none: nullptr) and returns
// its exit status; text that could not be written is one line on standard error and status 1.
// In saver mode the window is taken over before the program starts: a window that does not
// exist or is input only ends the run with status 2, no window at all with 1. A window that
// opened but whose pixels cannot be drawn (a visual of 8 bits) makes the status 1.
int run_realtime(const RealtimeSettings& settings, const zw_table* window, const System& system);

}  // namespace zandrel
