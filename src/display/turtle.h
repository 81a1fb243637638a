// Turtle command strings and the flood fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

// Runs a turtle command string from left to right; the pen is ds.last_point, the pen colour
// ds.turtle_colour, the scale ds.turtle_scale (0 = none, else counts are scaled by s/4,
// truncated toward zero). Blanks and tabs are ignored anywhere, letters in either case.
//
// Supported:
//   U D L R E F G H [n]  move up, down, left, right, up-right, down-right, down-left, up-left
//                        by n (1 when the text ends or a letter follows); a negative n runs
//                        the other way
//   M x,y                move to (x, y), unscaled; M +x,y or M -x,y moves by (x, y), scaled
//   B, N                 prefixes for the next move: move without drawing / draw without
//                        moving the pen; they survive C, S and P
//   C n                  pen colour = the low 8 bits of n
//   S n                  scale = n, 1..255
//   P paint,border       pen colour = paint, then flood_fill from the pen
// Numbers: signs may repeat, blanks between digits are ignored, a ';' right after a number is
// consumed, no digits read as 0. Targets wrap in 16-bit arithmetic; strokes are clipped.
//
// Not supported, refused with "Illegal function call": A (quarter turns), T (angles), X
// (sub-strings) and '=' variable references.
//
// Errors stop the string at once, the commands before have taken effect: "Illegal function
// call" for any other character where a command is expected, C or S without a number, S
// outside 1..255, M or P without its comma, the text ending where a number or comma is
// required, or a string run outside the graphics mode; "Overflow" for a number whose digits
// exceed 32767; "Out of memory" from the fill.
void run_turtle(DisplayState& ds, std::string_view commands);

// One horizontal run waiting in the fill's work list.
struct FillRun {
    uint16_t x1;       // first column
    uint16_t x2;       // last column
    uint16_t from_x1;  // columns of the run that found it: on that run's row, only the part
    uint16_t from_x2;  // beyond them by more than one column needs another look
    uint8_t y;
    int8_t dir;  // +1 found from the row above, -1 from the row below
};

// Every run is queued at most once and is a maximal stretch of non-border pixels of its row
// as they were before the fill; a row of 320 pixels holds at most 160 of them, so no region of
// the screen, whatever it looks like, can put more than 200 * 160 runs into the list.
inline constexpr std::size_t fill_work_list_capacity = 200 * 160;

// Fills the 4-connected region around start that is bounded by border-coloured pixels and
// the screen edge with paint. Nothing happens when start is off the screen or has the border
// colour. When paint != border, a run found already wholly in paint is not followed further.
// Raises "Out of memory" when the work list is full (pixels painted so far stay painted).
void flood_fill(DisplayState& ds, PixelPos start, uint8_t paint, uint8_t border);

// The same with a work list supplied by the caller, first in first out, used as a ring.
void flood_fill(DisplayState& ds, PixelPos start, uint8_t paint, uint8_t border,
                std::span<FillRun> work_list);

}  // namespace zandrel
