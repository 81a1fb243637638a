// Circles and ellipses with axes along the rows and columns.
#pragma once

#include <optional>

#include "display/display_state.h"

namespace zandrel {

// The outline around centre with the longer semi-axis radius (rounded, ties to even), clipped
// to the screen; last_point becomes the centre first, even when the call is then refused.
// Without an aspect the mode's default shape (squeeze 213, vertical axis squeezed); an aspect
// a <= 1 squeezes the vertical axis by a, a > 1 the horizontal one by 1/a.
// "Illegal function call": colour below -1, a negative or NaN radius, an aspect that is 0,
// negative or NaN. "Overflow": a radius that rounds above 32767.
void draw_ellipse(DisplayState& ds, PixelPos centre, float radius, ColourIndex colour,
                  std::optional<float> aspect = std::nullopt);

}  // namespace zandrel
