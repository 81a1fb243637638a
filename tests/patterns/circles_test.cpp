#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::ch;
using test::HandlerBench;

TEST(Circles, CStepOneWritesEightPixelsAroundBothCentres) {
    HandlerBench b;
    b.host.keys_at(1, {ch('x')});  // the poll after step 1
    EXPECT_EQ(pattern_c(b.ps), PatternResult::interrupted);
    const int pixels[8][2] = {{159, 100}, {160, 99},  {160, 100}, {160, 101},
                              {161, 99},  {161, 100}, {161, 101}, {162, 100}};
    for (const auto& p : pixels)
        EXPECT_EQ(test::pixel(b.ds, p[0], p[1]), 1) << p[0] << ", " << p[1];
    EXPECT_EQ(test::extent_of(b.ds.frame, 1).count, 8);
}

TEST(Circles, EsFlatEllipsesKeepTheStepColourInPassTwo) {
    HandlerBench b;
    // Pass 1 polls after steps 1..256 at polls 1..256; poll 258 follows pass 2's step 255.
    b.host.keys_at(258, {ch('x')});
    EXPECT_EQ(pattern_e(b.ps), PatternResult::interrupted);
    EXPECT_EQ(test::pixel(b.ds, 160, 49), 255);  // top of the flat ellipse, colour i = 255
    EXPECT_EQ(test::pixel(b.ds, 32, 100), 1);    // left end of the tall one, colour c = 257
    EXPECT_EQ(test::pixel(b.ds, 288, 100), 1);
}

}  // namespace
}  // namespace zandrel
