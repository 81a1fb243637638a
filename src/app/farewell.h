// The farewell screen and the end of the run.
#pragma once

#include "app/main_loop.h"

namespace zandrel {

// Shows the farewell, waits for a key, returns to the text mode and ends the program; it
// never returns (the result type only fits it into the dispatch table).
PatternResult command_q(ProgramState& ps);

}  // namespace zandrel
