// P: the yellow ramp turned purple, in the picture already drawn too.
#pragma once

#include "patterns/framework.h"

namespace zandrel {

// Rewrites entries 189..252 as (n - 189, 1, n - 189); draws nothing, always completes.
PatternResult command_p(ProgramState& ps);

}  // namespace zandrel
