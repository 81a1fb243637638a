// draw_segment and draw_line over the whole signed 16-bit range.
//
// A segment wholly on the screen must cover exactly the pixels of the closed-form rule. A cut
// one must still be a closed-form segment between its own two ends, keep its ends that were
// on the screen, start its cut ends on the screen's border, stay within its bounding box and
// near the true line, and show something wherever the true line runs well inside the screen.
// Nothing but the frame may change, and only to the colour drawn.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/lines.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

struct Pix {
    int x;
    int y;
    friend bool operator==(const Pix&, const Pix&) = default;
};

bool on_screen(Pix p) {
    return p.x >= 0 && p.x < screen_width && p.y >= 0 && p.y < screen_height;
}

// The pixels of a segment between two on-screen ends: L the end with the smaller x, dx, n =
// |dy|, s the sign; a shallow one steps along x, a steep one along y, a level one is the run.
std::vector<Pix> closed_form(Pix a, Pix b) {
    std::vector<Pix> out;
    if (a.y == b.y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
            out.push_back({x, a.y});
        return out;
    }
    const Pix l = a.x <= b.x ? a : b;
    const Pix r = a.x <= b.x ? b : a;
    const int dx = r.x - l.x;
    const int n = std::abs(r.y - l.y);
    const int s = r.y > l.y ? 1 : -1;
    if (n < dx) {
        for (int k = 0; k <= dx; ++k)
            out.push_back({l.x + k, l.y + s * ((4 * n * k + 3 * dx) / (4 * dx))});
    } else {
        for (int k = 0; k <= n; ++k)
            out.push_back({l.x + (4 * dx * k + 3 * n) / (4 * n), l.y + s * k});
    }
    return out;
}

std::vector<uint8_t> mask_of(const std::vector<Pix>& pixels) {
    std::vector<uint8_t> mask(frame_bytes, 0);
    for (const Pix& p : pixels)
        mask[static_cast<size_t>(p.y) * screen_width + static_cast<size_t>(p.x)] = 1;
    return mask;
}

// The ends of a written set: the run's ends, the single pixels of the outer columns of a
// shallow segment, or of the outer rows of a steep one.
bool find_ends(const std::vector<Pix>& w, Pix& e1, Pix& e2) {
    int x0 = screen_width, x1 = -1, y0 = screen_height, y1 = -1;
    for (const Pix& p : w) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (y0 == y1) {
        e1 = {x0, y0};
        e2 = {x1, y0};
        return true;
    }
    const bool shallow = y1 - y0 < x1 - x0;
    int found1 = 0, found2 = 0;
    for (const Pix& p : w) {
        if (shallow ? p.x == x0 : p.y == y0) e1 = p, ++found1;
        if (shallow ? p.x == x1 : p.y == y1) e2 = p, ++found2;
    }
    return found1 == 1 && found2 == 1;
}

// Does the true segment a-b pass through the screen shrunk by margin on every side?
bool passes_inside(Pix a, Pix b, double margin) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](double p, double q) {  // p t <= q
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, a.x - margin) && clip(dx, (screen_width - 1 - margin) - a.x) &&
           clip(-dy, a.y - margin) && clip(dy, (screen_height - 1 - margin) - a.y) && t0 <= t1;
}

// Each end is moved at most twice, the second end along the line to the already moved first
// one, and every move rounds by up to half a pixel: up to two pixels off the true line at the
// cut ends, and the raster adds less than three quarters.
constexpr double line_tolerance = 2.75 + 1e-9;

double off_line(Pix a, Pix b, Pix p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) return std::hypot(p.x - a.x, p.y - a.y);
    if (std::abs(dx) >= std::abs(dy)) return std::abs(p.y - (a.y + (p.x - a.x) * dy / dx));
    return std::abs(p.x - (a.x + (p.y - a.y) * dx / dy));
}

int16_t coordinate(FuzzedDataProvider& in, int range, bool vertical) {
    switch (range) {
        case 0:
            return in.ConsumeIntegral<int16_t>();
        case 1:
            return vertical ? in.ConsumeIntegralInRange<int16_t>(-600, 800)
                            : in.ConsumeIntegralInRange<int16_t>(-700, 1000);
        default:
            return vertical ? in.ConsumeIntegralInRange<int16_t>(0, screen_height - 1)
                            : in.ConsumeIntegralInRange<int16_t>(0, screen_width - 1);
    }
}

void check_segment(PixelPos pa, PixelPos pb, ColourIndex colour) {
    auto ds = graphics_state();
    const uint8_t entry = colour_entry(*ds, colour);
    const auto background = static_cast<uint8_t>(entry ^ 0xA5);
    ds->frame.fill(background);
    const DisplayState before = *ds;
    draw_segment(*ds, pa, pb, colour);
    check_untouched(before, *ds, {});

    std::vector<Pix> written;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t v = at(*ds, x, y);
            if (v == entry)
                written.push_back({x, y});
            else if (v != background)
                property_failed("pixel (%d, %d) became %d, neither the colour nor the ground", x, y,
                                v);
        }
    }

    const Pix a{pa.x, pa.y}, b{pb.x, pb.y};
    if (on_screen(a) && on_screen(b)) {
        if (mask_of(written) != mask_of(closed_form(a, b)))
            property_failed("segment (%d, %d)-(%d, %d) is not the closed-form one", a.x, a.y, b.x,
                            b.y);
    } else if (written.empty()) {
        if (on_screen(a) || on_screen(b))
            property_failed("segment (%d, %d)-(%d, %d) has an end on the screen but wrote nothing",
                            a.x, a.y, b.x, b.y);
        if (passes_inside(a, b, 2.0))
            property_failed("segment (%d, %d)-(%d, %d) crosses the screen but wrote nothing", a.x,
                            a.y, b.x, b.y);
    } else {
        Pix e1, e2;
        if (!find_ends(written, e1, e2) || mask_of(written) != mask_of(closed_form(e1, e2)))
            property_failed("cut segment (%d, %d)-(%d, %d) is no closed-form segment", a.x, a.y,
                            b.x, b.y);
        for (const Pix& end : {a, b}) {
            if (on_screen(end) && end != e1 && end != e2)
                property_failed("segment (%d, %d)-(%d, %d) lost its end (%d, %d)", a.x, a.y, b.x,
                                b.y, end.x, end.y);
        }
        for (const Pix& end : {e1, e2}) {
            const bool original = (on_screen(a) && end == a) || (on_screen(b) && end == b);
            const bool border =
                end.x == 0 || end.x == screen_width - 1 || end.y == 0 || end.y == screen_height - 1;
            if (!original && !border)
                property_failed("segment (%d, %d)-(%d, %d) was cut at (%d, %d), off the border",
                                a.x, a.y, b.x, b.y, end.x, end.y);
        }
        for (const Pix& p : written) {
            if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x) || p.y < std::min(a.y, b.y) ||
                p.y > std::max(a.y, b.y))
                property_failed("segment (%d, %d)-(%d, %d) wrote (%d, %d) outside its box", a.x,
                                a.y, b.x, b.y, p.x, p.y);
            if (off_line(a, b, p) > line_tolerance)
                property_failed("segment (%d, %d)-(%d, %d) wrote (%d, %d), %.2f off the line", a.x,
                                a.y, b.x, b.y, p.x, p.y, off_line(a, b, p));
        }
    }

    // draw_line is the same segment, and leaves last_point at its second end.
    auto line = graphics_state();
    line->frame.fill(background);
    draw_line(*line, {static_cast<float>(a.x), static_cast<float>(a.y)},
              {static_cast<float>(b.x), static_cast<float>(b.y)}, colour);
    if (line->frame != ds->frame) property_failed("draw_line differs from draw_segment");
    if (line->last_point != pb) property_failed("draw_line left last_point off its end");
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    FuzzedDataProvider in(data, size);
    const int range = in.ConsumeIntegralInRange(0, 2);
    const int16_t ax = fuzz::coordinate(in, range, false);
    const int16_t ay = fuzz::coordinate(in, range, true);
    const int16_t bx = fuzz::coordinate(in, range, false);
    const int16_t by = fuzz::coordinate(in, range, true);
    const auto colour = in.ConsumeIntegral<int16_t>();
    fuzz::check_segment({ax, ay}, {bx, by}, colour);
    return 0;
}
