// draw_box with any corners: whole numbers over the signed 16-bit range, or any float at all.
//
// Axis-parallel edges clip exactly, so the frame must show exactly the outline of the
// rectangle the rounded corners span, cut to the screen, and last_point must be the second
// corner. A corner that rounds outside the 16-bit range (or is NaN) is refused with
// "Overflow" before anything is drawn or moved.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "display/lines.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

float corner(FuzzedDataProvider& in, int range, bool vertical) {
    switch (range) {
        case 0:
            return in.ConsumeIntegral<int16_t>();
        case 1:
            return vertical ? in.ConsumeIntegralInRange(-300, 500)
                            : in.ConsumeIntegralInRange(-400, 720);
        default: {
            const auto bits = in.ConsumeIntegral<uint32_t>();
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
    }
}

// Nearest, ties to even, by the floating-point unit's own rounding; false outside int16.
bool rounded(float v, int& out) {
    const double r = std::nearbyint(static_cast<double>(v));
    if (!(r >= -32768.0 && r <= 32767.0)) return false;
    out = static_cast<int>(r);
    return true;
}

void check_box(Point p1, Point p2, ColourIndex colour) {
    auto ds = graphics_state();
    const uint8_t entry = colour_entry(*ds, colour);
    const auto background = static_cast<uint8_t>(entry ^ 0x5A);
    ds->frame.fill(background);
    ds->last_point = {-7, 1234};
    const DisplayState before = *ds;

    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool fits =
        rounded(p1.x, x1) && rounded(p1.y, y1) && rounded(p2.x, x2) && rounded(p2.y, y2);
    try {
        draw_box(*ds, p1, p2, colour);
    } catch (const ServiceError& e) {
        if (fits || std::string_view(e.what()) != overflow)
            property_failed("draw_box refused (%g, %g)-(%g, %g) with '%s'", p1.x, p1.y, p2.x, p2.y,
                            e.what());
        check_untouched(before, *ds, {});
        if (ds->frame != before.frame) property_failed("a refused box drew");
        return;
    }
    if (!fits)
        property_failed("draw_box took (%g, %g)-(%g, %g), which do not fit 16 bits", p1.x, p1.y,
                        p2.x, p2.y);
    check_untouched(before, *ds, {.last_point = true});
    if (ds->last_point != PixelPos{static_cast<int16_t>(x2), static_cast<int16_t>(y2)})
        property_failed("last_point is not the second corner");

    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const bool edge = (x >= left && x <= right && (y == top || y == bottom)) ||
                              (y >= top && y <= bottom && (x == left || x == right));
            if (at(*ds, x, y) != (edge ? entry : background))
                property_failed("box (%d, %d)-(%d, %d): pixel (%d, %d) is %d", x1, y1, x2, y2, x, y,
                                at(*ds, x, y));
        }
    }
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    FuzzedDataProvider in(data, size);
    const int range = in.ConsumeIntegralInRange(0, 2);
    const float x1 = fuzz::corner(in, range, false);
    const float y1 = fuzz::corner(in, range, true);
    const float x2 = fuzz::corner(in, range, false);
    const float y2 = fuzz::corner(in, range, true);
    const auto colour = in.ConsumeIntegral<int16_t>();
    fuzz::check_box({x1, y1}, {x2, y2}, colour);
    return 0;
}
