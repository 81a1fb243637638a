#include <array>

#include "display/lines.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

struct FrameLoop {
    float first;
    float last;
    float colour_offset;  // colour argument = frame number + offset
};

// Three layers of frames 1..100, each split where the colours wrap. The last offset makes
// the colour negative; its low byte still selects an entry (-188 is 68).
constexpr std::array<FrameLoop, 6> frame_loops{{
    {1.0f, 63.0f, 0.0f},
    {64.0f, 100.0f, 0.0f},
    {1.0f, 63.0f, 63.0f},
    {64.0f, 100.0f, -63.0f},
    {1.0f, 63.0f, 189.0f},
    {64.0f, 100.0f, -252.0f},
}};

}  // namespace

PatternResult pattern_f(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    for (const FrameLoop& loop : frame_loops) {
        for (float i = loop.first; i <= loop.last; i += 1.0f) {
            event_poll(ds);
            draw_box(ds, {i, i}, {319.0f - i, 199.0f - i}, to_colour(i + loop.colour_offset));
        }
    }
    return PatternResult::completed;
}

}  // namespace zandrel
