// Display modes, the palette and its DAC ports, text on the 40x25 grid, clearing, the end.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;

// The adapter's default 256-colour palette: 16 classic colours, 16 greys, 216 colours in 24
// hues at 3 intensities and 3 saturations, 8 blacks.
const std::array<DacEntry, 256>& default_palette();

// Enters 320x200x256; false (and nothing changed) when the host has no display for it.
// Already in graphics: true, and nothing changes.
bool set_graphics_mode(DisplayState& ds);
// Back to the 80x25 text screen: cleared, cursor at row 1, column 1.
void set_text_mode(DisplayState& ds);
void clear_screen(DisplayState& ds);
void reset_palette(DisplayState& ds);
void port_out(DisplayState& ds, uint16_t port, uint8_t value);
void locate(DisplayState& ds, int row, int column);
void set_text_colour(DisplayState& ds, int colour);
// In graphics: paints whole 8x8 cells from the cursor on, wrapping at column 40 and
// scrolling rows 1..24 (row 25 never moves). In text: the same rules on 80 columns, the
// characters sent to the host's write_text.
void put_text(DisplayState& ds, std::string_view text, bool line_end);
// Ends the program with status 0: stops the clock ticks of the periodic event, leaves the
// graphics mode, throws ProgramEnded (the entry catches it).
[[noreturn]] void end_program(DisplayState& ds);

// The palette entry a ColourIndex selects (-1 is the text colour).
inline uint8_t colour_entry(const DisplayState& ds, ColourIndex colour) {
    return colour == -1 ? ds.text_colour : static_cast<uint8_t>(colour & 0xFF);
}

}  // namespace zandrel
