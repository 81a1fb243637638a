// What every pattern and command handler is written against: the program's record, the
// float-to-colour rule, the key poll of a step, the two-pass sweep, and the handler type.
// One lives for the whole run, next to the DisplayState it draws on, and every handler gets
// it.
#pragma once

#include <cmath>

#include "display/display_state.h"
#include "display/input.h"

namespace zandrel {

// The program's own record: the keys it has read and the selection it runs.
struct ProgramState {
    DisplayState& ds;
    KeyText last_key{};  // the key taken by the read step or by a sweep's key poll
    KeyText choice{};    // the selection, exactly as typed or picked
    KeyText selector{};  // choice upper-cased; what the dispatch table is searched for
};

// Working values are floats holding whole numbers; they reach the services rounded to
// nearest, ties to even.
inline ColourIndex to_colour(float value) {
    // The program's colours are whole numbers: those skip the library's rounding call.
    if (value >= -32768.0f && value <= 32767.0f) {
        const auto whole = static_cast<int32_t>(value);
        if (static_cast<float>(whole) == value) return static_cast<ColourIndex>(whole);
    }
    return static_cast<ColourIndex>(std::lrint(value));
}

enum class PatternResult {
    completed,    // the handler ran to its end
    interrupted,  // a key was taken meanwhile; it waits in last_key to be dispatched
};

// Where a sweep looks at the keyboard in each step.
enum class PollPoint { before_drawing, after_drawing, no_poll };

using Handler = PatternResult (*)(ProgramState&);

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
