// The drawing console: one drawing command a line, for pictures without a window.
//
// The commands are rows of one table (console.cpp): the command word, the kinds of its
// arguments and the function that runs it. One reader takes every line apart by its row;
// console_file.cpp runs a whole file, line by line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/line_file.h"
#include "display/display_state.h"

namespace zandrel {

// Longer lines are refused (after a CR before the line end is dropped), never read whole.
constexpr size_t console_line_limit = 4096;
// A file is read up to this many bytes; past it the run stops with an error, so an endless
// input (a device, a pipe) ends too.
constexpr uint64_t console_read_limit = line_file_limit;
constexpr size_t console_most_arguments = 5;
// The command that writes a snapshot; a file whose snapshot failed ends with status 1.
inline constexpr std::string_view console_snap_word = "snap";

struct ConsoleCommand;  // a row of the command table

// One argument as read; which field holds it depends on the argument's kind.
struct ConsoleArgument {
    float decimal = 0;  // a decimal: the float it converts to, +/- infinity past the range
    long whole = 0;     // a colour (rounded), a whole number or a port
};

// One console line as read: its command and arguments, or why the line cannot be read.
struct ConsoleLine {
    const ConsoleCommand* command = nullptr;  // none: blank, comment or unreadable
    std::string_view name;  // the command as the table spells it, also when its arguments fail
    std::string error;      // empty when the line can be run
    std::array<ConsoleArgument, console_most_arguments> arguments{};
    size_t count = 0;  // how many arguments were given (an optional one may be left out)
    std::string text;  // turtle: the command string; snap: the file name
};

// Reads one line as the line reader hands it over: without its LF and a CR before it.
ConsoleLine read_console_line(std::string_view line);

// Runs a read line on ds; false with the reason in error when a service refuses it
// (its own message) or the snapshot cannot be written. `state` prints to out.
bool run_console_line(DisplayState& ds, const ConsoleLine& line, std::ostream& out,
                      std::string& error);

struct ConsoleOutcome {
    std::string read_error;        // why reading stopped before the end; empty when it did not
    bool snapshot_failed = false;  // a snap line could not be read or written
};

// Runs every line of in on ds, which is in the graphics mode; a line that cannot be read or
// run is reported on err as "line N: REASON" and the run goes on. A UTF-8 byte-order mark
// before the first line is skipped. Reading stops at a read error or past
// console_read_limit bytes.
ConsoleOutcome run_console_stream(DisplayState& ds, std::istream& in, std::ostream& out,
                                  std::ostream& err);

// Runs the console file at path; returns the exit status: 2 when the file cannot be read
// (or is too long), 1 when a snapshot was not written, else 0.
int run_console(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace zandrel
