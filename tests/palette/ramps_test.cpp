#include "palette/ramps.h"

#include <gtest/gtest.h>

#include "app/program_fixture.h"

namespace zandrel {
namespace {

using test::HandlerBench;

DacEntry ramp_entry(int n) {
    const auto v = [](int x) { return static_cast<uint8_t>(x); };
    if (n == 0 || n >= 253) return {0, 0, 0};
    if (n <= 63) return {v(n - 1), 1, 1};
    if (n <= 125) return {1, 1, v(n - 64)};
    if (n <= 188) return {1, v(n - 126), 1};
    return {v(n - 189), v(n - 189), 1};
}

TEST(Ramps, LeaveFourRampsAndAClearScreen) {
    HandlerBench b;
    b.ds.palette.fill(DacEntry{9, 9, 9});  // as if the title gradient and more were there
    b.ds.frame.fill(3);
    palette_setup(b.ds);
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(b.ds.palette[n], ramp_entry(n)) << "entry " << n;
    }
    // Written spots from the ramp ends; 15 is in the red ramp.
    EXPECT_EQ(b.ds.palette[15], (DacEntry{14, 1, 1}));
    EXPECT_EQ(b.ds.palette[126], (DacEntry{1, 0, 1}));
    EXPECT_EQ(b.ds.palette[189], (DacEntry{0, 0, 1}));
    EXPECT_EQ(b.ds.palette[252], (DacEntry{63, 63, 1}));
    // The last data write completed entry 252: no write more, none less.
    EXPECT_EQ(b.ds.dac_index, 253);
    EXPECT_EQ(b.ds.dac_component, 0);
    EXPECT_EQ(test::extent_of(b.ds.frame, 0).count, frame_bytes);
    EXPECT_EQ(b.ds.cursor_row, 1);
    EXPECT_EQ(b.ds.cursor_column, 1);
    EXPECT_EQ(b.ds.text_colour, 15);
    // The recorder's choice of the colours most frames are shown in.
    EXPECT_EQ(ramps_palette(), b.ds.palette);
}

TEST(Ramps, ShowTheMessageInColour15WhileWriting) {
    HandlerBench b;
    test::EventProbe probe(b.ds);
    const test::Capture& during = probe.capture_at(400);  // somewhere in the port writes
    palette_setup(b.ds);
    EXPECT_GE(probe.calls(), 765u);  // one between every two port writes at least
    const test::Extent message = test::extent_of(during.frame, 15);
    EXPECT_GT(message.count, 0);
    EXPECT_EQ(message.min_x / 8 + 1, 1);
    EXPECT_EQ(message.max_x / 8 + 1, 35);  // "...palette..." has 35 characters
    EXPECT_GE(message.min_y, 0);
    EXPECT_LE(message.max_y, 7);
    EXPECT_EQ(message.count + test::extent_of(during.frame, 0).count, frame_bytes);
}

}  // namespace
}  // namespace zandrel
