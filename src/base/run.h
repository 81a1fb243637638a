// What every run is given, whichever host runs it: the program's command tail, a graphics
// mode refused, and where its pictures go. The option table fills these in place.
#pragma once

#include <cstdint>
#include <string>

namespace zandrel {

// Where a recording ends by itself (--record-limit), and the least that may be asked: a
// header and a whole first frame at 1600x1200 always fit.
inline constexpr uint64_t default_record_limit = uint64_t{1} << 30;
inline constexpr uint64_t min_record_limit = uint64_t{4} << 20;

struct CaptureSettings {
    std::string record_file;  // an animated GIF of everything shown; empty: none
    uint64_t record_limit = default_record_limit;  // where the recording ends by itself, bytes
    std::string capture_dir;   // where Print Screen saves; empty: the current folder
    bool capture_4x3 = false;  // captures at 1600x1200, each pixel 5 wide and 6 tall
};

struct RunSettings {
    std::string arguments;  // the program's command tail
    bool no_vga = false;    // the graphics mode is refused
    CaptureSettings capture;
};

}  // namespace zandrel
