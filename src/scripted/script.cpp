/*
 * Turns script text into a checked list of commands, or into a list of reasons why it cannot run.
 * read_script takes the lines one by one: read_script_line gives either a command or a reason in
 * one variant, and pair_recordings may then turn a readable record or record stop into a reason.
 * The only state carried from line to line is the Script being filled and the line of the
 * recording still going, so lines must come in order. A script with an error ends up with no
 * commands at all.
 */
#include "scripted/script.h"

#include <array>
#include <charconv>
#include <sstream>

#include "base/line_file.h"
#include "base/text.h"
#include "capture/snapshot.h"
#include "display/code_page.h"

namespace zandrel {

namespace {

// Empty text is refused as well as signs, spaces and points, so a caller that gets true has at
// least one digit.
bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A whole number of digits only, within [low, high].
bool read_whole(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
    if (!all_digits(text)) return false;
    // from_chars reports a number too big for 64 bits through ec. A number that fits but lies
    // outside the range is still written to value, so value counts only when the result is true.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

struct NamedKey {
    std::string_view name;
    KeyText key;
};

constexpr std::array<NamedKey, 5> named_keys = {{
    {"space", KeyText{1, {' ', 0}}},
    {"enter", KeyText{1, {13, 0}}},
    {"esc", KeyText{1, {27, 0}}},
    {"tab", KeyText{1, {9, 0}}},
    {"backspace", KeyText{1, {8, 0}}},
}};

// The scan codes of F1 to F12: the first ten are consecutive, the last two came later.
constexpr std::array<uint8_t, 12> function_key_scans = {59, 60, 61, 62, 63,  64,
                                                        65, 66, 67, 68, 133, 134};

std::variant<ScriptCommand, std::string> read_count(ScriptVerb verb, std::string_view verb_name,
                                                    std::string_view what, uint64_t high,
                                                    std::string_view args) {
    ScriptCommand command;
    command.verb = verb;
    // The low bound of 1 refuses a count of 0, which then gets the same message as a word that is
    // not a number.
    if (read_whole(args, 1, high, command.count)) return command;
    std::string range = "from 1 to " + std::to_string(high);
    if (args.empty())
        return std::string(verb_name) + " needs a number of " + std::string(what) + " " + range;
    return std::string(verb_name) + " needs a whole number of " + std::string(what) + " " + range +
           ", not " + quoted(args);
}

std::variant<ScriptCommand, std::string> read_time(std::string_view args) {
    std::string form = "time needs H:M:S or H:M:S.hh (00:00:00.00 to 23:59:59.99)";
    if (!args.empty()) form += ", not " + quoted(args);
    // H, M and S have one or two digits, the hundredths exactly two.
    std::array<std::string_view, 4> parts{};
    std::string_view rest = args;
    // Each turn cuts one part off the front: 7:05:09.50 gives 7, then 05, then 09 at the point,
    // and leaves 50 in rest for the hundredths.
    for (int i = 0; i < 3; ++i) {
        size_t end = rest.find(i < 2 ? ':' : '.');
        // The point is optional, so without one the seconds run to the end of the text; a missing
        // colon is an error.
        if (i == 2 && end == std::string_view::npos) end = rest.size();
        if (end == std::string_view::npos) return form;
        parts[i] = rest.substr(0, end);
        // When the seconds end the text, end equals the size, and substr(end + 1) would throw
        // out_of_range.
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
        if (!all_digits(parts[i]) || parts[i].size() > 2) return form;
    }
    // Asked of the whole text, because an empty rest alone cannot tell 12:00:00 from 12:00:00.
    // with a bare point; the second is refused.
    bool has_hundredths = args.find('.') != std::string_view::npos;
    if (has_hundredths && (rest.size() != 2 || !all_digits(rest))) return form;
    parts[3] = has_hundredths ? rest : "0";

    struct Field {
        const char* name;
        uint64_t high;
    };
    constexpr Field fields[] = {
        {"hours", 23}, {"minutes", 59}, {"seconds", 59}, {"hundredths", 99}};
    uint64_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The result can go unread: every part is known by now to be one or two digits, so the
        // number always fits. A well-formed time such as 24:00:00 fails only at the check below,
        // which names the field.
        read_whole(parts[i], 0, UINT64_MAX, values[i]);
        if (values[i] > fields[i].high) {
            return "time: the " + std::string(fields[i].name) + " must be 0 to " +
                   std::to_string(fields[i].high) + ", not " + std::string(parts[i]);
        }
    }
    ScriptCommand command;
    command.verb = ScriptVerb::time;
    command.time = TimeOfDay{static_cast<int>(values[0]), static_cast<int>(values[1]),
                             static_cast<int>(values[2]), static_cast<int>(values[3])};
    return command;
}

}  // namespace

// The word must not be empty, as its first byte is read unasked. Single characters are settled
// first and keep their case, so f is the letter and not the start of a function key; longer names
// are compared in lower case.
std::variant<KeyText, std::string> read_key_name(std::string_view word) {
    if (word.size() == 1) {
        char c = word[0];
        if (c > ' ' && c < 0x7F) return KeyText::character(c);
        return "key " + quoted(word) + " is not a printable character; use a name such as space";
    }
    // A national letter or sign, as the window types it: its byte in the PC's code page.
    if (static_cast<unsigned char>(word[0]) >= 0x80) {
        // The decoder gets a pointer and no length. The copy puts a zero after the last byte,
        // which a view into the line does not promise.
        const std::string character(word);
        char32_t code_point = 0;
        const size_t length =
            decode_utf8(reinterpret_cast<const unsigned char*>(character.c_str()), code_point);
        // The one character must use up the whole word: é followed by a is three bytes, of which é
        // takes two, so it is refused.
        if (length != word.size()) {
            return "key " + quoted(word) + " is not one character in UTF-8";
        }
        if (code_point < 0xA0) {
            return "key " + quoted(word) + " is a control character; use a name such as esc";
        }
        if (const uint8_t byte = code_page_byte(code_point); byte != 0) {
            return KeyText::character(static_cast<char>(byte));
        }
        return "key " + quoted(word) +
               " is not in the PC's code page; the window types such a character as ■ (0xFE)";
    }
    std::string name = lower(word);
    for (const NamedKey& named : named_keys) {
        if (name == named.name) return named.key;
    }
    // Letters map to codes 1 to 26: ctrl-a gives 1, and ctrl-m gives 13, the code that enter has
    // above.
    if (name.size() == 6 && name.starts_with("ctrl-") && name[5] >= 'a' && name[5] <= 'z') {
        return KeyText::character(static_cast<char>(name[5] - 'a' + 1));
    }
    uint64_t number = 0;
    // A leading zero is refused, so f01 is no key. Other words in f fail read_whole and fall
    // through to the unknown key message. f11 takes index 10, scan code 133.
    if (name.starts_with("f") && name[1] != '0' && read_whole(name.substr(1), 1, 12, number)) {
        return KeyText::extended(function_key_scans[number - 1]);
    }
    if (name.starts_with("scan:")) {
        if (read_whole(name.substr(5), 0, 255, number)) {
            return KeyText::extended(static_cast<uint8_t>(number));
        }
        return "a scan code must be a whole number from 0 to 255, not " + quoted(word);
    }
    return "unknown key " + quoted(word) +
           " (a printable character such as h or é, space, enter, esc, tab, backspace, ctrl-a to "
           "ctrl-z, "
           "f1 to f12 or scan:N)";
}

// Bytes from 0x80 up pass the first check, since keys and file names may hold UTF-8; a tab passes
// as a separator.
std::variant<ScriptCommand, std::string> read_script_line(std::string_view line) {
    for (char c : line) {
        auto code = static_cast<unsigned char>(c);
        if ((code < 0x20 && c != '\t') || code == 0x7F) {
            return "control character (code " + std::to_string(code) + ") in the line";
        }
    }
    std::string_view args = trim(line);
    // A # opens a comment only as the first character of the trimmed line, so key # still types
    // that sign.
    if (args.empty() || args.front() == '#') return ScriptCommand{};
    std::string_view verb_word = next_word(args);
    args = trim(args);
    std::string verb = lower(verb_word);

    if (verb == "wait") return read_count(ScriptVerb::wait, "wait", "polls", max_wait_polls, args);
    if (verb == "tick") return read_count(ScriptVerb::tick, "tick", "clock ticks", max_ticks, args);
    if (verb == "time") return read_time(args);
    if (verb == "key") {
        if (args.empty()) return std::string("key needs at least one key");
        ScriptCommand command;
        command.verb = ScriptVerb::key;
        while (!args.empty()) {
            auto key = read_key_name(next_word(args));
            // One bad key refuses the whole line, including the good keys before it.
            if (auto* reason = std::get_if<std::string>(&key)) return *reason;
            command.keys.push_back(std::get<KeyText>(key));
        }
        return command;
    }
    if (verb == "snap") {
        if (args.empty()) return std::string("snap needs a file name ending in .raw or .png");
        if (snapshot_format(args) == SnapshotFormat::unknown) {
            return "snap writes .raw or .png files, not " + quoted(args);
        }
        ScriptCommand command;
        command.verb = ScriptVerb::snap;
        // Everything after the verb is the path, so a file name may contain spaces.
        command.path = std::string(args);
        return command;
    }
    if (verb == "record") {
        ScriptCommand command;
        if (lower(args) == "stop") {
            command.verb = ScriptVerb::record_stop;
            return command;
        }
        if (args.empty()) return std::string("record needs a file name ending in .gif, or stop");
        // The length is checked first because size() - 4 would wrap around for a shorter name.
        if (args.size() < 4 || lower(args.substr(args.size() - 4)) != ".gif") {
            return "record writes .gif files, not " + quoted(args);
        }
        command.verb = ScriptVerb::record;
        command.path = std::string(args);
        return command;
    }
    if (verb == "end") {
        if (!args.empty()) return "end takes nothing after it, not " + quoted(args);
        ScriptCommand command;
        command.verb = ScriptVerb::end;
        return command;
    }
    return "unknown command " + quoted(verb_word) + " (wait, key, tick, time, snap, record or end)";
}

void pair_recordings(std::variant<ScriptCommand, std::string>& read, size_t number,
                     size_t& recording_since) {
    auto* command = std::get_if<ScriptCommand>(&read);
    if (command == nullptr) return;
    if (command->verb == ScriptVerb::record && recording_since != 0) {
        // Assigning to read destroys the command that the pointer looks at, so a branch that
        // refuses must not use it afterwards.
        read = "record: the recording of line " + std::to_string(recording_since) +
               " is still going; record stop first";
    } else if (command->verb == ScriptVerb::record_stop && recording_since == 0) {
        read = std::string("record stop without a recording going");
    } else if (command->verb == ScriptVerb::record) {
        recording_since = number;
    } else if (command->verb == ScriptVerb::record_stop) {
        recording_since = 0;
    }
}

Script read_script(std::istream& in, LineFileRead& read) {
    Script script;
    size_t recording_since = 0;  // the line of the record still going, 0 for none
    read =
        read_line_file(in, LineFileLimits{SIZE_MAX, max_script_bytes},
                       [&](uint64_t line_number, std::string_view line) {
                           const auto number = static_cast<size_t>(line_number);
                           auto command = read_script_line(line);
                           pair_recordings(command, number, recording_since);
                           // Blank lines and comments do not count towards the limit. The error
                           // empties the list, so the size no longer matches and later commands do
                           // not repeat this message.
                           if (script.lines.size() == max_script_commands &&
                               std::holds_alternative<ScriptCommand>(command) &&
                               std::get<ScriptCommand>(command).verb != ScriptVerb::none) {
                               command = "more than " + std::to_string(max_script_commands) +
                                         " commands; a script holds at most that many";
                           }
                           if (auto* reason = std::get_if<std::string>(&command)) {
                               // Swapping with an empty vector gives the memory back at the first
                               // error, where clear() would keep the capacity.
                               if (script.errors.empty())
                                   std::vector<ScriptLine>().swap(script.lines);
                               if (script.errors.size() < max_script_errors) {
                                   script.errors.push_back(line_message(number, *reason));
                               } else {
                                   // Further bad lines are only counted, so a long unreadable file
                                   // cannot grow the list of messages without end.
                                   ++script.more_errors;
                               }
                           } else if (script.errors.empty() &&
                                      std::get<ScriptCommand>(command).verb != ScriptVerb::none) {
                               // Reached only while no line has failed, so lines holds either
                               // every command so far or nothing.
                               script.lines.push_back(
                                   ScriptLine{number, std::move(std::get<ScriptCommand>(command))});
                           }
                       });
    return script;
}

// Goes through the stream reader so that text in memory meets the same limits and line numbering
// as a file; the reader's own result is dropped, and only the Script comes back.
Script read_script(std::string_view text) {
    std::istringstream in{std::string(text)};
    LineFileRead read;
    return read_script(in, read);
}

}  // namespace zandrel
