// Start-up and the title screen, and the centred lines it shares with the farewell.
#pragma once

#include <string_view>

#include "patterns/framework.h"

namespace zandrel {

// One line of a centred text screen.
struct TitleLine {
    int row = 1;  // 1..25
    ColourIndex colour = 15;
    std::string_view text;  // at most 38 characters
};

// The text column where centre_text starts a text of this many characters.
int centre_column(std::size_t length);

// Writes text on row, centred on the 40-column grid, in colour, without a line end.
void centre_text(DisplayState& ds, int row, ColourIndex colour, std::string_view text);

// Polls until any key arrives and throws it away.
void wait_for_key(DisplayState& ds);

// The program from its start: graphics mode (or the two-line message and the end), the
// title, the colour ramps, the auto-cycle and the main loop. Leaves only by ending.
[[noreturn]] void title_screen(ProgramState& ps);

}  // namespace zandrel
