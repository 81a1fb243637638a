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

char random_pattern(const RealtimeHost& host) {
    const uint64_t bits =
        host.system->entropy != nullptr ? host.system->entropy(host.system->context) : 0;
    return pick_pattern(bits ^ now_ns(host));
}

// SIGUSR1 in saver mode, once the first pattern draws; elsewhere it is only taken.
void restart_if_asked(RealtimeHost& host, DisplayState& ds) {
    if (host.system->take_restart == nullptr || !host.system->take_restart(host.system->context))
        return;
    if (host.saver && !host.holding) restart_cycle(ds, random_pattern(host));
}

bool start_saver(RealtimeHost& host, DisplayState& ds) {
    // The window handed over is there, or the run ends before anything starts.
    if (!open_graphics(&host)) return false;
    press_start_keys(ds,
                     host.run->first_pattern != 0 ? host.run->first_pattern : random_pattern(host));
    host.holding = true;
    return true;
}

}  // namespace zandrel
