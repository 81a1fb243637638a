/*
 * Tests a timer that ends idling with randomly chosen patterns. Two tests use a HandlerBench: one
 * arms the timer from an argument string, the other draws picks directly from a fixed seed. The
 * last runs the whole program on a ScriptedHost, with keys, ticks and the stop scheduled by poll
 * number before run() starts.
 */
#include "app/auto_cycle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/program_fixture.h"

namespace zandrel {
namespace {

using test::ch;
using test::HandlerBench;
using test::ScriptedHost;

TEST(AutoCycle, ReadsItsPeriodFromTheCommandTail) {
    struct Case {
        const char* arguments;
        uint32_t period_ticks;  // 0: the auto-cycle stays off
    };
    // Seconds are rounded to a whole number first, then turned into ticks at 18.2 a second and
    // rounded again: 3.5 becomes 4, and 4 times 18.2 is 72.8, so 73. The upper limit applies
    // before the rounding: 6000.7 arms as 6001 seconds, while 6001 itself stays off.
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"-3", 0},
        {"abc", 0},
        {"5abc", 91},        // 5 seconds
        {"   12 ab", 218},   // 12 seconds
        {"0.3", 0},          // rounds to 0 seconds
        {"0.5", 0},          // a half goes to the even 0
        {"0.6", 18},         // 1 second
        {"2.5", 36},         // 2 seconds
        {"3.5", 73},         // 4 seconds
        {"6000.7", 109218},  // 6001 seconds
        {"6001", 0},
        {"1e300", 0},  // a double, but no float: infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        HandlerBench b;
        b.ds.arguments = c.arguments;
        arm_auto_cycle(b.ps);
        if (c.period_ticks == 0) {
            EXPECT_EQ(b.ds.event.state, EventState::off);
            continue;
        }
        EXPECT_EQ(b.ds.event.state, EventState::armed);
        EXPECT_EQ(b.ds.event.period_ticks, c.period_ticks);
        EXPECT_EQ(b.ds.event.handler_context, &b.ps);
    }
}

TEST(AutoCycle, NeverPicksTheSelection) {
    const std::string letters = "HECBSVAF";
    const KeyText selections[] = {
        ch('H'), ch('h'), ch('e'), ch('C'), ch('B'),   ch('s'), ch('V'),
        ch('a'), ch('F'), ch('P'), ch('x'), KeyText{}, ch('q'), KeyText::extended(0x23)};
    for (KeyText selection : selections) {
        SCOPED_TRACE(testing::Message()
                     << int(selection.bytes[0]) << "," << int(selection.bytes[1]));
        HandlerBench b;
        const KeyText upper = to_upper(selection);
        const bool is_pattern =
            upper.length == 1 && letters.find(upper.bytes[0]) != std::string::npos;
        std::set<char> seen;
        seed_random(b.ds, 49062.17);
        for (int n = 0; n < 400; ++n) {
            // The pick overwrites choice, so the selection is put back before each draw.
            b.ps.choice = selection;
            choose_random_pattern(&b.ps);
            ASSERT_EQ(b.ps.choice.length, 1);
            const char pick = b.ps.choice.bytes[0];
            ASSERT_NE(letters.find(pick), std::string::npos) << pick;
            ASSERT_FALSE(b.ps.choice == upper) << pick;
            seen.insert(pick);
        }
        // A selected pattern letter is barred from its own draws, leaving seven of the eight; P,
        // x, q, the empty text and the extended key bar nothing.
        EXPECT_EQ(seen.size(), is_pattern ? 7u : 8u);
    }
}

TEST(AutoCycle, APickEndsTheIdlingOnePeriodAfterTheArming) {
    ScriptedHost h;
    h.text_at(1, " ");
    h.keys_at(2, {ch('x')});  // idle from the first turn
    h.ticks_at(10, 17);
    // Filled in during run(), with 17 of the 18 ticks gone, so the frame must still be blank.
    const test::Capture& before = h.capture_at(400);
    h.ticks_at(400, 1);  // the 18th tick ends the 1-second period
    h.stop_at(1400);
    EXPECT_EQ(h.run("1"), test::stopped);
    EXPECT_EQ(test::extent_of(before.frame, 0).count, frame_bytes);
    EXPECT_LT(test::extent_of(h.ds.frame, 0).count, frame_bytes);  // a pattern has drawn
    // The handler pointed at the program's record, which is gone now.
    EXPECT_EQ(h.ds.event.handler_context, nullptr);
    EXPECT_EQ(h.ds.event.state, EventState::off);
}

}  // namespace
}  // namespace zandrel
