/*
 * Runs command_p on the palette left by palette_setup and checks every entry, the frame and the
 * DAC position, twice over.
 */
#include "palette/purplize.h"

#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "palette/ramps.h"

namespace zandrel {
namespace {

using test::HandlerBench;

TEST(Purplize, TurnsTheYellowRampPurpleAndNothingElse) {
    HandlerBench b;
    palette_setup(b.ds);
    // A varied pattern, so that any shifted or cleared pixels would show.
    for (int i = 0; i < frame_bytes; ++i)
        b.ds.frame[i] = static_cast<uint8_t>(i % 251);
    const test::Capture before = test::capture(b.ds);
    for (int run = 1; run <= 2; ++run) {  // a second run changes nothing more
        SCOPED_TRACE(run);
        EXPECT_EQ(command_p(b.ps), PatternResult::completed);
        for (int n = 0; n < 256; ++n) {
            // Entry 189 gives 0 and entry 252 gives 63, the top DAC level; outside that range v is
            // unused.
            const auto v = static_cast<uint8_t>(n - 189);
            const DacEntry want = n >= 189 && n <= 252 ? DacEntry{v, 1, v} : before.palette[n];
            EXPECT_EQ(b.ds.palette[n], want) << "entry " << n;
        }
        EXPECT_EQ(b.ds.palette[220], (DacEntry{31, 1, 31}));
        // Writing entry 252 in full moves the index on to 253.
        EXPECT_EQ(b.ds.dac_index, 253);
        EXPECT_EQ(b.ds.dac_component, 0);
        EXPECT_TRUE(b.ds.frame == before.frame);
    }
}

}  // namespace
}  // namespace zandrel
