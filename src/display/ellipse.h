// Circles and ellipses with axes along the rows and columns.
#pragma once

#include <optional>

#include "display/display_state.h"

namespace zandrel {

// Without an aspect the mode's default shape (squeeze 213, vertical axis squeezed).
void draw_ellipse(DisplayState& ds, PixelPos centre, float radius, ColourIndex colour,
                  std::optional<float> aspect = std::nullopt);

}  // namespace zandrel
