// A console file run line by line: each line is run as the line reader hands it over, so the
// lines before a fault have drawn what they draw; the reading stops at a read error or at the
// size limit.
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/files.h"
#include "base/line_file.h"
#include "base/text.h"
#include "console/console.h"
#include "display/screen.h"

namespace zandrel {

ConsoleOutcome run_console_stream(DisplayState& ds, std::istream& in, std::ostream& out,
                                  std::ostream& err) {
    ConsoleOutcome outcome;
    std::string error;
    const LineFileRead read =
        read_line_file(in, LineFileLimits{console_line_limit, console_read_limit},
                       [&](uint64_t number, std::string_view text) {
                           const ConsoleLine line = read_console_line(text);
                           error.clear();
                           bool ok = true;
                           if (!line.error.empty()) {
                               err << line_message(number, line.error) << '\n';
                               ok = false;
                           } else if (!run_console_line(ds, line, out, error)) {
                               err << line_message(number, error) << '\n';
                               ok = false;
                           }
                           if (!ok && line.name == console_snap_word)
                               outcome.snapshot_failed = true;
                       });
    if (read.too_long) {
        outcome.read_error = "longer than " + std::to_string(console_read_limit >> 20) +
                             " MiB (stopped in line " + std::to_string(read.stopped_in) + ")";
    } else if (!read.error.empty()) {
        outcome.read_error = read.error;
    }
    return outcome;
}

int run_console(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream in;
    if (const std::string reason = open_for_reading(path, in); !reason.empty()) {
        err << "zandrel: cannot read " << quoted_path(path) << ": " << reason << '\n';
        return 2;
    }
    // No host: the graphics mode is always there, and nothing paces the drawing.
    auto ds = std::make_unique<DisplayState>();
    if (!set_graphics_mode(*ds)) {
        err << "zandrel: the graphics mode is not available\n";
        return 2;
    }
    const ConsoleOutcome outcome = run_console_stream(*ds, in, out, err);
    if (!outcome.read_error.empty()) {
        err << "zandrel: cannot read " << quoted_path(path) << ": " << outcome.read_error << '\n';
        return 2;
    }
    return outcome.snapshot_failed ? 1 : 0;
}

}  // namespace zandrel
