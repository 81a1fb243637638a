// Segments, lines and boxes: clipped to the screen, rasterised by an integer error-term walk.
#pragma once

#include "display/display_state.h"

namespace zandrel {

// A float coordinate as a pixel coordinate: nearest, ties to even; "Overflow" outside int16.
int16_t round_coordinate(float v);

void draw_segment(DisplayState& ds, PixelPos a, PixelPos b, ColourIndex colour);
void draw_line(DisplayState& ds, Point p1, Point p2, ColourIndex colour);
void draw_box(DisplayState& ds, Point p1, Point p2, ColourIndex colour);

}  // namespace zandrel
