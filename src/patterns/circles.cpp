#include <optional>

#include "display/ellipse.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

// Every outline twice, one pixel apart, which doubles its left and right flanks.
constexpr PixelPos left_centre{160, 100};
constexpr PixelPos right_centre{161, 100};

void draw_pair(ProgramState& ps, float radius, ColourIndex colour, std::optional<float> aspect) {
    draw_ellipse(ps.ds, left_centre, radius, colour, aspect);
    event_poll(ps.ds);
    draw_ellipse(ps.ds, right_centre, radius, colour, aspect);
}

}  // namespace

PatternResult pattern_c(ProgramState& ps) {
    return sweep(
        ps, 1.0f,
        [](ProgramState& p, float i, ColourIndex colour) { draw_pair(p, i, colour, std::nullopt); },
        PollPoint::after_drawing);
}

PatternResult pattern_e(ProgramState& ps) {
    return sweep(
        ps, 1.0f,
        [](ProgramState& p, float i, ColourIndex colour) {
            draw_pair(p, i, colour, std::nullopt);
            event_poll(p.ds);
            draw_pair(p, i, colour, 2.0f);
            event_poll(p.ds);
            // The flat ones keep the step's own colour, also in the second pass.
            draw_pair(p, i, to_colour(i), 0.2f);
        },
        PollPoint::after_drawing);
}

}  // namespace zandrel
