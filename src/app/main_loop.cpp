#include "app/main_loop.h"

#include <array>

#include "app/farewell.h"
#include "palette/purplize.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

// The two commands beside the patterns of patterns/patterns.h.
struct DispatchEntry {
    char letter;
    Handler handler;
};
constexpr std::array<DispatchEntry, 2> commands{{{'P', command_p}, {'Q', command_q}}};

}  // namespace

Handler find_handler(KeyText selector) {
    if (selector.length != 1) return nullptr;
    if (const Pattern* pattern = find_pattern(selector.bytes[0])) return pattern->handler;
    for (const DispatchEntry& entry : commands) {
        if (entry.letter == selector.bytes[0]) return entry.handler;
    }
    return nullptr;
}

void main_loop(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    for (;;) {
        event_poll(ds);
        ps.last_key = poll_key(ds);
        for (;;) {
            event_poll(ds);
            if (!ps.last_key.empty()) ps.choice = ps.last_key;
            ps.selector = to_upper(ps.choice);
            Handler handler = find_handler(ps.selector);
            if (handler == nullptr) {
                // Only before the first key or pick is there no selection at all.
                if (ps.selector.empty()) ps.choice = KeyText::character(patterns.front().letter);
                break;
            }
            // An interrupting key is already in last_key: dispatch it without a new read.
            if (handler(ps) != PatternResult::interrupted) break;
        }
    }
}

}  // namespace zandrel
