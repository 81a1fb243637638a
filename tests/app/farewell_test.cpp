/*
 * Drives the program from the title to its farewell screen and out, with the quit key typed alone
 * or after P. Each case captures the screen at the poll that waits for the last key, then checks
 * the exit state and the captured lines.
 */
#include "app/farewell.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/program_fixture.h"

namespace zandrel {
namespace {

using test::ch;
using test::ScriptedHost;

struct FarewellLine {
    int row;
    uint8_t colour;
    uint8_t grey;
    int first_column;
    int last_column;
};

constexpr FarewellLine farewell[] = {
    {1, 31, 63, 12, 28}, {2, 30, 56, 10, 30},  {3, 29, 50, 10, 30}, {4, 28, 45, 16, 23},
    {5, 27, 40, 8, 31},  {6, 26, 36, 6, 33},   {7, 25, 32, 6, 34},  {8, 24, 28, 5, 34},
    {9, 23, 24, 5, 34},  {10, 22, 20, 10, 28}, {15, 21, 17, 9, 30},
};

TEST(Farewell, ShowsFadingLinesThenSaysGoodbye) {
    // Q in either case, also after P changed the palette; any key, extended too, ends it.
    struct Case {
        const char* keys;  // typed at the first read step
        uint64_t wait_poll;
        KeyText last;
    };
    // Poll 1 ends the title and poll 2 takes the first key, so q waits at poll 3; in pQ the Q is
    // taken at poll 3 and the wait moves to 4.
    const Case cases[] = {
        {"q", 3, ch(' ')},
        {"Q", 3, KeyText::extended(59)},
        {"pQ", 4, ch('q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScriptedHost h;
        h.text_at(1, " ");
        h.text_at(2, c.keys);
        const test::Capture& shown = h.capture_at(c.wait_poll);
        h.keys_at(c.wait_poll, {c.last});
        EXPECT_EQ(h.run(), 0);
        EXPECT_EQ(h.text, "Goodbye...\n");
        EXPECT_EQ(h.ds.mode, DisplayMode::text);
        EXPECT_EQ(h.ds.cursor_row, 2);
        EXPECT_EQ(h.ds.cursor_column, 1);
        // Equal counts mean that nothing more is read once the last key is taken.
        EXPECT_EQ(h.ds.polls, c.wait_poll);
        EXPECT_EQ(h.ds.keyboard.count, 0);

        for (const FarewellLine& line : farewell) {
            EXPECT_EQ(shown.palette[line.colour], (DacEntry{line.grey, line.grey, line.grey}));
        }
        // For pQ this also shows that the palette P changed is back to the default.
        EXPECT_TRUE(shown.palette == default_palette());
        std::vector<test::TextLine> lines;
        for (const FarewellLine& line : farewell)
            lines.push_back({line.row, line.colour, line.first_column, line.last_column});
        test::expect_text_screen(shown, lines);
    }
}

}  // namespace
}  // namespace zandrel
