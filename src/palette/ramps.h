// The four colour ramps every pattern paints with.
#pragma once

#include <array>

#include "display/display_state.h"

namespace zandrel {

// Shows the set-up message, loads the red, blue, green and yellow ramps through the DAC
// ports and clears the screen.
void palette_setup(DisplayState& ds);

// The palette palette_setup leaves: the one every pattern is shown in, until P recolours it.
std::array<DacEntry, 256> ramps_palette();

}  // namespace zandrel
