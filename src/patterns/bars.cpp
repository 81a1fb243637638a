/*
 * Each pattern gives sweep a one-line drawing step; a key taken before drawing interrupts it.
 */
#include "display/lines.h"
#include "patterns/patterns.h"

namespace zandrel {

PatternResult pattern_h(ProgramState& ps) {
    return sweep(
        ps, 0.0f,
        [](ProgramState& p, float i, ColourIndex colour) {
            // Steps stop at 256, so columns 257..319 stay untouched.
            draw_line(p.ds, {i, 0.0f}, {i, 199.0f}, colour);
        },
        PollPoint::before_drawing);
}

PatternResult pattern_v(ProgramState& ps) {
    return sweep(
        ps, 0.0f,
        [](ProgramState& p, float i, ColourIndex colour) {
            // Steps 200..256 lie below the picture's last row.
            draw_line(p.ds, {0.0f, i}, {319.0f, i}, colour);
        },
        PollPoint::before_drawing);
}

}  // namespace zandrel
