#include "base/line_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>

#include "base/text.h"

namespace zandrel {

LineFileRead read_line_file(std::istream& in, const LineFileLimits& limits,
                            const LineCallback& on_line) {
    LineFileRead read;
    std::string piece(size_t{1} << 16, '\0');
    std::string line;
    uint64_t total = 0;
    for (uint64_t number = 1;; ++number) {
        // What is kept of a line: all of it up to the limit, a byte-order mark before the
        // first, its CR, and one byte more to tell an over-long line.
        const size_t extra = 2 + (number == 1 ? byte_order_mark.size() : 0);
        const size_t keep =
            limits.line_bytes > SIZE_MAX - extra ? SIZE_MAX : limits.line_bytes + extra;
        line.clear();
        uint64_t length = 0;  // the whole line's, even where less is kept
        bool ended = false;   // by its LF
        for (;;) {
            errno = 0;
            in.getline(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (in.bad()) {
                read.error = std::strerror(errno != 0 ? errno : EIO);
                read.stopped_in = number;
                return read;
            }
            const auto got = static_cast<size_t>(in.gcount());
            total += got;
            if (total > limits.file_bytes) {
                read.too_long = true;
                read.stopped_in = number;
                return read;
            }
            ended = !in.eof() && !in.fail();
            const size_t text = ended ? got - 1 : got;
            length += text;
            if (line.size() < keep) line.append(piece.data(), std::min(text, keep - line.size()));
            if (ended || in.eof()) break;
            in.clear();  // the piece was full: the line goes on
        }
        if (!ended && length == 0) break;  // the input ended with the last line's LF, or is empty
        std::string_view text = line;
        if (number == 1) text = without_byte_order_mark(text);
        if (length <= keep) text = without_carriage_return(text);
        on_line(number, text);
        if (!ended) break;
    }
    return read;
}

}  // namespace zandrel
