// The main loop, the dispatch table and the two-pass sweep most patterns share.
#pragma once

#include "app/program_state.h"
#include "display/input.h"

namespace zandrel {

enum class PatternResult {
    completed,    // the handler ran to its end
    interrupted,  // a key was taken meanwhile; it waits in last_key to be dispatched
};

// Where a sweep looks at the keyboard in each step.
enum class PollPoint { before_drawing, after_drawing, no_poll };

using Handler = PatternResult (*)(ProgramState&);

// The handler the dispatch table names for a selector; nullptr for any other text.
Handler find_handler(KeyText selector);

// Reads and dispatches keys for ever; the program leaves it only by ending.
[[noreturn]] void main_loop(ProgramState& ps);

// One key poll of a sweep: true when a key was taken (it is then in last_key).
inline bool sweep_key_poll(ProgramState& ps) {
    event_poll(ps.ds);
    KeyText key = poll_key(ps.ds);
    if (key.empty()) return false;
    ps.last_key = key;
    return true;
}

// Steps first..256 drawn in colours first..256, then 256..first in colours 256 upward.
// draw_step(ps, i, colour) draws every figure of step i.
template <typename DrawStep>
PatternResult sweep(ProgramState& ps, float first, DrawStep&& draw_step, PollPoint poll_point) {
    // One step in the order the poll point names; false when a key was taken.
    auto step = [&](float i, float colour) {
        if (poll_point == PollPoint::before_drawing && sweep_key_poll(ps)) return false;
        event_poll(ps.ds);
        draw_step(ps, i, to_colour(colour));
        return !(poll_point == PollPoint::after_drawing && sweep_key_poll(ps));
    };
    for (float i = first; i <= 256.0f; i += 1.0f) {
        if (!step(i, i)) return PatternResult::interrupted;
    }
    float c = 256.0f;
    for (float i = 256.0f; i >= first; i -= 1.0f) {
        if (!step(i, c)) return PatternResult::interrupted;
        c += 1.0f;
    }
    return PatternResult::completed;
}

}  // namespace zandrel
