/*
 * Checks draw_ellipse in two ways: against pixels, extents and errors worked out by hand, and
 * against full_walk, a plain reference that visits every point. Each test gets its own
 * DisplayState from the fixture and clears the frame between calls, since an outline is drawn over
 * what is already there. same_as_full_walk compares both the frame and the work charged, so a
 * shortcut in the drawing may change neither.
 */
#include "display/ellipse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/cost.h"
#include "display/frame_check.h"
#include "display/screen.h"

namespace zandrel {
namespace {

// Starts inside out, with each minimum past the screen and each maximum at -1, so the first lit
// pixel sets all four. With count 0 the bounds mean nothing.
struct Extent {
    int x1 = screen_width, x2 = -1, y1 = screen_height, y2 = -1;
    int count = 0;
};

// Entry 0 counts as unlit: the frame must have been cleared to 0 and the outline drawn in another
// colour. Index 32160 is row 100, column 160.
Extent extent_of(const Frame& f) {
    Extent e;
    for (int i = 0; i < frame_bytes; ++i) {
        if (f[i] == 0) continue;
        const int x = i % screen_width, y = i / screen_width;
        e.x1 = std::min(e.x1, x);
        e.x2 = std::max(e.x2, x);
        e.y1 = std::min(e.y1, y);
        e.y2 = std::max(e.y2, y);
        ++e.count;
    }
    return e;
}

std::string shape_name(std::optional<float> aspect) {
    return aspect ? "aspect " + std::to_string(*aspect) : "default";
}

// The reference ds is bound to *owned, so owned has to stay declared before it: members are
// initialised in the order of their declaration.
class Ellipse : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(set_graphics_mode(ds)); }
    std::unique_ptr<DisplayState> owned = std::make_unique<DisplayState>();
    DisplayState& ds = *owned;
};

TEST_F(Ellipse, SmallRadiiWriteTheListedPixels) {
    struct Case {
        float radius;
        std::optional<float> aspect;
        std::vector<Pixel> want;
    };
    // Radius 2 at the default squeeze of 213/256: offset 2 becomes (426 + 128) / 256 = 2 and
    // offset 1 becomes 341 / 256 = 1, so nothing is flattened yet. The first step gives the four
    // tips and the next the eight points between them.
    const std::vector<Pixel> twelve = {
        {158, 99}, {158, 100}, {158, 101}, {162, 99},  {162, 100}, {162, 101},
        {159, 98}, {160, 98},  {161, 98},  {159, 102}, {160, 102}, {161, 102},
    };
    // At radius 1 the centre stays unlit unless the squeeze takes 1 to 0. Aspect 0.2 does so, (51
    // + 128) / 256 = 0, and the upper and lower points fall onto the centre; aspect 2 gives (128 +
    // 128) / 256 = 1 and keeps the cross.
    const std::vector<Pixel> cross = {{159, 100}, {161, 100}, {160, 99}, {160, 101}};
    const std::vector<Case> cases = {
        {0, {}, {{160, 100}}},
        {0.5f, {}, {{160, 100}}},  // rounds to 0
        {1, {}, cross},
        {1, 2.0f, cross},
        {1, 0.2f, {{159, 100}, {160, 100}, {161, 100}}},
        {2, {}, twelve},
        {2.5f, {}, twelve},  // ties to even
        {1.5f, {}, twelve},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_ellipse(ds, {160, 100}, c.radius, 6, c.aspect);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 6)))
            << "radius " << c.radius << ", " << shape_name(c.aspect);
    }
}

// Run in order on one state: an aspect must not outlive its call.
TEST_F(Ellipse, ShapesReachTheirSemiAxes) {
    // An aspect above 1 squeezes x, any other squeezes y, and the other axis keeps the full
    // radius. The squeezed reach at radius 100 is (squeeze * 100 + 128) / 256: 83 for 213, 50 for
    // 128, 20 for 51.
    struct Case {
        std::optional<float> aspect;
        int reach_x, reach_y;
    };
    const Case cases[] = {
        {{}, 100, 83}, {2.0f, 50, 100},  {0.2f, 100, 20},
        {{}, 100, 83}, {1.0f, 100, 100}, {{}, 100, 83},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_ellipse(ds, {160, 100}, 100, 1, c.aspect);
        const Extent e = extent_of(ds.frame);
        EXPECT_EQ(e.x1, 160 - c.reach_x) << shape_name(c.aspect);
        EXPECT_EQ(e.x2, 160 + c.reach_x) << shape_name(c.aspect);
        EXPECT_EQ(e.y1, 100 - c.reach_y) << shape_name(c.aspect);
        // the lowest point of the two tallest shapes lies just below the screen
        EXPECT_EQ(e.y2, std::min(199, 100 + c.reach_y)) << shape_name(c.aspect);
        // The tips must lie on the axes through the centre, which the extents alone do not show.
        // The bottom tip is left out because it can be off the screen.
        for (const Pixel p : {Pixel{160 - c.reach_x, 100}, Pixel{160 + c.reach_x, 100},
                              Pixel{160, 100 - c.reach_y}})
            EXPECT_EQ(ds.frame[p.y * screen_width + p.x], 1)
                << shape_name(c.aspect) << " at " << p.x << "," << p.y;
    }
}

// An outline cut by the screen edges is the whole outline, drawn where it fits, moved.
TEST_F(Ellipse, OutlinesCutByTheEdgesMatchTheWholeOutline) {
    struct Case {
        PixelPos centre;
        float radius;
        std::optional<float> aspect;
    };
    const Case cases[] = {
        {{0, 0}, 60, {}},     {{319, 199}, 60, {}},   {{-30, 100}, 70, 2.0f},
        {{160, -20}, 80, {}}, {{350, 210}, 90, 0.2f}, {{5, 195}, 40, 1.0f},
        {{160, 199}, 99, {}}, {{200, 100}, 95, 2.0f},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        // No radius in the table is above 99, so around (160, 100) the outline is whole. A larger
        // one could lose points here that the moved copy should show.
        draw_ellipse(ds, {160, 100}, c.radius, 2, c.aspect);
        Frame want;
        want.fill(0);
        for (int i = 0; i < frame_bytes; ++i) {
            if (ds.frame[i] == 0) continue;
            // With centre (0, 0) and radius 60 the right tip at (220, 100) moves to (60, 0), while
            // the left tip moves to x -60 and is dropped.
            const int x = i % screen_width + c.centre.x - 160;
            const int y = i / screen_width + c.centre.y - 100;
            if (x >= 0 && x < screen_width && y >= 0 && y < screen_height)
                want[y * screen_width + x] = 2;
        }
        ds.frame.fill(0);
        draw_ellipse(ds, c.centre, c.radius, 2, c.aspect);
        EXPECT_TRUE(frame_is(ds.frame, want)) << "centre " << c.centre.x << "," << c.centre.y;
    }
}

TEST_F(Ellipse, DefaultOutlineAroundTheScreenCentreFitsUpToRadius119) {
    // The vertical reach is (213 * 119 + 128) / 256 = 99 here and (213 * 120 + 128) / 256 = 100 at
    // radius 120, one row too many below the centre.
    draw_ellipse(ds, {160, 100}, 119, 1);
    const Extent e = extent_of(ds.frame);
    EXPECT_EQ(e.x1, 41);
    EXPECT_EQ(e.x2, 279);
    EXPECT_EQ(e.y1, 1);
    EXPECT_EQ(e.y2, 199);

    // At 120 the outline spans y 0..200: drawn one row higher, its lowest row is the 21
    // points that fall off the screen below the centre (160, 100).
    ds.frame.fill(0);
    // Around y 99 the rows run from -1 to 199, so this frame loses the top row and keeps the
    // bottom one, the reverse of the frame drawn next.
    draw_ellipse(ds, {160, 99}, 120, 1);
    const Frame raised = ds.frame;
    ds.frame.fill(0);
    draw_ellipse(ds, {160, 100}, 120, 1);
    std::vector<int> lowest;
    for (int x = 0; x < screen_width; ++x) {
        if (raised[199 * screen_width + x] != 0) lowest.push_back(x);
        EXPECT_EQ(ds.frame[x] != 0, x >= 150 && x <= 170) << "top row, x " << x;
    }
    std::vector<int> want;
    for (int x = 150; x <= 170; ++x)
        want.push_back(x);
    EXPECT_EQ(lowest, want);
    // Pixel i of the centred outline is the pixel one row up in the raised one. Row 0 has no such
    // partner and was checked on its own above.
    for (int i = screen_width; i < frame_bytes; ++i)
        ASSERT_EQ(ds.frame[i], raised[i - screen_width]) << "pixel " << i;
}

TEST_F(Ellipse, OutlinesAroundTheCornersWriteNothing) {
    struct Case {
        PixelPos centre;
        float radius;
        bool writes;
    };
    // The default shape reaches farthest. From (160, 100) the corner is 160 across and 100 * 256 /
    // 213, about 120.2, down once stretched back: about 200.1 in all, so 200 still writes and 201
    // does not. From (161, 100) it is about 200.9, which moves the limit up by one.
    const Case cases[] = {
        {{160, 100}, 200, true},        {{160, 100}, 201, false},
        {{161, 100}, 201, true},        {{161, 100}, 202, false},
        {{160, 100}, 32767, false},     {{-32768, -32768}, 32767, false},
        {{32767, 32767}, 32767, false},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        // Both shapes go into one frame, so a case that writes nothing holds for each of them.
        draw_ellipse(ds, c.centre, c.radius, 1, 1.0f);
        draw_ellipse(ds, c.centre, c.radius, 1);
        EXPECT_EQ(extent_of(ds.frame).count > 0, c.writes)
            << "centre " << c.centre.x << "," << c.centre.y << " radius " << c.radius;
        // The last point becomes the centre even when the whole outline is off the screen.
        EXPECT_EQ(ds.last_point, c.centre);
    }
}

// A squeeze of 0 flattens the outline onto its axis; the largest radius spans the screen.
TEST_F(Ellipse, ExtremeAspectsFlattenOntoOneAxis) {
    struct Case {
        float aspect;
        std::vector<Pixel> want;
    };
    // With a squeeze of 0 each point keeps only its unsqueezed offset, and the walk at radius
    // 32767 takes that through every column or row of the screen.
    std::vector<Pixel> row, column;
    for (int x = 0; x < screen_width; ++x)
        row.push_back({x, 100});
    for (int y = 0; y < screen_height; ++y)
        column.push_back({160, y});
    const std::vector<Case> cases = {
        {1e-30f, row},
        {1.0f / 1024, row},  // squeeze 0.25 rounds to 0
        {1e30f, column},
        {std::numeric_limits<float>::infinity(), column},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_ellipse(ds, {160, 100}, 32767, 3, c.aspect);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 3))) << "aspect " << c.aspect;
    }
}

TEST_F(Ellipse, RefusedCallsDrawNothingButMoveTheLastPoint) {
    struct Case {
        ColourIndex colour;
        float radius;
        std::optional<float> aspect;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The edges of what is accepted: -1 is a colour but -2 is not; -0.0 is refused although it is
    // not below zero; 32767.5 rounds to 32768, past the largest radius. An aspect of exactly 0 is
    // refused, whereas the tiny 1e-30 above draws a line.
    const Case cases[] = {
        {-2, 10, {}, "Illegal function call"},
        {-32768, 10, {}, "Illegal function call"},
        {1, -1, {}, "Illegal function call"},
        {1, -0.0f, {}, "Illegal function call"},
        {1, nan, {}, "Illegal function call"},
        {1, 32767.5f, {}, "Overflow"},
        {1, 1e9f, {}, "Overflow"},
        {1, std::numeric_limits<float>::infinity(), {}, "Overflow"},
        {1, 10, 0.0f, "Illegal function call"},
        {1, 10, -0.5f, "Illegal function call"},
        {1, 10, nan, "Illegal function call"},
    };
    for (const Case& c : cases) {
        ds.frame.fill(77);
        // A point that differs from the centre used below, so the check after the call shows that
        // it moved.
        ds.last_point = {1, 1};
        try {
            draw_ellipse(ds, {40, 50}, c.radius, c.colour, c.aspect);
            ADD_FAILURE() << "accepted colour " << c.colour << " radius " << c.radius;
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), c.message) << "colour " << c.colour << " radius " << c.radius;
        }
        EXPECT_EQ(ds.last_point, (PixelPos{40, 50}));
        EXPECT_TRUE(frame_is(ds.frame, frame_with({}, 0, 77)));
    }
}

TEST_F(Ellipse, ColourIndexSelectsTheLowByteOrTheTextColour) {
    struct Case {
        ColourIndex colour;
        uint8_t entry;
    };
    set_text_colour(ds, 12);
    // 511 keeps its low byte 255 and 313 keeps 57. -1 takes the text colour 12, not its low byte
    // 255. The background of 200 makes entry 0 show up as a written pixel.
    const Case cases[] = {{256, 0}, {511, 255}, {-1, 12}, {313, 57}};
    for (const Case& c : cases) {
        ds.frame.fill(200);
        draw_ellipse(ds, {20, 30}, 0, c.colour);
        EXPECT_TRUE(frame_is(ds.frame, frame_with({{20, 30}}, c.entry, 200))) << c.colour;
    }
}

// The walk as written down: every point of every step visited and tested against the screen.
// The service skips what cannot be seen, but must draw these pixels and charge these points.
struct FullWalk {
    Frame frame;
    uint64_t points = 0;
};

// Walks one eighth of a circle of radius r and mirrors each step into eight points. The squeeze,
// in 256ths, acts on the y offsets if vertical is set and on the x offsets otherwise.
FullWalk full_walk(PixelPos centre, int r, int squeeze, bool vertical, uint8_t entry,
                   uint8_t background) {
    FullWalk w;
    w.frame.fill(background);
    // Rounds to the nearest whole offset. v is never negative here: signs are added after
    // rounding, so opposite sides of the outline mirror exactly.
    auto sq = [&](int v) { return (squeeze * v + 128) / 256; };
    auto put = [&](int dx, int dy) {
        const int px = centre.x + dx, py = centre.y + dy;
        // Counted before the screen test and without regard to repeats, because points off the
        // screen and points that fall on the same pixel are charged too.
        ++w.points;
        if (px >= 0 && px < screen_width && py >= 0 && py < screen_height)
            w.frame[py * screen_width + px] = entry;
    };
    // The sign of d tells whether y stays or drops by one. For r = 3 the steps (x, y) are (0, 3),
    // (1, 3) and (2, 2), with d going -2, 1, 2: three steps, 24 points.
    int x = 0, y = r, d = 1 - r;
    for (;;) {
        const int sx = sq(x), sy = sq(y);
        if (vertical) {
            const int points[8][2] = {{y, -sx}, {-x, -sy}, {-y, sx}, {x, sy},
                                      {x, -sy}, {-y, -sx}, {-x, sy}, {y, sx}};
            for (const auto& p : points)
                put(p[0], p[1]);
        } else {
            const int points[8][2] = {{sy, -x}, {-sx, -y}, {-sy, x}, {sx, y},
                                      {sx, -y}, {-sy, -x}, {-sx, y}, {sy, x}};
            for (const auto& p : points)
                put(p[0], p[1]);
        }
        // Tested after the points are put, so the step that meets the diagonal counts. Radius 0
        // therefore takes one step and is charged eight points, all on the centre.
        if (x >= y) break;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
    return w;
}

// The squeeze is written out by hand, so the reference does not depend on the service's own
// conversion: aspect * 256 up to 1, and 256 / aspect above it. Aspect 3 gives 85.3, kept as 85.
struct Shape {
    std::optional<float> aspect;
    int squeeze;
    bool vertical;
};
const Shape shapes[] = {{{}, 213, true},   {2.0f, 128, false}, {0.2f, 51, true},
                        {1.0f, 256, true}, {0.5f, 128, true},  {3.0f, 85, false},
                        {1e-30f, 0, true}, {1e30f, 0, false}};

// The service's outline against the full walk: the same pixels, the same points charged.
testing::AssertionResult same_as_full_walk(DisplayState& ds, const Shape& shape, PixelPos centre,
                                           int r, const FullWalk& want) {
    ds.frame.fill(0);
    // Reset so that the total compared below is the cost of this call alone.
    ds.work_ns = 0;
    draw_ellipse(ds, centre, static_cast<float>(r), 9, shape.aspect);
    const std::string where = "radius " + std::to_string(r) + ", " + shape_name(shape.aspect) +
                              ", centre " + std::to_string(centre.x) + "," +
                              std::to_string(centre.y);
    if (!frame_is(ds.frame, want.frame)) return testing::AssertionFailure() << "pixels, " << where;
    // The charge must match exactly: one fixed amount for the call and one for each point of the
    // full walk, seen or not.
    if (ds.work_ns != cost::call_ns + want.points * cost::point_ns)
        return testing::AssertionFailure() << "charged " << ds.work_ns << " ns, " << where;
    return testing::AssertionSuccess();
}

// Holds only for walks made with background 0 and another entry, as the tests below make them.
bool draws_anything(const FullWalk& walk) {
    return std::any_of(walk.frame.begin(), walk.frame.end(), [](uint8_t v) { return v != 0; });
}

TEST_F(Ellipse, DrawsAndChargesWhatTheFullWalkDoes) {
    const PixelPos centres[] = {{160, 100}, {161, 100}, {0, 0},           {319, 199},
                                {-50, 100}, {400, -30}, {160, -200},      {5, 195},
                                {160, 420}, {-300, 90}, {-32768, -32768}, {32767, 150}};
    std::vector<int> radii;
    for (int r = 0; r <= 40; ++r)
        radii.push_back(r);
    for (int r = 47; r <= 300; r += 7)
        radii.push_back(r);
    // Adds the radii on both sides of the limits found above, and the largest one accepted.
    for (int r : {119, 120, 201, 202, 256, 1000, 32767})
        radii.push_back(r);
    for (const Shape& shape : shapes) {
        for (const PixelPos centre : centres) {
            for (const int r : radii) {
                const FullWalk want = full_walk(centre, r, shape.squeeze, shape.vertical, 9, 0);
                // Stops at the first difference: a single fault could otherwise be reported for
                // thousands of combinations.
                ASSERT_TRUE(same_as_full_walk(ds, shape, centre, r, want));
            }
        }
    }
}

// Far centres at the radius that reaches the screen's farthest corner in the shape's own
// measure (the squeezed offset stretched back), one less and one more: where an outline
// comes to pass outside all four corners and its walk is skipped.
TEST_F(Ellipse, FarCentresAtTheFarthestCornerRadiusMatchTheFullWalk) {
    const PixelPos centres[] = {{-300, 90},    {400, -30},  {160, -200}, {160, 420},
                                {-1000, -700}, {2500, 100}, {-40, 260},  {6000, -3000}};
    for (const Shape& shape : shapes) {
        for (const PixelPos centre : centres) {
            // The farther of the two edges in each direction: columns 0 and 319, then rows 0 and
            // 199.
            const double far_x = std::max(std::abs(centre.x), std::abs(centre.x - 319));
            const double far_y = std::max(std::abs(centre.y), std::abs(centre.y - 199));
            const double along = shape.vertical ? far_x : far_y;
            const double across = shape.vertical ? far_y : far_x;
            // For aspect 2 and centre (-300, 90), along is 109 and across is 619, stretched to
            // 1238. The corner is then about 1242.8 away, so the radii tried are 1242, 1243 and
            // 1244. With a squeeze of 0 there is nothing to stretch back, and dividing by it would
            // give no usable radius.
            const int reach = static_cast<int>(std::ceil(
                shape.squeeze == 0 ? along : std::hypot(along, across * 256 / shape.squeeze)));
            std::vector<bool> drew;
            for (int r = reach - 1; r <= reach + 1; ++r) {
                const FullWalk want = full_walk(centre, r, shape.squeeze, shape.vertical, 9, 0);
                EXPECT_TRUE(same_as_full_walk(ds, shape, centre, r, want));
                drew.push_back(draws_anything(want));
            }
            // Where the squeezed offsets step finely (aspect 0.5 and rounder) the three radii
            // straddle the flip: one less still reaches the screen, one more lies wholly
            // outside the farthest corner. Coarser steps (0.2 steps by five) round the flip a
            // few radii on, and a line of no width never flips.
            if (shape.squeeze >= 128) {
                const std::string where = shape_name(shape.aspect) + ", centre " +
                                          std::to_string(centre.x) + "," + std::to_string(centre.y);
                // Shows that the radii really lie on both sides of the limit; two blank frames
                // would also match. The middle radius is left to the comparison with the walk.
                EXPECT_TRUE(drew.front()) << reach - 1 << ", " << where;
                EXPECT_FALSE(drew.back()) << reach + 1 << ", " << where;
            }
        }
    }
}

}  // namespace
}  // namespace zandrel
