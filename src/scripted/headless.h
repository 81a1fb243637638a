// The whole program on a scripted keyboard and a virtual clock, without a window.
#pragma once

#include <iosfwd>

#include <string>

namespace zandrel {

struct HeadlessSettings {
    std::string script_file;
    bool no_vga = false;       // the graphics mode is refused
    std::string record_file;   // --record: an animated GIF of the whole run; empty: none
    bool capture_4x3 = false;  // captures at 1600x1200
    std::string arguments;     // the program's command tail
};

// Runs the script; text-mode output goes to out, script errors to err.
int run_headless(const HeadlessSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zandrel
