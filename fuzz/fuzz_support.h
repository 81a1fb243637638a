// What every fuzz target shares: a fresh screen, the check that a call touched nothing but
// what it may, the services' own messages, and a failed property as a crash libFuzzer keeps.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "display/display_state.h"
#include "display/screen.h"

namespace zandrel::fuzz {

// Prints why and aborts, so libFuzzer saves the input as a crash.
[[noreturn]] inline void property_failed(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("property failed: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// On the heap, so AddressSanitizer's red zones catch any write past either end of the record.
inline std::unique_ptr<DisplayState> graphics_state() {
    auto ds = std::make_unique<DisplayState>();
    if (!set_graphics_mode(*ds)) property_failed("no graphics mode without a host");
    return ds;
}

inline bool is_service_message(std::string_view what) {
    return what == illegal_function_call || what == overflow || what == out_of_memory;
}

// What a drawing call may change besides the frame and the modelled time.
struct MayChange {
    bool last_point = false;
    bool turtle = false;  // scale and pen colour
};

// Everything around the frame is compared field by field: a write just before or after the
// frame lands in mode or palette, which sit on either side of it.
inline void check_untouched(const DisplayState& before, const DisplayState& after, MayChange may) {
    // Both records are byte arrays without padding.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (before.mode != after.mode) property_failed("mode changed");
    if (before.palette != after.palette) property_failed("palette changed");
    if (before.dac_index != after.dac_index || before.dac_component != after.dac_component)
        property_failed("DAC position changed");
    if (before.cursor_row != after.cursor_row || before.cursor_column != after.cursor_column ||
        before.text_colour != after.text_colour)
        property_failed("text cursor or colour changed");
    if (!may.last_point && before.last_point != after.last_point)
        property_failed("last_point moved from (%d, %d) to (%d, %d)", before.last_point.x,
                        before.last_point.y, after.last_point.x, after.last_point.y);
    if (!may.turtle &&
        (before.turtle_scale != after.turtle_scale || before.turtle_colour != after.turtle_colour))
        property_failed("turtle scale or colour changed");
    if (after.turtle_scale < 0 || after.turtle_scale > 255)
        property_failed("turtle scale %d outside 0..255", after.turtle_scale);
    if (!same(before.keyboard, after.keyboard)) property_failed("keyboard buffer changed");
    const PeriodicEvent& e0 = before.event;
    const PeriodicEvent& e1 = after.event;
    if (e0.handler != e1.handler || e0.handler_context != e1.handler_context ||
        e0.period_ticks != e1.period_ticks || e0.countdown != e1.countdown ||
        e0.state != e1.state || e0.pending != e1.pending)
        property_failed("periodic event changed");
    if (before.random_seed != after.random_seed) property_failed("random seed changed");
    if (before.arguments != after.arguments) property_failed("argument text changed");
    if (before.host != after.host || before.work_due_ns != after.work_due_ns ||
        before.polls != after.polls || before.poll_due != after.poll_due ||
        before.work_at_empty_poll_ns != after.work_at_empty_poll_ns)
        property_failed("pacing state changed");
    if (after.work_ns < before.work_ns) property_failed("modelled time went back");
}

inline uint8_t& at(DisplayState& ds, int x, int y) {
    return ds.frame[static_cast<size_t>(y) * screen_width + static_cast<size_t>(x)];
}

}  // namespace zandrel::fuzz
