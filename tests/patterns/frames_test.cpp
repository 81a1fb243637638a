/*
 * Runs pattern_f on a frame filled with 250 and compares its picture at two chosen polls and at
 * the end with colours worked out from each pixel's distance to the nearest edge.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/program_fixture.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::HandlerBench;

TEST(Frames, EndsOnLayerThreeAndNeverTouchesTheOuterRing) {
    HandlerBench b;
    b.ds.frame.fill(250);
    test::EventProbe probe(b.ds);  // one event_poll before each box
    // The poll comes before its box, so the 101st sees the picture just after frame 100.
    const test::Capture& after100 = probe.capture_at(101);
    const test::Capture& after200 = probe.capture_at(201);
    EXPECT_EQ(pattern_f(b.ps), PatternResult::completed);
    EXPECT_EQ(probe.calls(), 300u);
    EXPECT_EQ(b.ds.polls, 0u);

    // Frame 100 (rows 99..100, x 100..219) in loop 2, loop 4 and loop 6.
    EXPECT_EQ(after100.at(150, 99), 100);
    EXPECT_EQ(after200.at(150, 100), 37);
    EXPECT_EQ(test::pixel(b.ds, 150, 99), 104);

    int wrong = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const int ring = std::min({x, y, 319 - x, 199 - y});
            int want = ring == 0 ? 250 : ring <= 63 ? ring + 189 : ring + 4;
            // Frame 100 closes on these two rows, where ring is 99 and would give 99 + 4 = 103.
            if ((y == 99 || y == 100) && x >= 100 && x <= 219) want = 104;
            wrong += test::pixel(b.ds, x, y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The jump between neighbouring frames 63 and 64.
    EXPECT_EQ(test::pixel(b.ds, 63, 100), 252);
    EXPECT_EQ(test::pixel(b.ds, 64, 100), 68);
}

}  // namespace
}  // namespace zandrel
