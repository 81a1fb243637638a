#include "display/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
template <bool clip>
void walk(uint8_t* frame, int32_t cx, int32_t cy, int32_t radius, Shape shape, uint8_t entry) {
    int32_t x = 0;
    int32_t y = radius;
    int32_t d = 1 - radius;
    for (;;) {
        const int32_t sx = squeezed(shape.squeeze, x);
        const int32_t sy = squeezed(shape.squeeze, y);
        if (shape.vertical)
            put_eight<clip>(frame, cx, cy, y, x, sx, sy, entry);
        else
            put_eight<clip>(frame, cx, cy, sy, sx, x, y, entry);
        if (x >= y) return;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// The walk in closed form. It keeps d = (x + 1)^2 + y^2 - y - r^2, so at step x its y is the
// largest with y(y - 1) < r^2 - x^2, and it stops at the first x with x >= y: the least x with
// 2x^2 + x >= r^2. Only at that last step may y fall by one where the formula says two.
int64_t isqrt(int64_t n) {
    auto s = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (s * s > n)
        --s;
    while ((s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

// The walk's last step, x = y or one past it (0 for radius 0).
int64_t last_step(int64_t r) {
    const int64_t rr = r * r;
    int64_t x = (isqrt(1 + 8 * rr) - 1) / 4;
    while (2 * x * x + x < rr)
        ++x;
    return x;
}

// The largest y with y(y - 1) < n, or -1 when there is none (n < 1).
int64_t largest_y(int64_t n) {
    if (n < 1) return -1;
    int64_t y = (1 + isqrt(4 * n - 3)) / 2;
    while (y * (y - 1) >= n)
        --y;
    while ((y + 1) * y < n)
        ++y;
    return y;
}

// The walk's y at its last step x (r >= 1).
int64_t y_at_last(int64_t r, int64_t x) {
    if (x == 0) return r;
    const int64_t rr = r * r;
    return std::max(largest_y(rr - x * x), largest_y(rr - (x - 1) * (x - 1)) - 1);
}

struct Span {
    int64_t lo;
    int64_t hi;  // inclusive; empty when lo > hi
};

Span meet(Span a, Span b) {
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// The offsets v >= 0 that put c + sign * v in 0..limit.
Span offsets_on_screen(int32_t c, int32_t sign, int32_t limit) {
    if (sign > 0) return {std::max<int64_t>(0, -c), int64_t{limit} - c};
    return {std::max<int64_t>(0, int64_t{c} - limit), c};
}

// The v >= 0 whose squeezed offset lies in s.
Span unsqueezed(Span s, int32_t squeeze) {
    if (s.lo > s.hi) return s;
    constexpr int64_t any = int64_t{1} << 40;
    if (squeeze == 0) return s.lo <= 0 ? Span{0, any} : Span{1, 0};
    // Offsets from the screen's edges to a 16-bit centre: the product fits 32 bits, and a
    // 32-bit division is the cheaper one.
    auto last_at_most = [&](int64_t v) {
        return int64_t{(256 * static_cast<int32_t>(v) + 127) / squeeze};
    };
    return {s.lo <= 0 ? 0 : last_at_most(s.lo - 1) + 1, last_at_most(s.hi)};
}

// Every point of the walk has x^2 + y^2 >= r^2 - r (y is at least the largest with
// y(y - 1) < r^2 - x^2). A point on the screen has its unsqueezed offset within the farthest
// column (or row) of the screen, and its squeezed one within the farthest row (or column), so
// an outline whose walk cannot come that close draws nothing.
bool misses_every_corner(int32_t cx, int32_t cy, int32_t r, Shape shape) {
    const int64_t far_x = std::max(std::abs(cx), std::abs(cx - (screen_width - 1)));
    const int64_t far_y = std::max(std::abs(cy), std::abs(cy - (screen_height - 1)));
    const int64_t along = shape.vertical ? far_x : far_y;
    const int64_t across = shape.vertical ? far_y : far_x;
    if (shape.squeeze == 0) return false;  // every squeezed offset is 0
    const int64_t unsqueezed = (256 * across + 127) / shape.squeeze;
    return along * along + unsqueezed * unsqueezed < int64_t{r} * r - r;
}

// Below this radius the clipped walk is cheaper than finding where each eighth meets the
// screen.
constexpr int32_t small_radius = 16;

// The walk of one radius, for finding where each eighth of the outline meets the screen.
struct Walk {
    int64_t r;
    int64_t last;    // the last step
    int64_t y_last;  // y there
};

// The first step whose y is at most v (last + 1 for none). Before the last step y is exactly
// the formula's, so that is the least x with x^2 >= r^2 - v(v + 1).
int64_t first_step_at_most(const Walk& w, int64_t v) {
    if (v >= w.r) return 0;
    if (v < w.y_last) return w.last + 1;
    return std::min(isqrt(w.r * w.r - v * (v + 1) - 1) + 1, w.last);
}

// The walk's y at step x of w.
int64_t y_at(const Walk& w, int64_t x) {
    return x == w.last ? w.y_last : largest_y(w.r * w.r - x * x);
}

// The steps whose y lies in s.
Span steps_with_y(const Walk& w, Span s) {
    if (s.lo > s.hi) return s;
    return {first_step_at_most(w, s.hi), first_step_at_most(w, s.lo - 1) - 1};
}

// One eighth of the outline over the steps in s, which all land on the screen. `far` is the
// eighth whose unsqueezed offset is the walk's y (the flanks), the other takes the walk's x.
template <bool vertical, bool far>
void walk_steps(uint8_t* frame, int32_t cx, int32_t cy, int32_t sign_x, int32_t sign_y,
                const Walk& w, int32_t squeeze, Span s, uint8_t entry) {
    auto x = static_cast<int32_t>(s.lo);
    auto y = static_cast<int32_t>(y_at(w, s.lo));
    auto d = static_cast<int32_t>((s.lo + 1) * (s.lo + 1) + int64_t{y} * y - y - w.r * w.r);
    const auto end = static_cast<int32_t>(s.hi);
    for (;;) {
        int32_t h;
        int32_t v;
        if constexpr (vertical) {
            h = far ? y : x;
            v = far ? squeezed(squeeze, x) : squeezed(squeeze, y);
        } else {
            h = far ? squeezed(squeeze, y) : squeezed(squeeze, x);
            v = far ? x : y;
        }
        frame[raster::offset(cx + sign_x * h, cy + sign_y * v)] = entry;
        if (x == end) return;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// An outline that crosses the screen's edges: each eighth walks only the steps on which it is
// on the screen. Along an eighth both offsets move one way, so those steps are one stretch.
template <bool vertical>
void walk_visible(uint8_t* frame, int32_t cx, int32_t cy, int32_t r, int32_t squeeze,
                  uint8_t entry) {
    Walk w{r, last_step(r), 0};
    w.y_last = y_at_last(r, w.last);
    const Span steps{0, w.last};
    constexpr int32_t right = screen_width - 1;
    constexpr int32_t bottom = screen_height - 1;
    for (const int32_t sign_x : {1, -1}) {
        const Span h = offsets_on_screen(cx, sign_x, right);
        for (const int32_t sign_y : {1, -1}) {
            const Span v = offsets_on_screen(cy, sign_y, bottom);
            // The flank: h from y, v from x; the cap: h from x, v from y (squeezed as the
            // shape says).
            Span flank;
            Span cap;
            if constexpr (vertical) {
                flank = meet(steps, unsqueezed(v, squeeze));
                if (flank.lo <= flank.hi) flank = meet(flank, steps_with_y(w, h));
                cap = meet(steps, h);
                if (cap.lo <= cap.hi) cap = meet(cap, steps_with_y(w, unsqueezed(v, squeeze)));
            } else {
                flank = meet(steps, v);
                if (flank.lo <= flank.hi)
                    flank = meet(flank, steps_with_y(w, unsqueezed(h, squeeze)));
                cap = meet(steps, unsqueezed(h, squeeze));
                if (cap.lo <= cap.hi) cap = meet(cap, steps_with_y(w, v));
            }
            if (flank.lo <= flank.hi)
                walk_steps<vertical, true>(frame, cx, cy, sign_x, sign_y, w, squeeze, flank, entry);
            if (cap.lo <= cap.hi)
                walk_steps<vertical, false>(frame, cx, cy, sign_x, sign_y, w, squeeze, cap, entry);
        }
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
    uint8_t* frame = ds.frame.data();
    if (raster::on_screen(cx - reach_x, cy - reach_y) &&
        raster::on_screen(cx + reach_x, cy + reach_y)) {
        walk<false>(frame, cx, cy, r, shape, entry);
    } else if (cx + reach_x < 0 || cx - reach_x >= screen_width || cy + reach_y < 0 ||
               cy - reach_y >= screen_height) {
        // Its box misses the screen: nothing to draw.
    } else if (misses_every_corner(cx, cy, r, shape)) {
        // It passes outside all four corners of the screen.
    } else if (r < small_radius) {
        walk<true>(frame, cx, cy, r, shape, entry);
    } else if (shape.vertical) {
        walk_visible<true>(frame, cx, cy, r, shape.squeeze, entry);
    } else {
        walk_visible<false>(frame, cx, cy, r, shape.squeeze, entry);
    }
    // The period PC walked every point, seen or not, and the pace follows what it took.
    const auto steps = static_cast<uint64_t>(last_step(r) + 1);
    charge(ds, cost::call_ns + steps * 8 * cost::point_ns);
}

}  // namespace zandrel
