/*
 * Runs the title in-process on a ScriptedHost, whose actions are keyed by poll number, and checks
 * the screen, the way a key leads on to H, the run without graphics, and how lines are centred.
 * Actions have to be scheduled before h.run, which comes back only when a scripted stop or the
 * program itself ends it. The last two tests call the centring functions directly, without a run.
 */
#include "app/title.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/program_fixture.h"

namespace zandrel {
namespace {

using test::ch;
using test::ScriptedHost;

TEST(Title, ShowsTheCentredLinesInTheMagentaGradient) {
    ScriptedHost h;
    const test::Capture& title = h.capture_at(1);  // the first poll of the key wait
    // Actions for the same poll run in the order they were added, so the capture has to be
    // scheduled before the stop, which throws.
    h.stop_at(1);
    EXPECT_EQ(h.run(), test::stopped);
    test::expect_text_screen(
        title,
        {
            {1, 1, 9, 30},   {2, 2, 2, 37},   {3, 3, 5, 34},    {4, 4, 10, 29},  {5, 4, 6, 33},
            {6, 5, 6, 33},   {7, 6, 4, 34},   {8, 7, 8, 31},    {9, 8, 12, 27},  {10, 9, 2, 36},
            {11, 10, 9, 30}, {12, 11, 4, 36}, {13, 11, 12, 28}, {14, 11, 7, 32}, {15, 11, 12, 28},
            {18, 11, 3, 36}, {19, 11, 2, 36}, {20, 11, 3, 36},  {21, 11, 8, 31}, {22, 11, 6, 34},
            {23, 11, 1, 38}, {24, 11, 2, 38}, {25, 11, 4, 36},
        });
    for (int k = 0; k <= 10; ++k) {
        // Entry 1 gets 63 and entry 11 gets 63 - 40 = 23, with green held at 1.
        const auto level = static_cast<uint8_t>(63 - 4 * k);
        EXPECT_EQ(title.palette[1 + k], (DacEntry{level, 1, level})) << "entry " << 1 + k;
    }
    EXPECT_EQ(title.palette[12], default_palette()[12]);
    EXPECT_EQ(title.palette[0], default_palette()[0]);
    EXPECT_TRUE(h.text.empty());
}

TEST(Title, AnyKeyEndsItAndHStartsAfterwards) {
    // Q and extended keys included: the key that ends the title selects nothing.
    for (KeyText key : {ch('q'), ch('v'), KeyText::extended(59)}) {
        SCOPED_TRACE(testing::Message() << int(key.bytes[0]) << "," << int(key.bytes[1]));
        ScriptedHost h;
        ASSERT_TRUE(push_key(h.ds, key));  // already waiting when the title starts
        h.stop_at(6);  // poll 1 ends the title, 2 selects H, 3 reads, 4.. are H's
        EXPECT_EQ(h.run(), test::stopped);
        EXPECT_EQ(h.ds.keyboard.count, 0);
        EXPECT_EQ(test::pixel(h.ds, 1, 100), 1);
        EXPECT_EQ(test::pixel(h.ds, 2, 100), 0);
        EXPECT_EQ(h.ds.palette[252], (DacEntry{63, 63, 1}));  // the ramps were loaded
    }
}

TEST(Title, WithoutTheGraphicsModeOnlyTheTwoLinesAppear) {
    ScriptedHost h;
    h.graphics_available = false;
    h.text_at(1, " ");
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.text,
              "Do you here something in the title 'Zandrel' that tells\n"
              "you something?\n");
    // Not one poll was made, so the space scheduled for poll 1 was never pushed.
    EXPECT_EQ(h.ds.polls, 0u);
    EXPECT_EQ(h.ds.mode, DisplayMode::text);
}

TEST(Title, CentreColumnRoundsHalvesToEvenAndStaysOnTheGrid) {
    struct Case {
        std::size_t length;
        int column;
    };
    // The columns fit 20 - length / 2 with halves to even, then raised to at least 1: 17 gives
    // 11.5 and so 12, 31 gives 4.5 and so 4, 39 gives 0.5, so 0, and ends at 1.
    const Case cases[] = {
        {0, 20}, {1, 20}, {2, 19}, {17, 12}, {22, 9}, {31, 4},
        {33, 4}, {35, 2}, {37, 2}, {38, 1},  {39, 1}, {200, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centre_column(c.length), c.column) << c.length << " characters";
    }
}

TEST(Title, CentreTextOfAnOverlongLineStartsInColumnOne) {
    ScriptedHost h;
    ASSERT_TRUE(set_graphics_mode(h.ds));
    const std::string text(40, 'x');
    EXPECT_NO_THROW(centre_text(h.ds, 3, 5, text));  // column 0 would be refused
    const test::Extent ink = test::extent_of(h.ds.frame, 5);
    EXPECT_EQ(ink.min_x / 8 + 1, 1);
    EXPECT_EQ(ink.max_x / 8 + 1, 40);
    EXPECT_EQ(ink.min_y / 8 + 1, 3);
    EXPECT_EQ(ink.max_y / 8 + 1, 3);
}

}  // namespace
}  // namespace zandrel
