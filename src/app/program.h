// The program as a whole: start-up and title, palette set-up, auto-cycle, main loop, farewell.
#pragma once

#include "display/display_state.h"

namespace zandrel {

// Runs the program on ds, whose host and arguments are set; returns the exit status when
// the program ends (the farewell, the failure path, or a host that stops it).
int run_program(DisplayState& ds);

}  // namespace zandrel
