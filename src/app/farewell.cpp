/*
 * Ends the run when main_loop dispatches Q: command_q draws farewell_lines with the title's
 * centring helper, waits for a key and hands over to end_program, which does not come back, so no
 * PatternResult is produced.
 */
#include "app/farewell.h"

#include <array>

#include "app/title.h"
#include "display/input.h"
#include "display/screen.h"

namespace zandrel {

namespace {

// Colours count down from 31 to 21, so in the default VGA greys each line is darker than the one
// above.
constexpr std::array<TitleLine, 11> farewell_lines{{
    {1, 31, "Thanks for trying"},
    {2, 30, "my cool screen saver."},
    {3, 29, "Hope you like as much"},
    {4, 28, "as I do!"},
    {5, 27, "if you really feel nice,"},
    {6, 26, "or this program changed your"},
    {7, 25, "life, than any small donation"},
    {8, 24, "will mean a lot to me(sniffle,"},
    {9, 23, "sniffle)  Look at the NEWSTUFF"},
    {10, 22, "file for details..."},
    {15, 21, "Press any key for DOS!"},
}};

}  // namespace

PatternResult command_q(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    event_poll(ds);
    clear_screen(ds);
    event_poll(ds);
    reset_palette(ds);  // the farewell greys come from the default palette
    for (const TitleLine& line : farewell_lines) {
        event_poll(ds);
        centre_text(ds, line.row, line.colour, line.text);
    }
    // The wait comes before the mode change, which would take the farewell off the screen.
    wait_for_key(ds);
    event_poll(ds);
    set_text_mode(ds);
    event_poll(ds);
    put_text(ds, "Goodbye...", true);
    end_program(ds);
}

}  // namespace zandrel
