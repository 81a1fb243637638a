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
// An empty key takes its place in the line like any other and is read as no key: that is how
// a host passes a key that has no key text.
bool push_key(DisplayState& ds, KeyText key);
// The oldest waiting key, taken out of the buffer; empty when none waits. Attends the host
// first when poll_due is reached, and lets it wait when the program does nothing but poll.
KeyText poll_key(DisplayState& ds);
// Whether the program, in a host's wait, waits for a key and nothing else. One poll with
// nothing done since the last one may be a turn that only chose what to draw next (the first
// H); the second in a row is a program that waits. A host may block then.
inline bool program_idle(const DisplayState& ds) {
    return ds.waiting_polls >= 2;
}
KeyText to_upper(KeyText key);
std::string to_upper(std::string_view text);

float seconds_since_midnight(DisplayState& ds);
void seed_random(DisplayState& ds, double value);
float random_unit(DisplayState& ds);

// ds.arguments without its leading spaces, up to a CR or NUL, a..z made capitals.
std::string command_tail(const DisplayState& ds);
// The number at the start of text, 0 when there is none. &H/&O/& numbers up to 16 bits read
// as signed 16-bit values; longer ones keep their unsigned value (&HFFFFFFFF is 4294967295).
// A decimal beyond the double range is +-infinity (or 0 when too small); -0 reads as 0.
double parse_number(std::string_view text);
// A sign position (" " or "-") and 7 significant digits: " 256", " .5", " 6000.5". Values of
// 10,000,000 and more, or that would need more than 7 places after the point, take the
// exponent form (" 1E+07", " 1.5E-08"); infinities and NaN are " INF", "-INF", " NAN".
std::string number_to_text(float value);

// From now on the handler is due every `seconds` (1..86,400, else "Illegal function call"),
// counted as 18n + (n + 2) / 5 clock ticks.
void arm_periodic_event(DisplayState& ds, int32_t seconds, void (*handler)(void*), void* context);
// The platform's side of the clock: n timer ticks have passed, all at once. Periods that end
// merge into the one pending flag; ticks do nothing while the event is off.
void clock_ticks(DisplayState& ds, uint32_t ticks);

void run_pending_event(DisplayState& ds);
// Runs the periodic handler if it is due and not already running.
inline void event_poll(DisplayState& ds) {
    if (ds.event.pending && ds.event.state == EventState::armed) run_pending_event(ds);
}

}  // namespace zandrel
