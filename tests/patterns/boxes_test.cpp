#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::ch;
using test::extent_of;
using test::HandlerBench;

TEST(Boxes, BStartsWithTheCornerPixelAlone) {
    HandlerBench b;
    b.host.keys_at(2, {ch('x')});  // before step 2
    EXPECT_EQ(pattern_b(b.ps), PatternResult::interrupted);
    const test::Extent one = extent_of(b.ds.frame, 1);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(test::pixel(b.ds, 319, 199), 1);
    EXPECT_EQ(extent_of(b.ds.frame, 0).count, frame_bytes - 1);
}

TEST(Boxes, BKeepsOnlyTheLeftEdgeOnceTheTopIsOff) {
    HandlerBench b;
    b.ds.frame.fill(7);
    // Pass 1 polls before step i at poll i.
    const test::Capture& after201 = b.host.capture_at(202);
    const test::Capture& after256 = b.host.capture_at(257);
    EXPECT_EQ(pattern_b(b.ps), PatternResult::completed);
    const test::Extent step201 = extent_of(after201.frame, 201);
    EXPECT_EQ(step201.count, 200);
    EXPECT_EQ(step201.min_x, 119);
    EXPECT_EQ(step201.max_x, 119);
    // Step 256 draws in entry 0, which no earlier step used.
    const test::Extent step256 = extent_of(after256.frame, 0);
    EXPECT_EQ(step256.count, 200);
    EXPECT_EQ(step256.min_x, 64);
    EXPECT_EQ(step256.max_x, 64);
    // Columns 0..63 keep what was there.
    int touched = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < 64; ++x)
            touched += test::pixel(b.ds, x, y) != 7;
    EXPECT_EQ(touched, 0);
}

TEST(Boxes, SDrawsReversedCornersAsTheSameOutline) {
    HandlerBench b;
    test::EventProbe probe(b.ds);
    // S polls nothing; its one event_poll per step makes the n-th call come before step n.
    const test::Capture& after100 = probe.capture_at(101);
    const test::Capture& after200 = probe.capture_at(201);
    EXPECT_EQ(pattern_s(b.ps), PatternResult::completed);
    EXPECT_EQ(probe.calls(), 512u);

    const test::Extent step100 = extent_of(after100.frame, 100);  // rows 99..100, x 100..219
    EXPECT_EQ(step100.count, 240);
    EXPECT_EQ(step100.min_x, 100);
    EXPECT_EQ(step100.max_x, 219);
    EXPECT_EQ(step100.min_y, 99);
    EXPECT_EQ(step100.max_y, 100);

    int on_columns = 0;  // step 200: columns 119 and 200, full height
    for (int y = 0; y < screen_height; ++y)
        on_columns += (after200.at(119, y) == 200) + (after200.at(200, y) == 200);
    EXPECT_EQ(on_columns, 400);
    EXPECT_EQ(extent_of(after200.frame, 200).count, 400);

    // Columns 0 and 319 are never drawn; the last box, step 1 of pass 2, is entry 255.
    for (int y = 0; y < screen_height; ++y) {
        EXPECT_EQ(test::pixel(b.ds, 0, y), 0);
        EXPECT_EQ(test::pixel(b.ds, 319, y), 0);
    }
    EXPECT_EQ(test::pixel(b.ds, 1, 1), 255);
    EXPECT_EQ(test::pixel(b.ds, 318, 198), 255);
}

}  // namespace
}  // namespace zandrel
