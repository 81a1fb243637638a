// The auto-cycle: a command-line number of seconds makes the program pick a random other
// pattern that often.
#pragma once

#include "patterns/framework.h"

namespace zandrel {

// Seeds the random numbers from the clock and, for a usable number in the command tail,
// arms the periodic event with choose_random_pattern on ps.
void arm_auto_cycle(ProgramState& ps);

// The periodic handler; context is the ProgramState. Sets choice to the letter of one of the
// patterns, never the one selected now.
void choose_random_pattern(void* context);

}  // namespace zandrel
