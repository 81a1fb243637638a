// The script of a headless run: one command a line, read and checked before the run starts.
//
//   wait N       let the program make N more poll_key calls; go on at the start of the N-th
//   key K...     append keys to the keyboard buffer (a character, or a name such as esc, f1)
//   tick N       let N clock ticks pass
//   time H:M:S.hh  the time of day the program reads
//   snap FILE    write the picture, .raw or .png
//   record FILE  record what is shown from here on as an animated GIF
//   record stop  end that recording and put the file in place
//   end          end the run
//
// Blank lines and lines starting with # are skipped.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/line_file.h"
#include "display/display_state.h"
#include "display/host.h"

namespace zandrel {

enum class ScriptVerb { none, wait, key, tick, time, snap, record, record_stop, end };

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::none;  // none: a blank line or a comment
    uint64_t count = 0;                  // wait: poll_key calls; tick: clock ticks
    std::vector<KeyText> keys;           // key
    TimeOfDay time;                      // time
    std::string path;                    // snap, record
};

// One wait runs at most this many polls: on the slowest patterns that is hours, not years.
inline constexpr uint64_t max_wait_polls = 1'000'000'000;
inline constexpr uint64_t max_ticks = UINT32_MAX;

// Reads one line, without its line end; on failure the reason, without a line number.
std::variant<ScriptCommand, std::string> read_script_line(std::string_view line);

// Recordings start and stop in pairs: turns line `number`'s record or record stop into its
// reason when it breaks a pair. recording_since is the line of the recording still going, 0
// for none, carried from line to line.
void pair_recordings(std::variant<ScriptCommand, std::string>& read, size_t number,
                     size_t& recording_since);

// A key name or a single printable character, as the key command takes it.
std::variant<KeyText, std::string> read_key_name(std::string_view word);

struct ScriptLine {
    size_t number = 0;  // counted from 1, blank lines and comments included
    ScriptCommand command;
};

// A script file is read up to this size; anything longer (an endless file such as /dev/zero
// or a pipe that never ends) is refused.
inline constexpr size_t max_script_bytes = line_file_limit;

// And holds at most this many commands: read, a command takes about a hundred bytes, so a
// script stays near 100 MB however its 64 MB are filled.
inline constexpr size_t max_script_commands = 1'000'000;

// Only the first few reasons are kept: more would bury them, and a huge file of bad lines
// would otherwise hold a reason for each.
inline constexpr size_t max_script_errors = 20;

struct Script {
    std::vector<ScriptLine> lines;    // the commands, blank lines and comments left out
    std::vector<std::string> errors;  // "line N: REASON" for the first lines that cannot be read
    size_t more_errors = 0;           // lines that cannot be read beyond those
};

// Reads a whole script through the line reader (base/line_file.h): lines end in "\n" or
// "\r\n", and a UTF-8 byte-order mark at the start is skipped. Once a line cannot be read, the
// commands after it are only checked, not kept. read tells whether the stream was read to its
// end; when it was not, the script is incomplete.
Script read_script(std::istream& in, LineFileRead& read);
// The same for a script in memory.
Script read_script(std::string_view text);

}  // namespace zandrel
