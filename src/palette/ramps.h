// The four colour ramps every pattern paints with.
#pragma once

#include "display/display_state.h"

namespace zandrel {

// Shows the set-up message, loads the red, blue, green and yellow ramps through the DAC
// ports and clears the screen.
void palette_setup(DisplayState& ds);

}  // namespace zandrel
