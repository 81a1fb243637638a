// A console file run line by line: each line is read and run as it comes, so the lines before
// a fault have drawn what they draw; the reading stops at a read error or at the size limit.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/text.h"
#include "cli/console.h"
#include "display/screen.h"

namespace zandrel {

namespace {

std::string read_failure(int error_number) {
    return std::strerror(error_number != 0 ? error_number : EIO);
}

}  // namespace

ConsoleOutcome run_console_stream(DisplayState& ds, std::istream& in, std::ostream& out,
                                  std::ostream& err) {
    // Room for a line at the limit, a byte-order mark before the first, its CR, and one byte
    // more to tell an over-long line.
    std::string buffer(byte_order_mark.size() + console_line_limit + 3, '\0');
    std::string skipped(size_t{1} << 16, '\0');  // the rest of an over-long line, piece by piece
    ConsoleOutcome outcome;
    uint64_t total = 0;
    std::string error;
    for (long number = 1;; ++number) {
        const size_t room = buffer.size() - (number == 1 ? 0 : byte_order_mark.size());
        errno = 0;
        in.getline(buffer.data(), static_cast<std::streamsize>(room));
        if (in.bad()) {
            outcome.read_error = read_failure(errno);
            return outcome;
        }
        auto length = static_cast<size_t>(in.gcount());
        total += length;
        if (in.eof()) {
            if (length == 0) break;  // the last line ended with its LF, or the input is empty
        } else if (in.fail()) {
            // Over-long: what was read tells the reader so. The rest of the line is skipped in
            // pieces, all counted against the read limit, so an endless line ends too.
            while (in.fail() && !in.eof() && total <= console_read_limit) {
                in.clear();
                errno = 0;
                in.getline(skipped.data(), static_cast<std::streamsize>(skipped.size()));
                if (in.bad()) {
                    outcome.read_error = read_failure(errno);
                    return outcome;
                }
                total += static_cast<uint64_t>(in.gcount());
            }
        } else {
            --length;  // the LF
        }
        if (total > console_read_limit) {
            outcome.read_error = "longer than " + std::to_string(console_read_limit >> 20) +
                                 " MiB (stopped in line " + std::to_string(number) + ")";
            return outcome;
        }
        std::string_view text(buffer.data(), length);
        if (number == 1) text = without_byte_order_mark(text);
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
        if (!ok && line.name == console_snap_word) outcome.snapshot_failed = true;
    }
    return outcome;
}

int run_console(const std::string& path, std::ostream& out, std::ostream& err) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        err << "zandrel: cannot read " << quoted_path(path) << ": "
            << (errno != 0 ? std::strerror(errno) : "cannot open") << '\n';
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
