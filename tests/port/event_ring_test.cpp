/*
 * Pushes events into an EventRing and drains it again, checking order, what a full ring gives up
 * and that it can be reused. Events go in through push_event and come out through pop_event; drain
 * turns them into a short string, so a whole sequence compares as text.
 */
#include "port/event_ring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace zandrel::port {
namespace {

zw_event key(uint32_t scancode) {
    zw_event e{};
    e.type = ZW_EVENT_KEY_DOWN;
    e.key.scancode = scancode;
    return e;
}

// What the ring hands out, as "k5" for a key at position 5, "q" for a quit, "x" for an expose.
std::string drain(EventRing& ring) {
    // Popping until pop_event returns false leaves the ring empty, so a second drain of the same
    // ring would return an empty string.
    std::string out;
    zw_event e{};
    while (pop_event(ring, &e)) {
        if (!out.empty()) out += ' ';
        if (e.type == ZW_EVENT_KEY_DOWN) {
            out += 'k';
            out += std::to_string(e.key.scancode);
        } else {
            out += e.type == ZW_EVENT_QUIT ? 'q' : 'x';
        }
    }
    return out;
}

TEST(EventRing, InOrderKeysDroppedWhenFullAQuitNeverAndOnce) {
    // Taken from the ring itself, so the flood of size + 10 keys overfills it whatever its
    // capacity.
    const size_t size = EventRing{}.events.size();
    struct Case {
        const char* what;
        std::vector<zw_event> pushed;
        std::string first;  // the first few handed out
        size_t count;       // how many in all
    };
    std::vector<zw_event> flood;
    for (size_t i = 0; i < size + 10; ++i)
        flood.push_back(key(static_cast<uint32_t>(i)));
    std::vector<zw_event> flood_then_quit = flood;
    flood_then_quit.push_back(zw_event{ZW_EVENT_QUIT, {}, 0, {}});
    const zw_event quit{ZW_EVENT_QUIT, {}, 0, {}};
    const zw_event expose{ZW_EVENT_EXPOSE, {}, 0, {}};
    const Case cases[] = {
        {"in order", {key(1), expose, key(2)}, "k1 x k2", 3},
        {"a quit said three times is queued once", {quit, key(1), quit, quit}, "q k1", 2},
        {"a full ring drops the keys that find it full", flood, "k0 k1", size},
        {"a quit takes the place of the oldest", flood_then_quit, "k1 k2", size},
    };
    for (const Case& c : cases) {
        EventRing ring;
        for (const zw_event& e : c.pushed)
            push_event(ring, e);
        const std::string got = drain(ring);
        EXPECT_EQ(got.substr(0, c.first.size()), c.first) << c.what;
        // Entries are separated by single spaces, so "k1 x k2" has two spaces and counts as 3.
        EXPECT_EQ(static_cast<size_t>(std::count(got.begin(), got.end(), ' ') + 1), c.count)
            << c.what;
        // Only the overfull case must end in the quit: k0 gives way and the quit queues last,
        // behind the newest key kept. The repeated quit keeps its first place, giving "q k1".
        if (c.pushed.back().type == ZW_EVENT_QUIT && c.count == size) {
            EXPECT_EQ(got.substr(got.size() - 1), "q") << c.what;
        }
    }
}

TEST(EventRing, EmptyHandsOutNothingAndRefillsAfterDraining) {
    EventRing ring;
    zw_event e{};
    EXPECT_FALSE(waiting(ring));
    EXPECT_FALSE(pop_event(ring, &e));
    // The same ring is used throughout, so a count of exactly 200 in each round shows that popping
    // gave back every place.
    for (int round = 0; round < 3; ++round) {
        for (uint32_t i = 0; i < 200; ++i)
            push_event(ring, key(i));
        ASSERT_EQ(ring.count, 200u);
        for (uint32_t i = 0; i < 200; ++i) {
            ASSERT_TRUE(pop_event(ring, &e));
            ASSERT_EQ(e.key.scancode, i) << "round " << round;
        }
    }
    push_event(ring, ZW_EVENT_FOCUS_LOST);
    ASSERT_TRUE(pop_event(ring, &e));
    EXPECT_EQ(e.type, ZW_EVENT_FOCUS_LOST);
}

}  // namespace
}  // namespace zandrel::port
