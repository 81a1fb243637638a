#include "display/lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "display/cost.h"
#include "display/raster.h"
#include "display/screen.h"

namespace zandrel {

namespace {

using raster::x_last;
using raster::y_last;

enum : int { left_of = 1, right_of = 2, above = 4, below = 8 };

struct End {
    int32_t x;
    int32_t y;
};

int outcode(End p) {
    return (p.x < 0 ? left_of : 0) | (p.x > x_last ? right_of : 0) | (p.y < 0 ? above : 0) |
           (p.y > y_last ? below : 0);
}

// The exact quotient to the nearest whole number, halves away from zero. Products of two
// 16-bit differences fit easily in 64 bits, so every int16 segment clips exactly.
int64_t quotient_rounded(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const int64_t q = (2 * std::llabs(num) + den) / (2 * den);
    return num < 0 ? -q : q;
}

// Cuts the segment to the screen; false when nothing of it is left. Each turn moves the off
// end onto the edge of its first outcode bit. A moved end stays inside the box spanned by its
// old position and the other end, so it can only gain a bit the other end has too, which the
// next trivial reject catches: at most two moves per end.
bool clip(End& a, End& b) {
    int ca = outcode(a);
    int cb = outcode(b);
    while ((ca | cb) != 0) {
        if ((ca & cb) != 0) return false;
        if (ca == 0) {
            std::swap(a, b);
            std::swap(ca, cb);
        }
        if ((ca & (left_of | right_of)) != 0) {
            // b lies on the other side of this edge (else rejected above), so b.x != a.x.
            const int32_t e = (ca & left_of) != 0 ? 0 : x_last;
            a.y += static_cast<int32_t>(
                quotient_rounded(int64_t{b.y - a.y} * (e - a.x), int64_t{b.x - a.x}));
            a.x = e;
        } else {
            const int32_t e = (ca & above) != 0 ? 0 : y_last;
            a.x += static_cast<int32_t>(
                quotient_rounded(int64_t{b.x - a.x} * (e - a.y), int64_t{b.y - a.y}));
            a.y = e;
        }
        ca = outcode(a);
    }
    return true;
}

// Both ends on the screen, not on one row. Returns the number of pixels written.
int32_t rasterise(uint8_t* frame, End a, End b, uint8_t entry) {
    if (a.x > b.x) std::swap(a, b);  // walk from the left end
    const int32_t dx = b.x - a.x;
    const int32_t n = std::abs(b.y - a.y);
    const int32_t row_step = b.y > a.y ? screen_width : -screen_width;
    int32_t at = raster::offset(a.x, a.y);

    if (dx == 0) {
        for (int32_t k = 0; k <= n; ++k, at += row_step)
            frame[at] = entry;
        return n + 1;
    }
    if (n < dx) {
        // Starting at 4n - dx rather than 2n - dx puts the step a quarter column later than
        // the midpoint rule: row k is floor((4nk + 3dx) / 4dx).
        int32_t error = 4 * n - dx;
        const int32_t on_step = 4 * (n - dx);
        const int32_t off_step = 4 * n;
        for (int32_t k = 0; k <= dx; ++k, ++at) {
            frame[at] = entry;
            if (error >= 0) {
                at += row_step;
                error += on_step;
            } else {
                error += off_step;
            }
        }
        return dx + 1;
    }
    int32_t error = 4 * dx - n;
    const int32_t on_step = 4 * (dx - n);
    const int32_t off_step = 4 * dx;
    for (int32_t k = 0; k <= n; ++k, at += row_step) {
        frame[at] = entry;
        if (error >= 0) {
            ++at;
            error += on_step;
        } else {
            error += off_step;
        }
    }
    return n + 1;
}

// Clips and walks a segment that is not a row; out of line, the callers keep the cheap cases.
int32_t slanted_pixels(uint8_t* frame, PixelPos from, PixelPos to, uint8_t entry) {
    End a{from.x, from.y};
    End b{to.x, to.y};
    if ((outcode(a) | outcode(b)) != 0 && !clip(a, b)) return 0;
    if (a.y == b.y) {  // a slanted segment can be cut down to a run on one row
        const int32_t x0 = std::min(a.x, b.x);
        const int32_t x1 = std::max(a.x, b.x);
        raster::fill_run(frame + raster::offset(x0, a.y), static_cast<std::size_t>(x1 - x0 + 1),
                         entry);
        return x1 - x0 + 1;
    }
    return rasterise(frame, a, b, entry);
}

// The trivial reject: both ends beyond the same edge (their outcodes share a bit).
bool beyond_one_edge(PixelPos a, PixelPos b) {
    return ((a.x < 0) & (b.x < 0)) | ((a.x > x_last) & (b.x > x_last)) | ((a.y < 0) & (b.y < 0)) |
           ((a.y > y_last) & (b.y > y_last));
}

// A row, cut exactly by clamping: where its run of bytes starts and how long it is.
struct Run {
    int32_t at;
    int32_t length;
};

Run row_run(PixelPos a, PixelPos b) {
    const int32_t x0 = std::max(std::min<int32_t>(a.x, b.x), 0);
    const int32_t x1 = std::min(std::max<int32_t>(a.x, b.x), x_last);
    return {raster::offset(x0, a.y), x1 - x0 + 1};
}

int32_t segment_pixels(uint8_t* frame, PixelPos a, PixelPos b, uint8_t entry) {
    if (beyond_one_edge(a, b)) return 0;
    if (a.y == b.y) {
        const Run run = row_run(a, b);
        raster::fill_run(frame + run.at, static_cast<std::size_t>(run.length), entry);
        return run.length;
    }
    return slanted_pixels(frame, a, b, entry);
}

void charge_pixels(DisplayState& ds, int32_t pixels) {
    charge(ds, cost::call_ns + static_cast<uint64_t>(pixels) * cost::pixel_ns);
}

// The rest of a row whose charge made the host due: attended before the write, as always.
[[gnu::noinline, gnu::cold]] void row_after_attending(DisplayState& ds, uint8_t* at,
                                                      std::size_t length, uint8_t entry) {
    attend_host(ds);
    raster::fill_run(at, length, entry);
}

[[gnu::noinline]] void draw_slanted(DisplayState& ds, PixelPos a, PixelPos b, uint8_t entry) {
    charge_pixels(ds, slanted_pixels(ds.frame.data(), a, b, entry));
}

// The program only ever passes whole numbers: those in range convert exactly, with no rounding
// to do. The range test comes first, as converting NaN or a float beyond int32 is undefined;
// -32768 is left to the long way, which gets it right too.
bool whole_coordinate(float v, int16_t& out) {
    if (!(std::fabs(v) <= 32767.0f)) return false;
    const auto whole = static_cast<int32_t>(v);
    out = static_cast<int16_t>(whole);
    return static_cast<float>(whole) == v;
}

[[gnu::noinline]] int16_t round_fraction(float v) {
    const double r = raster::round_half_even(v);
    if (std::isnan(r) || r < -32768.0 || r > 32767.0) throw ServiceError(overflow);
    return static_cast<int16_t>(r);
}

// The segment, inlined into both entries so that draw_line does not pack its ends again.
[[gnu::always_inline]] inline void segment(DisplayState& ds, PixelPos a, PixelPos b,
                                           ColourIndex colour) {
    // A row first: cut by clamping, and nothing left of it when the clamped ends cross.
    if (a.y == b.y) {
        if (static_cast<uint32_t>(a.y) > static_cast<uint32_t>(y_last))
            return charge(ds, cost::call_ns);
        const int32_t x0 = std::max(std::min<int32_t>(a.x, b.x), 0);
        const int32_t x1 = std::min(std::max<int32_t>(a.x, b.x), x_last);
        if (x0 > x1) return charge(ds, cost::call_ns);
        const auto length = static_cast<std::size_t>(x1 - x0 + 1);
        uint8_t* const at = ds.frame.data() + raster::offset(x0, a.y);
        const uint8_t entry = colour_entry(ds, colour);
        // Charged before the write; with nothing due the row ends in a jump to memset.
        ds.work_ns += cost::call_ns + length * cost::pixel_ns;
        if (ds.work_ns >= ds.work_due_ns) return row_after_attending(ds, at, length, entry);
        return raster::fill_run(at, length, entry);
    }
    if (beyond_one_edge(a, b)) return charge(ds, cost::call_ns);
    draw_slanted(ds, a, b, colour_entry(ds, colour));
}

[[gnu::noinline]] void draw_rounded_line(DisplayState& ds, Point p1, Point p2, ColourIndex colour) {
    const PixelPos a{round_coordinate(p1.x), round_coordinate(p1.y)};
    const PixelPos b{round_coordinate(p2.x), round_coordinate(p2.y)};
    ds.last_point = b;
    segment(ds, a, b, colour);
}

}  // namespace

int16_t round_coordinate(float v) {
    int16_t whole;
    return whole_coordinate(v, whole) ? whole : round_fraction(v);
}

void draw_segment(DisplayState& ds, PixelPos a, PixelPos b, ColourIndex colour) {
    segment(ds, a, b, colour);
}

void draw_line(DisplayState& ds, Point p1, Point p2, ColourIndex colour) {
    // Whole ends in range go straight to the segment; anything else is rounded the long way,
    // so that this path keeps nothing across a call.
    PixelPos a;
    PixelPos b;
    if (!(whole_coordinate(p1.x, a.x) && whole_coordinate(p1.y, a.y) &&
          whole_coordinate(p2.x, b.x) && whole_coordinate(p2.y, b.y)))
        return draw_rounded_line(ds, p1, p2, colour);
    ds.last_point = b;
    segment(ds, a, b, colour);
}

void draw_box(DisplayState& ds, Point p1, Point p2, ColourIndex colour) {
    const int16_t x1 = round_coordinate(p1.x);
    const int16_t y1 = round_coordinate(p1.y);
    const int16_t x2 = round_coordinate(p2.x);
    const int16_t y2 = round_coordinate(p2.y);
    ds.last_point = PixelPos{x2, y2};
    const uint8_t entry = colour_entry(ds, colour);
    int32_t pixels = segment_pixels(ds.frame.data(), {x1, y2}, {x2, y2}, entry);
    pixels += segment_pixels(ds.frame.data(), {x1, y1}, {x2, y1}, entry);
    pixels += segment_pixels(ds.frame.data(), {x2, y1}, {x2, y2}, entry);
    pixels += segment_pixels(ds.frame.data(), {x1, y1}, {x1, y2}, entry);
    charge_pixels(ds, pixels);  // one call for the whole outline
}

}  // namespace zandrel
