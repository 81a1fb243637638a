// The one reader of line files (a console file, a script): it reads a stream line by line and
// hands each line to the caller as it comes, under the rules both follow (base/text.h): a
// byte-order mark before the first line is skipped, a line ends in "\n" or "\r\n", lines are
// counted from 1, and the whole input is read up to a limit, so an endless device or pipe ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zandrel {

// Both line files are read up to 64 MiB.
inline constexpr uint64_t line_file_limit = uint64_t{64} << 20;

struct LineFileLimits {
    // A line longer than this is never held whole: the caller gets a piece of it still longer
    // than line_bytes (so it can tell, and say so as "line N: ..."), and the rest is skipped
    // piece by piece.
    size_t line_bytes = SIZE_MAX;
    uint64_t file_bytes = line_file_limit;  // every byte counts, line ends included
};

struct LineFileRead {
    std::string error;        // why the stream could not be read (strerror), empty if it was
    bool too_long = false;    // the input passed file_bytes; reading stopped there
    uint64_t stopped_in = 0;  // the line being read when it stopped
};

using LineCallback = std::function<void(uint64_t number, std::string_view line)>;

// Calls on_line for each line in turn, until the input ends, cannot be read or passes the
// limit; the lines before that have been handed over.
LineFileRead read_line_file(std::istream& in, const LineFileLimits& limits,
                            const LineCallback& on_line);

}  // namespace zandrel
