// draw_ellipse with any centre, radius, colour and aspect.
//
// Refusals must be exactly the documented ones, with nothing drawn and last_point at the
// centre. An accepted outline must be symmetric about the centre in both axes (the eight-point
// rule) wherever the mirrored point is on the screen; every point must lie on the squeezed
// midpoint circle (exact on the long axis, within a pixel of the radius); an outline wholly on
// the screen must reach every column and every row of its box. Every pixel must be the one the
// walk as written down draws when it visits all its points and clips each one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "display/ellipse.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

// The four bytes are taken as a bit pattern rather than scaled, so NaN, the infinities, negative
// zero and subnormals all come up as inputs. memcpy does this without breaking the aliasing rules.
float any_float(FuzzedDataProvider& in) {
    const auto bits = in.ConsumeIntegral<uint32_t>();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// squeeze is a factor in 256ths, 0 to 256. vertical says that y offsets are the ones squeezed,
// leaving x the long axis; otherwise the roles swap.
struct Shape {
    int squeeze;
    bool vertical;
};

Shape shape_of(std::optional<float> aspect) {
    if (!aspect) return {213, true};
    const double a = *aspect;
    if (a <= 1) return {static_cast<int>(std::nearbyint(256.0 * a)), true};
    return {static_cast<int>(std::nearbyint(256.0 / a)), false};
}

// Adding 128 rounds to the nearest whole pixel, halves upward, for offsets that are not negative.
// With squeeze 213, v = 100 gives 21428 / 256 = 83.
int sq(int squeeze, int v) {
    return (squeeze * v + 128) / 256;
}

// Is there a v in 0..r with sq(v) = s and (u, v) within a pixel of the circle of radius r?
bool on_squeezed_circle(int squeeze, int r, int u, int s) {
    // Besides rejecting points beyond the long axis, this keeps the square root below from going
    // negative.
    if (u > r) return false;
    int lo = 0, hi = r;
    if (squeeze > 0) {
        // Inverts sq: lo and hi bound the offsets that it maps to s. With squeeze 128 and s = 3
        // they are 5 and 6, since sq(4) is 2 and sq(7) is 4. Squeeze 0 skips this to avoid
        // dividing by zero; every offset then maps to 0, so only s = 0 can match.
        lo = std::max(0, (256 * s - 128 + squeeze - 1) / squeeze);
        hi = std::min(r, (256 * s + 128 + squeeze - 1) / squeeze - 1);
    } else if (s != 0) {
        return false;
    }
    // Empty when s lies beyond sq(r), because hi is capped at r.
    if (lo > hi) return false;
    const double ideal = std::sqrt(static_cast<double>(r) * r - static_cast<double>(u) * u);
    // Several offsets can share one s, so the candidate nearest the true circle is the one judged.
    const int v = std::clamp(static_cast<int>(std::lround(ideal)), lo, hi);
    return std::abs(std::hypot(u, v) - r) <= 1.0;
}

// The walk as written down, all eight points of every step tested against the screen.
void full_walk(std::vector<uint8_t>& frame, int cx, int cy, int r, Shape shape, uint8_t entry) {
    auto put = [&](int dx, int dy) {
        const int x = cx + dx, y = cy + dy;
        if (x >= 0 && x < screen_width && y >= 0 && y < screen_height)
            frame[static_cast<size_t>(y * screen_width + x)] = entry;
    };
    // Covers one octant, from the top of the circle to the diagonal. The sign of d decides whether
    // y steps inward. For r = 3 the points are (0, 3), (1, 3) and (2, 2), with d going -2, 1, 2.
    int x = 0, y = r, d = 1 - r;
    for (;;) {
        const int sx = sq(shape.squeeze, x), sy = sq(shape.squeeze, y);
        for (const int a : {1, -1}) {
            for (const int b : {1, -1}) {
                if (shape.vertical) {
                    put(a * y, b * sx);
                    put(a * x, b * sy);
                } else {
                    put(a * sy, b * x);
                    put(a * sx, b * y);
                }
            }
        }
        // Tested after plotting, so the point on or just past the diagonal is drawn too, and
        // radius 0 still marks the centre.
        if (x >= y) return;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            // Uses x and y from before the step, so d must be updated ahead of both.
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// The order of the tests matters when several arguments are bad: radius 40000 with aspect -1 must
// report overflow, not an illegal call.
const char* expected_refusal(float radius, ColourIndex colour, std::optional<float> aspect) {
    if (colour < -1) return illegal_function_call;
    // signbit also refuses negative zero, which a plain comparison with 0 would let through.
    if (std::isnan(radius) || std::signbit(radius)) return illegal_function_call;
    // Rounds before comparing, so 32767.4 passes while 32767.5 goes to 32768 and is refused.
    if (std::nearbyint(static_cast<double>(radius)) > 32767.0) return overflow;
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    if (aspect && !(*aspect > 0)) return illegal_function_call;
    return nullptr;
}

void check_ellipse(PixelPos centre, float radius, ColourIndex colour, std::optional<float> aspect) {
    auto ds = graphics_state();
    const uint8_t entry = colour_entry(*ds, colour);
    // XOR with a nonzero constant can never give entry back, so a written pixel always differs
    // from the background.
    const auto background = static_cast<uint8_t>(entry ^ 0x3C);
    ds->frame.fill(background);
    const DisplayState before = *ds;
    const char* refusal = expected_refusal(radius, colour, aspect);
    try {
        draw_ellipse(*ds, centre, radius, colour, aspect);
    } catch (const ServiceError& e) {
        if (refusal == nullptr || std::string_view(e.what()) != refusal)
            property_failed("radius %g colour %d aspect %g refused with '%s', expected '%s'",
                            radius, colour, aspect.value_or(-99), e.what(),
                            refusal ? refusal : "none");
        if (ds->frame != before.frame) property_failed("a refused ellipse drew");
        if (ds->last_point != centre) property_failed("a refused ellipse left last_point");
        check_untouched(before, *ds, {.last_point = true});
        return;
    }
    if (refusal != nullptr)
        property_failed("radius %g colour %d aspect %g drawn, expected '%s'", radius, colour,
                        aspect.value_or(-99), refusal);
    if (ds->last_point != centre) property_failed("last_point is not the centre");
    check_untouched(before, *ds, {.last_point = true});

    // The cast and shape_of rely on refusal being null: the radius then rounds to 0..32767 and a
    // given aspect is above zero.
    const int r = static_cast<int>(std::nearbyint(static_cast<double>(radius)));
    const Shape shape = shape_of(aspect);
    const int cx = centre.x, cy = centre.y;
    std::vector<uint8_t> want(before.frame.begin(), before.frame.end());
    full_walk(want, cx, cy, r, shape, entry);
    if (std::memcmp(want.data(), ds->frame.data(), want.size()) != 0) {
        size_t k = 0;
        // Needs no bound, since memcmp has just found a difference.
        while (want[k] == ds->frame[k])
            ++k;
        property_failed("centre (%d, %d) radius %d squeeze %d: (%zu, %zu) is %d, the walk says %d",
                        cx, cy, r, shape.squeeze, k % screen_width, k / screen_width, ds->frame[k],
                        want[k]);
    }
    auto written = [&](int x, int y) { return at(*ds, x, y) == entry; };
    auto visible = [](int x, int y) {
        return x >= 0 && x < screen_width && y >= 0 && y < screen_height;
    };
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t v = at(*ds, x, y);
            if (v == background) continue;
            if (v != entry) property_failed("pixel (%d, %d) became %d", x, y, v);
            // Reflection about the centre: with cx = 100, x = 90 pairs with 110.
            const int mx = 2 * cx - x, my = 2 * cy - y;
            if ((visible(mx, y) && !written(mx, y)) || (visible(x, my) && !written(x, my)))
                property_failed("centre (%d, %d) radius %d: (%d, %d) has no mirror image", cx, cy,
                                r, x, y);
            // du is the distance along the long axis, ds_ along the squeezed one. This test uses
            // circle geometry alone, independent of the walk.
            const int du = std::abs(shape.vertical ? x - cx : y - cy);
            const int ds_ = std::abs(shape.vertical ? y - cy : x - cx);
            if (!on_squeezed_circle(shape.squeeze, r, du, ds_))
                property_failed("centre (%d, %d) radius %d squeeze %d: (%d, %d) is off the outline",
                                cx, cy, r, shape.squeeze, x, y);
        }
    }

    // Half-extents of the box; radius 100 with the default shape reaches 100 across and 83 down.
    const int reach_x = shape.vertical ? r : sq(shape.squeeze, r);
    const int reach_y = shape.vertical ? sq(shape.squeeze, r) : r;
    // Two opposite corners on the screen put the whole box there. A clipped outline may rightly
    // leave columns or rows empty.
    if (!visible(cx - reach_x, cy - reach_y) || !visible(cx + reach_x, cy + reach_y)) return;
    for (int x = cx - reach_x; x <= cx + reach_x; ++x) {
        bool any = false;
        for (int y = cy - reach_y; y <= cy + reach_y && !any; ++y)
            any = written(x, y);
        if (!any) property_failed("radius %d: column %d of the outline is empty", r, x);
    }
    for (int y = cy - reach_y; y <= cy + reach_y; ++y) {
        bool any = false;
        for (int x = cx - reach_x; x <= cx + reach_x && !any; ++x)
            any = written(x, y);
        if (!any) property_failed("radius %d: row %d of the outline is empty", r, y);
    }
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    FuzzedDataProvider in(data, size);
    const bool near = in.ConsumeBool();
    // Braced initialisers are evaluated left to right, so x is always consumed before y and an
    // input replays the same way.
    const PixelPos centre =
        near ? PixelPos{in.ConsumeIntegralInRange<int16_t>(-300, 620),
                        in.ConsumeIntegralInRange<int16_t>(-300, 500)}
             : PixelPos{in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>()};
    float radius = 0;
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            radius = static_cast<float>(in.ConsumeIntegralInRange(0, 300));
            break;
        case 1:
            // Runs past 32767 so that both sides of the overflow limit are tried.
            radius = in.ConsumeFloatingPointInRange(0.0f, 40000.0f);
            break;
        default:
            radius = fuzz::any_float(in);
    }
    const auto colour = in.ConsumeIntegral<int16_t>();
    std::optional<float> aspect;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            break;
        case 1: {
            constexpr float program_aspects[] = {2.0f, 0.2f, 1.0f};
            aspect = program_aspects[in.ConsumeIntegralInRange(0, 2)];
            break;
        }
        case 2:
            // Both ends round to squeeze 0, so flattened outlines on either axis are within reach.
            aspect = in.ConsumeFloatingPointInRange(0.001f, 1000.0f);
            break;
        default:
            aspect = fuzz::any_float(in);
    }
    fuzz::check_ellipse(centre, radius, colour, aspect);
    return 0;
}
