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
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

inline constexpr uint64_t max_wait_polls = 1'000'000'000'000;
inline constexpr uint64_t max_ticks = UINT32_MAX;

// Reads one line, without its line end; on failure the reason, without a line number.
std::variant<ScriptCommand, std::string> read_script_line(std::string_view line);

// A key name or a single printable character, as the key command takes it.
std::variant<KeyText, std::string> read_key_name(std::string_view word);

struct ScriptLine {
    size_t number = 0;  // counted from 1, blank lines and comments included
    ScriptCommand command;
};

struct Script {
    std::vector<ScriptLine> lines;    // the commands, blank lines and comments left out
    std::vector<std::string> errors;  // "line N: REASON", one for every line that cannot be read
};

// Reads a whole script; lines end in "\n" or "\r\n".
Script read_script(std::string_view text);

}  // namespace zandrel
