// The whole program on a scripted keyboard and a virtual clock, without a window.
#pragma once

#include <iosfwd>

#include <string>

namespace zandrel {

struct System;

struct HeadlessSettings {
    std::string script_file;
    bool no_vga = false;       // the graphics mode is refused
    std::string record_file;   // --record: an animated GIF of the whole run; empty: none
    bool capture_4x3 = false;  // captures at 1600x1200
    std::string arguments;     // the program's command tail
    // --pattern: pressed right after the first key the script presses (the one that leaves
    // the title), as in the window; 0: none.
    char first_pattern = 0;
    // Its stop_requested, looked at between polls, ends the run; nullptr: nothing does.
    const System* system = nullptr;
};

// Runs the script; text-mode output goes to out, script errors to err. A stop request ends
// the run as the end of the script does, a recording included, without notes on the lines
// left over.
int run_headless(const HeadlessSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zandrel
