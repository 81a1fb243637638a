// The run record's two rules that every host shares: --cycle in the command tail, and
// --pattern pressed after the first key.
#include "base/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "display/input.h"

namespace zandrel {
namespace {

TEST(RunSettings, CycleTailCarriesTheSecondsAsTheProgramReadsThem) {
    struct Case {
        std::optional<double> cycle;
        const char* tail;
        bool saver;
        const char* want;
    };
    for (Case c : {
             Case{std::nullopt, "", true, "10"},
             Case{std::nullopt, "", false, ""},
             Case{std::nullopt, "7 seconds", true, "7 seconds"},
             Case{0.0, "", true, "0"},
             Case{2.5, "", false, "2.5"},
             Case{6000.7, "", true, "6000.7"},
             Case{0.1, "", true, "0.1"},
         }) {
        EXPECT_EQ(cycle_tail(c.cycle, c.tail, c.saver), c.want) << c.want;
    }
}

// The pattern follows the first key only, and counts among the keys a full buffer drops.
TEST(RunSettings, ThePatternFollowsTheFirstKeyAndCountsAmongTheDropped) {
    struct Case {
        int free_slots;
        int dropped;
    };
    for (const Case c : {Case{3, 0}, Case{2, 0}, Case{1, 1}, Case{0, 2}}) {
        SCOPED_TRACE(c.free_slots);
        DisplayState ds;
        for (int i = 0; i < KeyboardBuffer::capacity - c.free_slots; ++i)
            push_key(ds, KeyText::character('x'));
        char pending = 'C';
        EXPECT_EQ(press_key(ds, KeyText::character(' '), pending), c.dropped);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(ds.keyboard.count, KeyboardBuffer::capacity - std::max(c.free_slots - 2, 0));
    }
    DisplayState ds;
    char pending = 'C';
    press_key(ds, KeyText::character(' '), pending);
    press_key(ds, KeyText::character('h'), pending);
    EXPECT_EQ(poll_key(ds), KeyText::character(' '));
    EXPECT_EQ(poll_key(ds), KeyText::character('C'));
    EXPECT_EQ(poll_key(ds), KeyText::character('h'));
    EXPECT_TRUE(poll_key(ds).empty());
}

}  // namespace
}  // namespace zandrel
