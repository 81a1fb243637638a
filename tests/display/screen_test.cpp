/*
 * Checks the screen services: switching modes, the palette, the cursor, text output, clearing and
 * ending the program. They work on one DisplayState and reach the outside through an optional
 * Host, played here by a fake that counts calls and collects text. In graphics mode text becomes
 * pixels in the frame on a grid of 25 rows by 40 columns; in text mode it goes to the host on 80
 * columns and the frame stays untouched. Tests often fill the state with unusual values first, so
 * that a reset or an untouched field can be told from a default.
 */
#include "display/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/cost.h"
#include "display/font.h"
#include "display/host.h"
#include "display/input.h"

namespace zandrel {
namespace {

// A host that records what the services ask of it.
struct FakeHost {
    // Setting this to false makes the host turn down the graphics mode, though the attempt is
    // still counted.
    bool graphics_available = true;
    int opens = 0;
    int closes = 0;
    std::string text;
    Host host;

    // The host points back at this object, which must therefore stay where it was built; a copy
    // would go on counting in the original.
    FakeHost() {
        host.context = this;
        host.open_graphics = [](void* c) {
            auto* self = static_cast<FakeHost*>(c);
            ++self->opens;
            return self->graphics_available;
        };
        host.close_graphics = [](void* c) { ++static_cast<FakeHost*>(c)->closes; };
        host.write_text = [](void* c, std::string_view t) {
            static_cast<FakeHost*>(c)->text.append(t);
        };
    }
};

// Takes ints so that tables can use plain numbers; the casts are needed because braces refuse to
// narrow an int variable to a byte.
DacEntry entry(int r, int g, int b) {
    return DacEntry{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

uint8_t pixel(const DisplayState& ds, int x, int y) {
    return ds.frame[y * screen_width + x];
}

std::unique_ptr<DisplayState> graphics_state() {
    auto ds = std::make_unique<DisplayState>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. No host is attached here, and the mode switch must succeed all
    // the same.
    EXPECT_TRUE(set_graphics_mode(*ds));
    return ds;
}

TEST(DefaultPalette, ClassicColoursGreysAndBlacks) {
    const auto& p = default_palette();
    const DacEntry classic[16] = {
        entry(0, 0, 0),    entry(0, 0, 42),   entry(0, 42, 0),   entry(0, 42, 42),
        entry(42, 0, 0),   entry(42, 0, 42),  entry(42, 21, 0),  entry(42, 42, 42),
        entry(21, 21, 21), entry(21, 21, 63), entry(21, 63, 21), entry(21, 63, 63),
        entry(63, 21, 21), entry(63, 21, 63), entry(63, 63, 21), entry(63, 63, 63),
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], classic[i]) << "entry " << i;
    const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[16 + i], entry(greys[i], greys[i], greys[i]));
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(p[i], entry(0, 0, 0)) << "entry " << i;
}

TEST(DefaultPalette, HueGroupsWalkTheColourWheel) {
    struct Case {
        int index;
        DacEntry rgb;
    };
    // From entry 32 on there are nine groups of 24, so they start at 32, 56, 80 and so on up to
    // 224, and end at 247, just before the blacks. In the first group every fourth entry is a
    // corner of the wheel: blue, magenta at 36, red at 40, yellow at 44, green at 48 and cyan at
    // 52.
    const Case cases[] = {
        {32, entry(0, 0, 63)},    {33, entry(16, 0, 63)},   {36, entry(63, 0, 63)},
        {39, entry(63, 0, 16)},   {40, entry(63, 0, 0)},    {44, entry(63, 63, 0)},
        {48, entry(0, 63, 0)},    {52, entry(0, 63, 63)},   {55, entry(0, 16, 63)},
        {56, entry(31, 31, 63)},  {80, entry(45, 45, 63)},  {104, entry(0, 0, 28)},
        {128, entry(14, 14, 28)}, {152, entry(20, 20, 28)}, {176, entry(0, 0, 16)},
        {200, entry(8, 8, 16)},   {224, entry(11, 11, 16)}, {247, entry(11, 12, 16)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_palette()[c.index], c.rgb) << "entry " << c.index;
}

TEST(SetGraphicsMode, StartsFromAKnownState) {
    FakeHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    // None of these values is what the mode switch sets, so a field it forgets to reset shows up
    // below.
    ds->frame.fill(9);
    ds->palette.fill(entry(1, 2, 3));
    ds->cursor_row = 7;
    ds->cursor_column = 30;
    ds->text_colour = 3;
    ds->last_point = {5, 5};
    ds->turtle_scale = 12;

    ASSERT_TRUE(set_graphics_mode(*ds));
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(ds->mode, DisplayMode::graphics);
    for (const uint8_t px : ds->frame)
        ASSERT_EQ(px, 0);
    EXPECT_EQ(ds->palette, default_palette());
    EXPECT_EQ(ds->text_colour, 15);
    EXPECT_EQ(ds->cursor_row, 1);
    EXPECT_EQ(ds->cursor_column, 1);
    // The centre of the 320 by 200 screen, from which later relative drawing can start.
    EXPECT_EQ(ds->last_point, (PixelPos{160, 100}));
    EXPECT_EQ(ds->turtle_scale, 0);
}

TEST(SetGraphicsMode, RefusedByTheHostChangesNothing) {
    FakeHost fake;
    fake.graphics_available = false;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    ds->frame.fill(9);
    ds->cursor_row = 7;
    // Keeps a full copy to compare with. The host has to be asked before the frame, palette or
    // cursor is touched, since a refusal must leave them as they were.
    const auto before = std::make_unique<DisplayState>(*ds);

    EXPECT_FALSE(set_graphics_mode(*ds));
    EXPECT_EQ(ds->mode, DisplayMode::text);
    EXPECT_EQ(ds->frame, before->frame);
    EXPECT_EQ(ds->palette, before->palette);
    EXPECT_EQ(ds->cursor_row, 7);
    EXPECT_EQ(ds->text_colour, before->text_colour);
}

TEST(SetTextMode, ClosesTheWindowOnlyWhenLeavingGraphics) {
    FakeHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    // A new state is already in text mode, so the host has no window to close and must not be
    // asked to.
    set_text_mode(*ds);
    EXPECT_EQ(fake.closes, 0);

    ASSERT_TRUE(set_graphics_mode(*ds));
    // Moves the cursor off its start, so the reset to row 1, column 1 can be seen.
    locate(*ds, 5, 6);
    set_text_mode(*ds);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(ds->mode, DisplayMode::text);
    EXPECT_EQ(ds->cursor_row, 1);
    EXPECT_EQ(ds->cursor_column, 1);
    EXPECT_EQ(ds->text_colour, 7);
}

// The write index selects an entry, and the data writes then fill red, green and blue in turn
// before moving to the next entry.
TEST(PortOut, DacWriteSequences) {
    auto ds = graphics_state();
    // 1 then six values: entries 1 and 2; a seventh starts entry 3.
    port_out(*ds, dac_write_index_port, 1);
    for (uint8_t v : {10, 11, 12, 13, 14, 15, 16})
        port_out(*ds, dac_data_port, v);
    EXPECT_EQ(ds->palette[1], entry(10, 11, 12));
    EXPECT_EQ(ds->palette[2], entry(13, 14, 15));
    // Each component is stored as soon as it arrives, without waiting for a full triple: the
    // seventh write changes the red of entry 3 at once.
    EXPECT_EQ(ds->palette[3], entry(16, 42, 42));  // green and blue still the default's

    // From 255 the fourth data write is the red of entry 0; high bits are dropped.
    port_out(*ds, dac_write_index_port, 255);
    // Six bits are kept: 0x41 becomes 1, 0xFF 63, 0x80 0 and 0xC5 5. The entry after 255 is 0, so
    // the fourth value lands there.
    for (uint8_t v : {0x41, 0xFF, 0x80, 0xC5})
        port_out(*ds, dac_data_port, v);
    EXPECT_EQ(ds->palette[255], entry(1, 63, 0));
    EXPECT_EQ(ds->palette[0], entry(5, 0, 0));

    // An index write restarts at red; other ports are ignored.
    port_out(*ds, dac_write_index_port, 4);
    port_out(*ds, dac_data_port, 7);
    port_out(*ds, dac_write_index_port, 4);
    // Writes to these ports between the index and the data must not disturb the sequence: the 8
    // still goes to the red of entry 4.
    port_out(*ds, 0x3C7, 9);
    port_out(*ds, 0x3DA, 9);
    port_out(*ds, dac_data_port, 8);
    EXPECT_EQ(ds->palette[4], entry(8, 0, 0));
    EXPECT_EQ(ds->palette[5], entry(42, 0, 42));
}

TEST(PortOut, ChargesOnlyWritesThatChangeTheColour) {
    auto ds = graphics_state();
    // Setting up the graphics mode may already have charged work, so just the difference is
    // checked.
    const uint64_t start = ds->work_ns;
    port_out(*ds, dac_write_index_port, 15);
    port_out(*ds, dac_data_port, 63);       // same as the default: free
    // The comparison is made after masking: 127 is stored as 63, which blue and red of entry 15 do
    // not differ from, nor does green here.
    port_out(*ds, dac_data_port, 63 + 64);  // stores 63 again: free
    port_out(*ds, dac_data_port, 20);       // changes blue: charged
    port_out(*ds, 0x3C0, 1);
    EXPECT_EQ(ds->work_ns - start, cost::port_ns);
}

TEST(Locate, AcceptsTheGridAndRefusesTheRest) {
    struct Case {
        int row, column;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, true},   {25, 1, true}, {25, 40, true}, {12, 20, true}, {0, 1, false},
        {26, 1, false}, {1, 0, false}, {1, 41, false}, {-1, 5, false},
    };
    for (const auto& c : cases) {
        auto ds = graphics_state();
        // Starts away from (1,1), so that a refused call that moves or resets the cursor is
        // noticed.
        locate(*ds, 3, 4);
        if (c.accepted) {
            locate(*ds, c.row, c.column);
            EXPECT_EQ(ds->cursor_row, c.row);
            EXPECT_EQ(ds->cursor_column, c.column);
        } else {
            try {
                locate(*ds, c.row, c.column);
                ADD_FAILURE() << c.row << "," << c.column << " accepted";
            } catch (const ServiceError& e) {
                EXPECT_STREQ(e.what(), "Illegal function call");
            }
            EXPECT_EQ(ds->cursor_row, 3);
            EXPECT_EQ(ds->cursor_column, 4);
        }
    }
}

TEST(SetTextColour, TakesABytesWorth) {
    auto ds = graphics_state();
    set_text_colour(*ds, 0);
    EXPECT_EQ(ds->text_colour, 0);
    set_text_colour(*ds, 255);
    EXPECT_EQ(ds->text_colour, 255);
    // 256 would wrap to 0 and -1 to 255 if cut to a byte, so the range has to be checked on the
    // int. Unlike a drawing colour, -1 has no special meaning here.
    for (int bad : {-1, 256, 1000}) {
        EXPECT_THROW(set_text_colour(*ds, bad), ServiceError) << bad;
        EXPECT_EQ(ds->text_colour, 255);
    }
}

TEST(ColourEntry, MapsTheLowByteAndMinusOne) {
    auto ds = graphics_state();
    set_text_colour(*ds, 9);
    struct Case {
        ColourIndex colour;
        uint8_t entry;
    };
    // The low byte is taken even of a negative number: -152 + 256 = 104. The text colour is 9 so
    // that -1 and 255, which share a low byte, give different results.
    for (const Case c : {Case{256, 0}, Case{512, 0}, Case{313, 57}, Case{-188, 68}, Case{-152, 104},
                         Case{-1, 9}, Case{255, 255}})
        EXPECT_EQ(colour_entry(*ds, c.colour), c.entry) << c.colour;
}

TEST(PutText, CursorAndWrapRules) {
    struct Case {
        int row, column;
        int length;
        bool line_end;
        int end_row, end_column;
    };
    // Text that does not fit in the rest of the row moves to a new one as a whole, unless it
    // already starts in column 1. From column 39 three characters need one more place than there
    // is, so they start on row 2 and end before column 4. Wrapping waits for the next character,
    // which is why a full row leaves the cursor at 41.
    const Case cases[] = {
        {1, 1, 3, false, 1, 4},     // plain advance
        {1, 38, 3, false, 1, 41},   // fills the row exactly; the cursor waits beyond it
        {1, 39, 3, false, 2, 4},    // does not fit: a line end first
        {1, 1, 45, false, 2, 6},    // from column 1 it runs on and wraps at 40
        {1, 1, 40, true, 2, 1},     // a full row and a line end: one row down, not two
        {1, 41, 0, false, 1, 41},   // nothing to write
        {1, 41, 1, false, 2, 2},    // beyond the row: a line end first
        {3, 5, 0, true, 4, 1},      // just a line end
        {24, 1, 2, true, 24, 1},    // bottom of the window: scrolls, stays
        {25, 1, 2, false, 25, 3},   // row 25 takes text
        {25, 3, 0, true, 24, 1},    // a line end from row 25 goes to row 24
        {24, 39, 5, false, 24, 6},  // wrapping on row 24 scrolls
    };
    for (const auto& c : cases) {
        auto ds = graphics_state();
        // Set directly, because locate refuses column 41, a position the cursor reaches just by
        // filling a row.
        ds->cursor_row = c.row;
        ds->cursor_column = c.column;
        put_text(*ds, std::string(static_cast<size_t>(c.length), 'x'), c.line_end);
        EXPECT_EQ(ds->cursor_row, c.end_row) << c.row << "," << c.column << " len " << c.length;
        EXPECT_EQ(ds->cursor_column, c.end_column)
            << c.row << "," << c.column << " len " << c.length;
    }
}

// Every scan line holds its own number, so a move shows as a changed value.
std::unique_ptr<DisplayState> striped_state() {
    auto ds = graphics_state();
    // The + 1 makes the stripes run from 1 to 200, so a blank line, which is 0, cannot be mistaken
    // for one of them.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            ds->frame[y * screen_width + x] = static_cast<uint8_t>(y + 1);
    return ds;
}

TEST(PutText, LineEndOnRow24ScrollsRows1To24Only) {
    auto ds = striped_state();
    locate(*ds, 24, 10);
    put_text(*ds, "", true);
    for (int y = 0; y < 184; ++y)
        ASSERT_EQ(pixel(*ds, 100, y), y + 9) << "y " << y;
    for (int y = 184; y < 192; ++y)
        ASSERT_EQ(pixel(*ds, 5, y), 0) << "y " << y;
    for (int y = 192; y < 200; ++y)
        ASSERT_EQ(pixel(*ds, 319, y), y + 1) << "y " << y;
}

TEST(PutText, LineEndOnRow1OnlyMovesTheCursor) {
    auto ds = striped_state();
    const auto before = ds->frame;
    put_text(*ds, "", true);
    EXPECT_EQ(ds->frame, before);
    EXPECT_EQ(ds->cursor_row, 2);
    EXPECT_EQ(ds->cursor_column, 1);
}

TEST(PutText, WritesTheWholeCell) {
    auto ds = graphics_state();
    // A background of 99 shows that unlit pixels of the cell are really written as 0 and not
    // skipped.
    ds->frame.fill(99);
    set_text_colour(*ds, 4);
    locate(*ds, 2, 3);  // x 16..23, y 8..15
    put_text(*ds, "A", false);
    const auto& g = glyph('A');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The top bit of each glyph byte is the leftmost pixel.
            const bool lit = (g[y] >> (7 - x)) & 1;
            ASSERT_EQ(pixel(*ds, 16 + x, 8 + y), lit ? 4 : 0) << x << "," << y;
        }
    // The neighbours keep the drawing.
    for (int y = 7; y <= 16; ++y) {
        EXPECT_EQ(pixel(*ds, 15, y), 99);
        EXPECT_EQ(pixel(*ds, 24, y), 99);
    }
    for (int x = 16; x < 24; ++x) {
        EXPECT_EQ(pixel(*ds, x, 7), 99);
        EXPECT_EQ(pixel(*ds, x, 16), 99);
    }
}

TEST(PutText, CostsACallAndAGlyphACharacter) {
    auto ds = graphics_state();
    const uint64_t start = ds->work_ns;
    put_text(*ds, "Hello", true);
    // The line end adds nothing to the cost, and the five characters are charged on top of one
    // call.
    EXPECT_EQ(ds->work_ns - start, cost::call_ns + 5 * cost::glyph_ns);
}

TEST(PutText, TextModeGoesToTheHostOn80Columns) {
    FakeHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    set_text_mode(*ds);
    put_text(*ds, "Goodbye...", true);
    EXPECT_EQ(fake.text, "Goodbye...\n");
    EXPECT_EQ(ds->cursor_row, 2);

    fake.text.clear();
    // The 78 characters leave the cursor at column 79, so "bcd" moves to row 3 and ends before
    // column 4. The 85 that follow start on row 4, fill its 80 columns and put 5 on row 5, which
    // leaves the cursor at column 6. The host gets a newline for each of these breaks.
    put_text(*ds, std::string(78, 'a'), false);
    put_text(*ds, "bcd", false);                 // does not fit in the 2 columns left
    put_text(*ds, std::string(85, 'e'), false);  // too long for 77: a line end, then wraps at 80
    EXPECT_EQ(fake.text,
              std::string(78, 'a') + "\nbcd\n" + std::string(80, 'e') + "\n" + std::string(5, 'e'));
    EXPECT_EQ(ds->cursor_row, 5);
    EXPECT_EQ(ds->cursor_column, 6);
    for (const uint8_t px : ds->frame)
        ASSERT_EQ(px, 0);  // nothing drawn
}

TEST(PutText, TextModeWithoutAHostIsQuiet) {
    auto ds = std::make_unique<DisplayState>();
    // 200 characters fill two rows of 80 and 40 places of the third, and the line end leads to row
    // 4. The cursor is kept the same way with nobody to receive the text.
    put_text(*ds, std::string(200, 'z'), true);
    EXPECT_EQ(ds->cursor_row, 4);
    EXPECT_EQ(ds->cursor_column, 1);
}

TEST(ClearScreen, KeepsPaletteAndTextColour) {
    auto ds = graphics_state();
    ds->frame.fill(7);
    port_out(*ds, dac_write_index_port, 200);
    for (uint8_t v : {1, 2, 3})
        port_out(*ds, dac_data_port, v);
    // Colour 77 and the changed entry 200 differ from what a mode switch would set, which
    // separates clearing the screen from entering graphics mode anew.
    set_text_colour(*ds, 77);
    locate(*ds, 10, 10);
    ds->last_point = {3, 4};
    ds->turtle_scale = 8;

    clear_screen(*ds);
    for (const uint8_t px : ds->frame)
        ASSERT_EQ(px, 0);
    EXPECT_EQ(ds->palette[200], entry(1, 2, 3));
    EXPECT_EQ(ds->text_colour, 77);
    EXPECT_EQ(ds->last_point, (PixelPos{160, 100}));
    EXPECT_EQ(ds->turtle_scale, 0);
    EXPECT_EQ(ds->cursor_row, 1);
    EXPECT_EQ(ds->cursor_column, 1);

    // The palette comes back by this separate call.
    reset_palette(*ds);
    EXPECT_EQ(ds->palette, default_palette());
}

TEST(EndProgram, ClosesGraphicsStopsTheClockAndThrows) {
    FakeHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    ASSERT_TRUE(set_graphics_mode(*ds));
    int runs = 0;
    // One second is 18 ticks, so the 1000 ticks below would make the event due many times over if
    // it were still armed.
    arm_periodic_event(
        *ds, 1, [](void* c) { ++*static_cast<int*>(c); }, &runs);

    try {
        // Leaves by throwing ProgramEnded, so the window must be closed and the event turned off
        // before the throw; code after the call does not run.
        end_program(*ds);
        FAIL() << "end_program returned";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(ds->mode, DisplayMode::text);
    clock_ticks(*ds, 1000);
    event_poll(*ds);
    EXPECT_EQ(runs, 0);

    // From the text mode there is nothing to close.
    EXPECT_THROW(end_program(*ds), ProgramEnded);
    EXPECT_EQ(fake.closes, 1);
}

}  // namespace
}  // namespace zandrel
