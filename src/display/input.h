// Keyboard, clock, random numbers, the command line, numbers as text, the periodic event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

// PC timer: 1,193,182 / 65,536 ticks a second.
constexpr double ticks_per_second = 1193182.0 / 65536.0;

// The platform's side of the keyboard: false when the buffer was full and the key dropped.
bool push_key(DisplayState& ds, KeyText key);
// The oldest waiting key, taken out of the buffer; empty when none waits.
KeyText poll_key(DisplayState& ds);
KeyText to_upper(KeyText key);
std::string to_upper(std::string_view text);

float seconds_since_midnight(DisplayState& ds);
void seed_random(DisplayState& ds, double value);
float random_unit(DisplayState& ds);

std::string command_tail(const DisplayState& ds);
double parse_number(std::string_view text);
std::string number_to_text(float value);

void arm_periodic_event(DisplayState& ds, int32_t seconds, void (*handler)(void*), void* context);
// The platform's side of the clock: n timer ticks have passed.
void clock_ticks(DisplayState& ds, uint32_t ticks);

void run_pending_event(DisplayState& ds);
// Runs the periodic handler if it is due and not already running.
inline void event_poll(DisplayState& ds) {
    if (ds.event.pending && ds.event.state == EventState::armed) run_pending_event(ds);
}

}  // namespace zandrel
