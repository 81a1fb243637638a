// Turtle command strings and the flood fill.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

void run_turtle(DisplayState& ds, std::string_view commands);
void flood_fill(DisplayState& ds, PixelPos start, uint8_t paint, uint8_t border);

}  // namespace zandrel
