/*
 * Takes the run from setting the graphics mode to the main loop. title_screen draws title_lines in
 * colours whose palette entries write_title_gradient has just loaded, and after a key sets up the
 * palette, arms the auto-cycle and enters main_loop. The centring and key-waiting helpers also
 * serve the farewell.
 */
#include "app/title.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/auto_cycle.h"
#include "app/main_loop.h"
#include "display/input.h"
#include "display/screen.h"
#include "palette/ramps.h"

namespace zandrel {

namespace {

// Colours stay within 1 to 11, the entries write_title_gradient loads; rows 16 and 17 are left
// blank.
constexpr std::array<TitleLine, 23> title_lines{{
    {1, 1, "Welcome to Tessmarin's"},
    {2, 2, "VGA only RADICAL Screen Saver!(v1.1)"},
    {3, 3, "Watch the colors fly endlessly"},
    {4, 4, "on your VGA monitor!"},
    {5, 4, "The following keys are used:"},
    {6, 5, "<H> Horizontal Bars(default)"},
    {7, 6, "<V> Vertical Bars(curtain-like)"},
    {8, 7, "<B> Bigger and bigger..."},
    {9, 8, "<C> Cool circles"},
    {10, 9, "<E> Ellipses and cool circles(RAD!)"},
    {11, 10, "<S> Squares(THE BEST!)"},
    {12, 11, "<P> 'Purplizes' the yellow color."},
    {13, 11, "<Q> Quit(nooooo!)"},
    {14, 11, "<A> 'A' logo from my demo."},
    {15, 11, "<F> Frames(boxes)"},
    {18, 11, "Wondering why this is version 1.1?"},
    {19, 11, "Well if you have v1.0(original) you"},
    {20, 11, "will notice that this one's faster"},
    {21, 11, "in altering the palette!"},
    {22, 11, "Also, at the command line you"},
    {23, 11, "could type ZANDREL [number] for random"},
    {24, 11, "screen savers every [number] seconds."},
    {25, 11, "Press any key to be mesmerized..."},
}};

void write_title_gradient(DisplayState& ds) {
    event_poll(ds);
    // One index write is enough: the VGA DAC moves on to the next entry after three data writes,
    // so the loop fills entries 1 to 11.
    port_out(ds, dac_write_index_port, 1);
    for (float k = 0.0f; k <= 10.0f; k += 1.0f) {
        // Red and blue fall from 63, the DAC's 6-bit maximum, by 4 per entry down to 23 for entry
        // 11; green stays at 1.
        const auto level = static_cast<uint8_t>(std::lrint(63.0f - 4.0f * k));
        const uint8_t triple[3] = {level, 1, level};
        for (uint8_t value : triple) {
            event_poll(ds);
            port_out(ds, dac_data_port, value);
        }
    }
}

}  // namespace

void wait_for_key(DisplayState& ds) {
    for (;;) {
        event_poll(ds);
        if (!poll_key(ds).empty()) return;
    }
}

int centre_column(std::size_t length) {
    // Ties round to even: 17 characters give 11.5 and so column 12, while 19 give 10.5 and column
    // 10.
    const float column = 20.0f - static_cast<float>(length) / 2.0f;
    // A text too long for the grid starts at its left edge rather than off it.
    return std::max(1, static_cast<int>(std::lrint(column)));
}

void centre_text(DisplayState& ds, int row, ColourIndex colour, std::string_view text) {
    locate(ds, row, centre_column(text.size()));
    set_text_colour(ds, colour);
    put_text(ds, text, false);
}

void title_screen(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    if (!set_graphics_mode(ds)) {
        put_text(ds, "Do you here something in the title 'Zandrel' that tells", true);
        put_text(ds, "you something?", true);
        end_program(ds);
    }
    clear_screen(ds);
    write_title_gradient(ds);
    for (const TitleLine& line : title_lines) {
        event_poll(ds);
        centre_text(ds, line.row, line.colour, line.text);
    }
    wait_for_key(ds);  // the key only ends the title; it selects nothing
    palette_setup(ds);
    // Armed only now, so no random pick can happen while the title waits for its key.
    arm_auto_cycle(ps);
    main_loop(ps);
}

}  // namespace zandrel
