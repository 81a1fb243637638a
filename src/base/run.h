// The run record: what every run is given, whichever host runs it (the scripted run, the
// window, the page): the program's command tail, the cycle and the first pattern, a graphics
// mode refused, and where its pictures go. The option rows fill it in place, and each host
// takes it as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display/display_state.h"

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
    std::string arguments;                // the command tail, the SECONDS word among it
    std::optional<double> cycle_seconds;  // --cycle; saver mode's default is 10
    char first_pattern = 0;  // --pattern, upper case; 0: none (saver mode: a random one)
    bool no_vga = false;     // the graphics mode is refused
    CaptureSettings capture;
};

inline constexpr double saver_default_cycle_seconds = 10;

// The command tail the program is given: --cycle's seconds as a number word when given, else
// the SECONDS word of the command line, else in saver mode the default period.
std::string cycle_tail(std::optional<double> cycle_seconds, const std::string& tail, bool saver);

// A key the run presses (a full keyboard buffer drops it, as on the PC). --pattern's letter,
// held in pending_pattern until then, follows the run's first key, the one that leaves the
// title: the run is then the one of a person who typed that letter next. Returns how many
// keys the buffer dropped.
int press_key(DisplayState& ds, KeyText key, char& pending_pattern);

}  // namespace zandrel
