// The program's own record: the keys it has read and the selection it runs. One lives for the
// whole run, next to the DisplayState it draws on, and every handler gets it.
#pragma once

#include <cmath>

#include "display/display_state.h"

namespace zandrel {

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

}  // namespace zandrel
