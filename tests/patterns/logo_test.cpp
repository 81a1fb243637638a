#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::extent_of;
using test::HandlerBench;

void expect_extent(const test::Extent& e, int count, int min_x, int max_x, int min_y, int max_y) {
    EXPECT_EQ(e.count, count);
    EXPECT_EQ(e.min_x, min_x);
    EXPECT_EQ(e.max_x, max_x);
    EXPECT_EQ(e.min_y, min_y);
    EXPECT_EQ(e.max_y, max_y);
}

TEST(Logo, EachStringDrawsAtTheScaleTheOneBeforeLeft) {
    HandlerBench b;
    test::Capture after_first, after_second;
    {
        // Two event_polls a string (before it is built and before it is run): the third
        // comes after the first string, the fifth after the second.
        test::EventProbe probe(b.ds);
        const test::Capture& first = probe.capture_at(3);
        const test::Capture& second = probe.capture_at(5);
        EXPECT_EQ(pattern_a(b.ps), PatternResult::completed);
        EXPECT_EQ(probe.calls(), 400u);
        after_first = first;
        after_second = second;
    }
    // Scale 0 after the graphics mode: the full-size letter in entry 1.
    expect_extent(extent_of(after_first.frame, 1), 67, 125, 150, 110, 120);
    // Then scale 1, the scale the first string set.
    expect_extent(extent_of(after_second.frame, 2), 12, 129, 134, 118, 120);
    EXPECT_EQ(b.ds.turtle_scale, 1);
    EXPECT_EQ(b.ds.polls, 0u);

    // A later run starts at the scale the last one left.
    b.ds.frame.fill(0);
    test::EventProbe probe(b.ds);
    const test::Capture& first = probe.capture_at(3);
    EXPECT_EQ(pattern_a(b.ps), PatternResult::completed);
    expect_extent(extent_of(first.frame, 1), 12, 129, 134, 118, 120);
}

TEST(Logo, PassTwoDrawsTheLargestLetterTwiceAndEndsSmallInEntry99) {
    HandlerBench b;
    b.ds.frame.fill(250);
    test::EventProbe probe(b.ds);
    const test::Capture& before_pass2 = probe.capture_at(201);
    const test::Capture& after_one = probe.capture_at(203);
    const test::Capture& after_two = probe.capture_at(205);
    EXPECT_EQ(pattern_a(b.ps), PatternResult::completed);
    // Only scale 100 reaches x = 130 - 125 on the baseline: first in entry 0, then in 1.
    EXPECT_EQ(before_pass2.at(5, 120), 250);
    EXPECT_EQ(after_one.at(5, 120), 0);
    EXPECT_EQ(after_two.at(5, 120), 1);
    // The last string, scale 2 in entry 99, starts its first stroke at (128, 120).
    EXPECT_EQ(test::pixel(b.ds, 128, 120), 99);
}

}  // namespace
}  // namespace zandrel
