#include "app/auto_cycle.h"

#include <array>
#include <cmath>
#include <string>

#include "display/input.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

// The pick table: the letters in the order of their places in the cycle.
constexpr auto pick_letters = [] {
    std::array<char, patterns.size()> letters{};
    for (const Pattern& pattern : patterns)
        letters[pattern.cycle_place - 1] = pattern.letter;
    return letters;
}();
constexpr auto pattern_count = static_cast<float>(patterns.size());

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
    const KeyText selected = to_upper(ps.choice);
    for (;;) {
        const float r = std::floor(random_unit(ps.ds) * pattern_count) + 1.0f;
        const KeyText candidate = KeyText::character(pick_letters[static_cast<int>(r) - 1]);
        if (candidate == selected) continue;
        ps.choice = candidate;
        return;
    }
}

}  // namespace zandrel
