// The drawing console: one drawing command a line, for pictures without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

// Longer lines are refused (after a CR before the line end is dropped), never read whole.
constexpr size_t console_line_limit = 4096;

enum class ConsoleCommand { skip, line, box, ellipse, turtle, fill, cls, out, state, snap };

// One console line as read: the command and its arguments, or why the line cannot be read.
struct ConsoleLine {
    ConsoleCommand command = ConsoleCommand::skip;  // skip: blank, comment or unreadable
    std::string error;                              // empty when the line can be run
    Point p1;                                       // line, box; the ellipse's centre
    Point p2;                                       // line, box
    float radius = 0;
    std::optional<float> aspect;
    ColourIndex colour = 0;
    PixelPos at;  // fill
    uint8_t paint = 0;
    uint8_t border = 0;
    uint16_t port = 0;
    uint8_t value = 0;
    std::string text;  // turtle: the command string; snap: the file name
};

// Reads one line, without its LF (a CR before it is dropped here).
ConsoleLine read_console_line(std::string_view line);

// Runs a read line on ds; false with the reason in error when a service refuses it
// (its own message) or the snapshot cannot be written. `state` prints to out.
bool run_console_line(DisplayState& ds, const ConsoleLine& line, std::ostream& out,
                      std::string& error);

// Runs every line of in on ds, which is in the graphics mode; a line that cannot be read or
// run is reported on err as "line N: REASON" and the run goes on. Returns 0, or the error
// number when reading in failed.
int run_console_stream(DisplayState& ds, std::istream& in, std::ostream& out, std::ostream& err);

// Runs the console file at path; returns the exit status (2 when the file cannot be read).
int run_console(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace zandrel
