// What every run is given, whichever host runs it: the program's command tail, a graphics
// mode refused, and where its pictures go. The option table fills these in place.
#pragma once

#include <string>

namespace zandrel {

struct CaptureSettings {
    std::string record_file;   // an animated GIF of everything shown; empty: none
    std::string capture_dir;   // where Print Screen saves; empty: the current folder
    bool capture_4x3 = false;  // captures at 1600x1200, each pixel 5 wide and 6 tall
};

struct RunSettings {
    std::string arguments;  // the program's command tail
    bool no_vga = false;    // the graphics mode is refused
    CaptureSettings capture;
};

}  // namespace zandrel
