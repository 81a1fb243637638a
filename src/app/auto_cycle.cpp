/*
 * Turns a number of seconds on the command line into a periodic event that keeps replacing
 * ps.choice. main_loop picks the new letter up from there, unless a key it has read overrides it.
 */
#include "app/auto_cycle.h"

#include <array>
#include <cmath>
#include <string>

#include "display/input.h"

namespace zandrel {

namespace {

constexpr std::array<char, 8> pick_letters{'H', 'E', 'C', 'B', 'S', 'V', 'A', 'F'};

}  // namespace

void arm_auto_cycle(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    seed_random(ds, seconds_since_midnight(ds));
    const std::string tail = command_tail(ds);
    float interval_seconds = 0.0f;
    if (!tail.empty()) interval_seconds = static_cast<float>(parse_number(tail));
    // Written so that a NaN, like any number out of range, leaves the auto-cycle off.
    if (!(interval_seconds > 0.0f && interval_seconds < 6001.0f)) return;
    const float period = std::nearbyint(interval_seconds);
    if (period < 1.0f) return;
    arm_periodic_event(ds, static_cast<int32_t>(period), choose_random_pattern, &ps);
}

void choose_random_pattern(void* context) {
    ProgramState& ps = *static_cast<ProgramState*>(context);
    // Upper-cased so that a typed 'h' rules out 'H' below.
    const KeyText selected = to_upper(ps.choice);
    for (;;) {
        // Gives 1 to 8 for a random value from 0 up to but not including 1: 0.5 becomes 5, which
        // picks 'S'.
        const float r = std::floor(random_unit(ps.ds) * 8.0f) + 1.0f;
        const KeyText candidate = KeyText::character(pick_letters[static_cast<int>(r) - 1]);
        if (candidate == selected) continue;
        ps.choice = candidate;
        return;
    }
}

}  // namespace zandrel
