// What the program needs from the outside world, and nothing more. One implementation per
// backend (headless, window); the program and the services see only this record.
#pragma once

#include <string_view>

namespace zandrel {

struct DisplayState;

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

struct Host {
    void* context = nullptr;

    // Shows a 320x200 picture with 256 palette entries; false when no display can.
    bool (*open_graphics)(void* context) = nullptr;
    // Back to characters on the terminal (the program's text mode).
    void (*close_graphics)(void* context) = nullptr;
    // Characters written in the text mode, line ends as '\n'.
    void (*write_text)(void* context, std::string_view text) = nullptr;
    // A threshold of ds was reached (work_due_ns or poll_due): present the picture if a frame
    // is due, pace, append the keys pressed and the clock ticks passed, set new thresholds.
    // May throw ProgramEnded to stop the run.
    void (*attend)(void* context, DisplayState& ds) = nullptr;
    // The program only waits for a key: block until one arrives or something else is due.
    void (*wait)(void* context, DisplayState& ds) = nullptr;
    // The local time of day, with hundredths.
    TimeOfDay (*time_of_day)(void* context) = nullptr;
};

}  // namespace zandrel
