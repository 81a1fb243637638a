// Segments, lines and boxes: clipped to the screen, rasterised by an integer error-term walk.
#pragma once

#include "display/display_state.h"

namespace zandrel {

// A float coordinate as a pixel coordinate: nearest, ties to even; "Overflow" for NaN and
// for values that round outside -32768..32767.
int16_t round_coordinate(float v);

// Both ends included; whatever lies off the screen is cut away (exactly, for any int16 ends).
void draw_segment(DisplayState& ds, PixelPos a, PixelPos b, ColourIndex colour);
// last_point becomes the rounded p2, also when nothing is visible.
void draw_line(DisplayState& ds, Point p1, Point p2, ColourIndex colour);
// The outline of the rectangle the corners span, in any order; last_point becomes p2.
void draw_box(DisplayState& ds, Point p1, Point p2, ColourIndex colour);

}  // namespace zandrel
