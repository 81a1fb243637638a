#include "display/lines.h"
#include "patterns/patterns.h"

namespace zandrel {

PatternResult pattern_b(ProgramState& ps) {
    // The corner point just outside the last pixel, so only the top and left edges show.
    const Point centre{320.0f, 200.0f};
    return sweep(
        ps, 1.0f,
        [centre](ProgramState& p, float i, ColourIndex colour) {
            draw_box(p.ds, {centre.x + i, centre.y + i}, {centre.x - i, centre.y - i}, colour);
        },
        PollPoint::before_drawing);
}

PatternResult pattern_s(ProgramState& ps) {
    // Past the middle the corners cross over; draw_box takes them in any order.
    return sweep(
        ps, 1.0f,
        [](ProgramState& p, float i, ColourIndex colour) {
            draw_box(p.ds, {i, i}, {319.0f - i, 199.0f - i}, colour);
        },
        PollPoint::no_poll);
}

}  // namespace zandrel
