// The eight patterns: each a handler of the dispatch table, drawing over whatever the
// previous one left.
#pragma once

#include "patterns/framework.h"

namespace zandrel {

PatternResult pattern_h(ProgramState& ps);  // vertical lines sweeping left to right and back
PatternResult pattern_v(ProgramState& ps);  // horizontal lines sweeping down and back up
PatternResult pattern_b(ProgramState& ps);  // squares growing from the bottom-right corner
PatternResult pattern_s(ProgramState& ps);  // rectangles from the edges inward; never polls
PatternResult pattern_c(ProgramState& ps);  // circles around two centres a pixel apart
PatternResult pattern_e(ProgramState& ps);  // the circles crossed by tall and flat ellipses
PatternResult pattern_f(ProgramState& ps);  // three layers of 100 frames; never polls
PatternResult pattern_a(ProgramState& ps);  // the letter logo, growing and shrinking

}  // namespace zandrel
