#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::ch;
using test::HandlerBench;

TEST(Bars, BothPassesPaintTheRampsThereAndBack) {
    struct Case {
        const char* name;
        Handler handler;
        bool columns;  // H steps across the columns, V down the rows
    };
    const Case cases[] = {{"H", pattern_h, true}, {"V", pattern_v, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerBench b;
        b.ds.frame.fill(7);
        test::EventProbe probe(b.ds);
        // Pass 1 polls before steps 0..256 at polls 1..257; poll 258 precedes pass 2.
        const test::Capture& pass1 = b.host.capture_at(258);
        ASSERT_EQ(c.handler(b.ps), PatternResult::completed);
        EXPECT_EQ(b.ds.polls, 514u);
        EXPECT_EQ(probe.calls(), 2u * 514);       // one in each key poll, one before each drawing
        const int limit = c.columns ? 256 : 199;  // V's steps 200..256 lie below the screen
        int wrong1 = 0, wrong2 = 0;
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                const int step = c.columns ? x : y;
                const int want1 = step <= limit ? step % 256 : 7;
                const int want2 = step <= limit ? (512 - step) % 256 : 7;
                wrong1 += pass1.at(x, y) != want1;
                wrong2 += test::pixel(b.ds, x, y) != want2;
            }
        }
        EXPECT_EQ(wrong1, 0);
        EXPECT_EQ(wrong2, 0);
        // Step 256 is entry 0 in both passes.
        if (c.columns) {
            EXPECT_EQ(pass1.at(256, 0), 0);
            EXPECT_EQ(test::pixel(b.ds, 256, 0), 0);
            EXPECT_EQ(test::pixel(b.ds, 255, 0), 1);
        } else {
            EXPECT_EQ(test::pixel(b.ds, 0, 199), 57);
        }
    }
}

TEST(Bars, VStillPollsInItsStepsBelowTheScreen) {
    HandlerBench b;
    b.host.keys_at(231, {ch('x')});  // the poll before step 230
    EXPECT_EQ(pattern_v(b.ps), PatternResult::interrupted);
    EXPECT_EQ(b.ds.polls, 231u);
    EXPECT_EQ(b.ps.last_key, ch('x'));
    EXPECT_EQ(test::pixel(b.ds, 9, 199), 199);  // pass 2 never began
}

}  // namespace
}  // namespace zandrel
