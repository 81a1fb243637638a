/*
 * Keeps waiting events in a fixed circular array, where head is the oldest and count says how many
 * wait.
 */
#include "port/event_ring.h"

namespace zandrel::port {

void push_event(EventRing& ring, const zw_event& event) {
    if (event.type == ZW_EVENT_QUIT) {
        // pop_event leaves this flag set, so a later quit is dropped even after the first was
        // taken.
        if (ring.quit_queued) return;
        ring.quit_queued = true;
    }
    if (ring.count == ring.events.size()) {
        if (event.type != ZW_EVENT_QUIT) return;
        // The end of the run takes the place of the oldest event.
        ring.head = (ring.head + 1) % ring.events.size();
        --ring.count;
    }
    // With head 250 and count 10 the slot is 260 % 256 = 4.
    ring.events[(ring.head + ring.count) % ring.events.size()] = event;
    ++ring.count;
}

void push_event(EventRing& ring, int type) {
    zw_event event{};
    event.type = type;
    push_event(ring, event);
}

bool pop_event(EventRing& ring, zw_event* out) {
    if (ring.count == 0) return false;
    *out = ring.events[ring.head];
    ring.head = (ring.head + 1) % ring.events.size();
    --ring.count;
    return true;
}

}  // namespace zandrel::port
