#include "realtime/saver.h"

#include "display/input.h"
#include "patterns/patterns.h"
#include "realtime/realtime_host.h"

namespace zandrel {

char pick_pattern(uint64_t entropy) {
    // splitmix64's finish, so that nearby clock readings give unrelated letters.
    entropy ^= entropy >> 30;
    entropy *= 0xbf58476d1ce4e5b9ull;
    entropy ^= entropy >> 27;
    entropy *= 0x94d049bb133111ebull;
    entropy ^= entropy >> 31;
    return patterns[entropy % patterns.size()].letter;
}

void press_start_keys(DisplayState& ds, char first_pattern) {
    push_key(ds, KeyText::character(' '));
    push_key(ds, KeyText::character(first_pattern));
}

void restart_cycle(DisplayState& ds, char pattern) {
    push_key(ds, KeyText::character(pattern));
    PeriodicEvent& event = ds.event;
    if (event.state != EventState::off) {
        event.countdown = event.period_ticks;
        event.pending = false;
    }
}

// Saver mode on the real-time host.

char random_pattern(const RealtimeHost& r) {
    const uint64_t bits = r.system->entropy != nullptr ? r.system->entropy(r.system->context) : 0;
    return pick_pattern(bits ^ now_ns(r));
}

// SIGUSR1 in saver mode, once the first pattern draws; elsewhere it is only taken.
void restart_if_asked(RealtimeHost& r, DisplayState& ds) {
    if (r.system->take_restart == nullptr || !r.system->take_restart(r.system->context)) return;
    if (r.saver && !r.holding) restart_cycle(ds, random_pattern(r));
}

bool start_saver(RealtimeHost& r, DisplayState& ds) {
    // The window handed over is there, or the run ends before anything starts.
    if (!open_graphics(&r)) return false;
    press_start_keys(ds, r.run->first_pattern != 0 ? r.run->first_pattern : random_pattern(r));
    r.holding = true;
    return true;
}

}  // namespace zandrel
