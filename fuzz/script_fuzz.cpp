// The headless run's script reader on arbitrary bytes.
//
// Properties: reading never throws; the whole script reads as its lines read one by one
// (numbers counted from 1 over "\n" and "\r\n" line ends, blank lines and comments counted but
// not kept); every reason is one line; every command that is kept holds only what its verb
// allows (counts within their ranges, at least one key, a valid time of day, a .raw or .png
// name, a .gif name); record and record stop come in pairs.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/snapshot.h"
#include "fuzz_support.h"
#include "scripted/script.h"

namespace zandrel::fuzz {
namespace {

void check_command(const ScriptCommand& c) {
    switch (c.verb) {
        case ScriptVerb::wait:
            if (c.count < 1 || c.count > max_wait_polls)
                property_failed("wait %llu", (unsigned long long)c.count);
            break;
        case ScriptVerb::tick:
            if (c.count < 1 || c.count > max_ticks)
                property_failed("tick %llu", (unsigned long long)c.count);
            break;
        case ScriptVerb::key:
            if (c.keys.empty()) property_failed("key without keys");
            for (const KeyText& k : c.keys) {
                if (k.length < 1 || k.length > 2 || (k.length == 2 && k.bytes[0] != 0))
                    property_failed("a key that is no key text");
            }
            break;
        case ScriptVerb::time:
            if (c.time.hours < 0 || c.time.hours > 23 || c.time.minutes < 0 ||
                c.time.minutes > 59 || c.time.seconds < 0 || c.time.seconds > 59 ||
                c.time.hundredths < 0 || c.time.hundredths > 99)
                property_failed("time %d:%d:%d.%d", c.time.hours, c.time.minutes, c.time.seconds,
                                c.time.hundredths);
            break;
        case ScriptVerb::snap:
            if (snapshot_format(c.path) == SnapshotFormat::unknown)
                property_failed("snap to a name of no known format");
            break;
        case ScriptVerb::record: {
            std::string ending = c.path.size() < 4 ? "" : c.path.substr(c.path.size() - 4);
            for (char& ch : ending)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (ending != ".gif") property_failed("record to a name not ending in .gif");
            break;
        }
        case ScriptVerb::record_stop:
        case ScriptVerb::end:
        case ScriptVerb::none:
            break;
    }
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Script script = read_script(text);

    std::vector<std::string> errors;
    std::vector<ScriptLine> lines;
    size_t number = 0;
    size_t recording_since = 0;  // record and record stop come in pairs
    const size_t first = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
    for (size_t start = first; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto read = read_script_line(line);
        pair_recordings(read, number, recording_since);
        if (auto* reason = std::get_if<std::string>(&read)) {
            if (reason->empty() || reason->find('\n') != std::string::npos)
                property_failed("an empty reason or one of more than one line");
            errors.push_back("line " + std::to_string(number) + ": " + *reason);
            continue;
        }
        const ScriptCommand& c = std::get<ScriptCommand>(read);
        check_command(c);
        if (c.verb == ScriptVerb::none) continue;
        if (errors.empty() && lines.size() == max_script_commands) {
            errors.push_back("line " + std::to_string(number) + ": more than " +
                             std::to_string(max_script_commands) +
                             " commands; a script holds at most that many");
            continue;
        }
        lines.push_back({number, c});
    }
    // The first reasons are kept and the rest counted; a script with any keeps no command.
    const size_t kept = std::min(errors.size(), max_script_errors);
    if (script.more_errors != errors.size() - kept)
        property_failed("%zu reasons counted beyond the kept ones, not %zu", script.more_errors,
                        errors.size() - kept);
    errors.resize(kept);
    if (!errors.empty()) lines.clear();
    if (script.errors != errors) property_failed("the script's reasons differ from its lines'");
    if (script.lines.size() != lines.size()) property_failed("the script kept other lines");
    for (size_t i = 0; i < lines.size(); ++i) {
        const ScriptCommand& a = script.lines[i].command;
        const ScriptCommand& b = lines[i].command;
        if (script.lines[i].number != lines[i].number || a.verb != b.verb || a.count != b.count ||
            a.keys.size() != b.keys.size() || a.path != b.path)
            property_failed("line %zu reads otherwise in the script", lines[i].number);
    }
    return 0;
}
