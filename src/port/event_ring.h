// The events a backend's window system gave it, waiting for poll_event, in order. One rule for
// a full ring on every backend: a key (or any other event) that finds it full is dropped, a
// quit never; and a quit is queued once, however often the window system says it.
#pragma once

#include <array>
#include <cstddef>

#include "port/window_table.h"

namespace zandrel::port {

struct EventRing {
    std::array<zw_event, 256> events{};
    size_t head = 0;
    size_t count = 0;
    bool quit_queued = false;
};

void push_event(EventRing& ring, const zw_event& event);
// An event of that type and nothing else (a quit, an expose, focus lost).
void push_event(EventRing& ring, int type);
// Takes the oldest event into *out: true, or false when none waits.
bool pop_event(EventRing& ring, zw_event* out);

inline bool waiting(const EventRing& ring) {
    return ring.count > 0;
}

}  // namespace zandrel::port
