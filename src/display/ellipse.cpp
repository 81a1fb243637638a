#include "display/ellipse.h"

#include <cmath>

#include "display/cost.h"
#include "display/lines.h"
#include "display/raster.h"
#include "display/screen.h"

namespace zandrel {

namespace {

// The mode's own shape: about 0.832, close to the 320x200 screen's pixel aspect.
constexpr int32_t default_squeeze = 213;

struct Shape {
    int32_t squeeze;  // shorter semi-axis over the longer one, in 256ths
    bool vertical;    // which axis is shortened
};

Shape shape_of(std::optional<float> aspect) {
    if (!aspect) return {default_squeeze, true};
    const double a = *aspect;
    // Zero, negative and NaN aspects have no sensible shape; refuse them.
    if (!(a > 0)) throw ServiceError(illegal_function_call);
    if (a <= 1) return {static_cast<int32_t>(raster::round_half_even(256.0 * a)), true};
    return {static_cast<int32_t>(raster::round_half_even(256.0 / a)), false};
}

int32_t squeezed(int32_t squeeze, int32_t v) {
    return (squeeze * v + 128) >> 8;  // v >= 0, so the shift is the floor
}

template <bool clip>
void put(uint8_t* frame, int32_t x, int32_t y, uint8_t entry) {
    if constexpr (clip) {
        if (!raster::on_screen(x, y)) return;
    }
    frame[raster::offset(x, y)] = entry;
}

// The eight mirror images of one walk point. h_far/h_near are the horizontal offsets that
// come from the walk's y and x, v_near/v_far the vertical ones from its x and y.
template <bool clip>
void put_eight(uint8_t* frame, int32_t cx, int32_t cy, int32_t h_far, int32_t h_near,
               int32_t v_near, int32_t v_far, uint8_t entry) {
    put<clip>(frame, cx + h_far, cy - v_near, entry);
    put<clip>(frame, cx - h_near, cy - v_far, entry);
    put<clip>(frame, cx - h_far, cy + v_near, entry);
    put<clip>(frame, cx + h_near, cy + v_far, entry);
    put<clip>(frame, cx + h_near, cy - v_far, entry);
    put<clip>(frame, cx - h_far, cy - v_near, entry);
    put<clip>(frame, cx - h_near, cy + v_far, entry);
    put<clip>(frame, cx + h_far, cy + v_near, entry);
}

// One eighth of a circle by the midpoint rule; the squeezed axis takes sq() of the offsets.
// Returns the number of walk steps.
template <bool clip>
int32_t walk(uint8_t* frame, int32_t cx, int32_t cy, int32_t radius, Shape shape, uint8_t entry) {
    int32_t x = 0;
    int32_t y = radius;
    int32_t d = 1 - radius;
    int32_t steps = 0;
    for (;;) {
        ++steps;
        const int32_t sx = squeezed(shape.squeeze, x);
        const int32_t sy = squeezed(shape.squeeze, y);
        if (shape.vertical)
            put_eight<clip>(frame, cx, cy, y, x, sx, sy, entry);
        else
            put_eight<clip>(frame, cx, cy, sy, sx, x, y, entry);
        if (x >= y) return steps;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

}  // namespace

void draw_ellipse(DisplayState& ds, PixelPos centre, float radius, ColourIndex colour,
                  std::optional<float> aspect) {
    ds.last_point = centre;
    if (colour < -1) throw ServiceError(illegal_function_call);
    const uint8_t entry = colour_entry(ds, colour);
    if (std::isnan(radius) || std::signbit(radius)) throw ServiceError(illegal_function_call);
    const int32_t r = round_coordinate(radius);  // "Overflow" above 32767
    const Shape shape = shape_of(aspect);

    const int32_t cx = centre.x;
    const int32_t cy = centre.y;
    const int32_t reach_x = shape.vertical ? r : squeezed(shape.squeeze, r);
    const int32_t reach_y = shape.vertical ? squeezed(shape.squeeze, r) : r;
    const bool inside = raster::on_screen(cx - reach_x, cy - reach_y) &&
                        raster::on_screen(cx + reach_x, cy + reach_y);
    uint8_t* frame = ds.frame.data();
    const int32_t steps = inside ? walk<false>(frame, cx, cy, r, shape, entry)
                                 : walk<true>(frame, cx, cy, r, shape, entry);
    charge(ds, cost::call_ns + static_cast<uint64_t>(steps) * 8 * cost::point_ns);
}

}  // namespace zandrel
