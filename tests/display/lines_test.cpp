/*
 * Checks line and box drawing by comparing whole frames, so a stray pixel anywhere fails as surely
 * as a missing one. Float coordinates are first rounded to int16, then segments are cut to the 320
 * by 200 screen and walked pixel by pixel. Small pictures are spelled out in tables, and longer
 * walks are checked against a formula. Besides pixels, the tests follow the other state drawing
 * touches: the last point and the work charged. The fixture's state lasts for one test, so table
 * loops clear the frame themselves before each case.
 */
#include "display/lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "display/cost.h"
#include "display/frame_check.h"
#include "display/screen.h"

namespace zandrel {
namespace {

// Both ends are included, and a range whose end lies before its start gives no pixels.
std::vector<Pixel> row(int y, int x1, int x2) {
    std::vector<Pixel> p;
    for (int x = x1; x <= x2; ++x)
        p.push_back({x, y});
    return p;
}

std::vector<Pixel> column(int x, int y1, int y2) {
    std::vector<Pixel> p;
    for (int y = y1; y <= y2; ++y)
        p.push_back({x, y});
    return p;
}

// Joins pieces of a picture. Pixels that occur twice, such as box corners shared by a row and a
// column, do no harm because frame_with just writes the same entry again.
std::vector<Pixel> operator+(std::vector<Pixel> a, const std::vector<Pixel>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Lines : public testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so no drawing is judged on a state
    // that is not in graphics mode.
    void SetUp() override { ASSERT_TRUE(set_graphics_mode(ds)); }
    std::unique_ptr<DisplayState> owned = std::make_unique<DisplayState>();
    // The reference binds to what owned points to, so owned has to stay declared first. The state
    // contains the whole frame and is therefore kept on the heap.
    DisplayState& ds = *owned;
};

TEST(RoundCoordinate, NearestTiesToEvenWithinInt16) {
    struct Case {
        float v;
        int16_t want;
    };
    // The limits apply after rounding, not before: -32768.5 is a tie that goes to the even -32768
    // and is accepted, although it lies below the int16 range.
    const Case cases[] = {
        {2.5f, 2},         {3.5f, 4},          {-2.5f, -2},         {-3.5f, -4},
        {-0.5f, 0},        {0.49f, 0},         {1.51f, 2},          {-1.51f, -2},
        {32767.4f, 32767}, {-32768.f, -32768}, {-32768.5f, -32768}, {100.f, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round_coordinate(c.v), c.want) << c.v;
}

TEST(RoundCoordinate, OverflowOutsideInt16AndForNaN) {
    // 32767.5 is a tie whose even neighbour is 32768, one too many, while 32767.4 in the table
    // above still fits. NaN fails comparisons with both limits, so a range check written as "below
    // or above" would let it through.
    const float bad[] = {32767.5f,
                         32768.f,
                         -32768.6f,
                         1e10f,
                         -1e10f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float v : bad) {
        try {
            round_coordinate(v);
            ADD_FAILURE() << v << " was accepted";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "Overflow") << v;
        }
    }
}

// Every int16 value, whole and with a quarter, a half and three quarters added (all exact as
// floats in this range), against the rounding of the C library in its default mode.
TEST(RoundCoordinate, WholeInt16DomainAndTheFractionsBetween) {
    int wrong = 0;
    for (int n = -32768; n <= 32767; ++n) {
        for (const float fraction : {0.0f, 0.25f, 0.5f, 0.75f}) {
            const float v = static_cast<float>(n) + fraction;
            const double want = std::nearbyint(static_cast<double>(v));
            // Only 32767.5 and 32767.75 get here. At the lower end the fractions are added
            // upwards, so nothing falls below -32768.
            if (want > 32767) {
                EXPECT_THROW(round_coordinate(v), ServiceError) << v;
                continue;
            }
            // At most ten values are reported one by one; the count is still checked at the end,
            // so a broken rounding does not flood the log with a quarter of a million lines.
            if (round_coordinate(v) != want && ++wrong <= 10) ADD_FAILURE() << v;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Lines, SegmentsCoverTheirPixelsExactly) {
    struct Case {
        PixelPos a, b;
        std::vector<Pixel> want;
    };
    // A shallow line steps to the next row a little before the midpoint. From (0,0) to (10,1),
    // column k is in row floor((4k + 30) / 40), which is 0 for k = 2 and 1 for k = 3. Swapping the
    // ends must give the same pixels, so the walk cannot simply start from the first point.
    const std::vector<Case> cases = {
        {{0, 0}, {4, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{4, 1}, {0, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{0, 0}, {10, 1}, row(0, 0, 2) + row(1, 3, 10)},
        {{10, 1}, {0, 0}, row(0, 0, 2) + row(1, 3, 10)},
        {{0, 1}, {10, 0}, row(1, 0, 2) + row(0, 3, 10)},
        // steep twin of (0,0)-(10,1)
        {{0, 0}, {1, 10}, column(0, 0, 2) + column(1, 3, 10)},
        {{7, 7}, {7, 7}, {{7, 7}}},
        {{50, 9}, {40, 9}, row(9, 40, 50)},
        {{3, 20}, {3, 12}, column(3, 12, 20)},
        {{10, 10}, {13, 13}, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
        {{10, 13}, {13, 10}, {{10, 13}, {11, 12}, {12, 11}, {13, 10}}},
        // clipped on the left edge, cut to (0,3)-(10,5)
        {{-10, 0}, {10, 5}, row(3, 0, 1) + row(4, 2, 6) + row(5, 7, 10)},
        {{10, 5}, {-10, 0}, row(3, 0, 1) + row(4, 2, 6) + row(5, 7, 10)},
        // corners of the screen
        {{319, 199}, {319, 199}, {{319, 199}}},
        {{0, 199}, {319, 199}, row(199, 0, 319)},
        {{319, 0}, {319, 199}, column(319, 0, 199)},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_segment(ds, c.a, c.b, 9);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 9)))
            << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")";
    }
}

// A cut segment is walked afresh between its cut ends, not along the path of the full line. From
// (-10,0) to (10,5) the full line would still be in row 3 at x = 2, but the walk from (0,3) is
// already in row 4.
TEST_F(Lines, ClippedSegmentsStartFromTheRoundedIntercepts) {
    struct Case {
        PixelPos a, b;
        PixelPos cut_a, cut_b;
    };
    // Each cut is rounded before the next. From (-12,-10) to (30,20), x = 0 is met at y = -1.43,
    // rounded to -1. From (0,-1) the top edge is then met 30/21 = 1.43 columns on, so the line
    // starts at (1,0).
    const Case cases[] = {
        {{-20, -5}, {340, 210}, {0, 7}, {319, 197}},
        {{-5, 250}, {330, -60}, {50, 199}, {265, 0}},
        {{330, -60}, {-5, 250}, {50, 199}, {265, 0}},
        // beyond a corner the x edge is cut first: y first would end at (2, 0) and (317, 199)
        {{-12, -10}, {30, 20}, {1, 0}, {30, 20}},
        {{331, 209}, {289, 179}, {318, 199}, {289, 179}},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_segment(ds, c.cut_a, c.cut_b, 3);
        const Frame cut = ds.frame;
        ds.frame.fill(0);
        draw_segment(ds, c.a, c.b, 3);
        EXPECT_TRUE(frame_is(ds.frame, cut)) << "(" << c.a.x << "," << c.a.y << ")";
        // Two blank frames would also be equal, so both cut ends must be seen lit.
        EXPECT_EQ(ds.frame[c.cut_a.y * screen_width + c.cut_a.x], 3);
        EXPECT_EQ(ds.frame[c.cut_b.y * screen_width + c.cut_b.x], 3);
    }
}

TEST_F(Lines, ExtremeEndsClipExactlyOrVanish) {
    struct Case {
        PixelPos a, b;
        std::vector<Pixel> want;
    };
    std::vector<Pixel> diagonal;
    for (int k = 0; k <= 199; ++k)
        diagonal.push_back({k, k});
    // The ends differ by up to 65535, more than an int16 holds, so the clipping needs wider
    // arithmetic. On the line from (-32768,32767) to (32767,-32768) x + y is -1 throughout, which
    // misses (0,0) by one pixel and must draw nothing.
    const std::vector<Case> cases = {
        {{-32768, -32768}, {32767, 32767}, diagonal},
        {{-32768, 100}, {32767, 100}, row(100, 0, 319)},
        {{160, 32767}, {160, -32768}, column(160, 0, 199)},
        // passes just outside the top left corner
        {{-32768, 32767}, {32767, -32768}, {}},
        {{-32768, -32768}, {-32768, 32767}, {}},
        {{32767, -32768}, {-32768, -32768}, {}},
        // one end beyond an edge, the other on it: the edge pixel only
        {{10, 32767}, {10, 199}, {{10, 199}}},
        {{7, -9}, {7, 0}, {{7, 0}}},
        {{-5, 0}, {0, 0}, {{0, 0}}},
        {{319, 5}, {400, 5}, {{319, 5}}},
        {{320, 0}, {400, 199}, {}},
        {{0, 200}, {319, 230}, {}},
    };
    for (const Case& c : cases) {
        // Both directions are drawn, so a clip that treats its first and second end differently
        // shows up.
        for (const bool reversed : {false, true}) {
            const PixelPos a = reversed ? c.b : c.a;
            const PixelPos b = reversed ? c.a : c.b;
            ds.frame.fill(0);
            draw_segment(ds, a, b, 5);
            EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 5)))
                << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
        }
    }
}

// The walk against the closed form floor((4nk + 3dx) / 4dx) and its steep twin.
TEST_F(Lines, WalkMatchesTheClosedFormOnRandomSegments) {
    // The fixed seed brings the same segments back on the next run with the same library, so a
    // failure can be repeated.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> xs(0, 319), ys(0, 199);
    Frame want;
    for (int i = 0; i < 500; ++i) {
        const PixelPos a{static_cast<int16_t>(xs(rng)), static_cast<int16_t>(ys(rng))};
        const PixelPos b{static_cast<int16_t>(xs(rng)), static_cast<int16_t>(ys(rng))};
        // The formula runs from left to right, so the ends are ordered by x and the vertical
        // direction is kept in s. The numerators are then never negative, and integer division
        // equals the floor.
        const PixelPos l = a.x <= b.x ? a : b;
        const PixelPos r = a.x <= b.x ? b : a;
        const int dx = r.x - l.x;
        const int n = std::abs(r.y - l.y);
        const int s = r.y > l.y ? 1 : -1;
        want.fill(0);
        // Level segments are handled apart because a single point has dx = 0, which the formula
        // would divide by. In the branches below the divisor is the longer side and at least 1.
        // The added three quarters vanish at k = 0 and at the last k, so both ends are hit
        // exactly.
        if (a.y == b.y) {
            for (int x = l.x; x <= r.x; ++x)
                want[l.y * screen_width + x] = 1;
        } else if (n < dx) {
            for (int k = 0; k <= dx; ++k)
                want[(l.y + s * ((4 * n * k + 3 * dx) / (4 * dx))) * screen_width + l.x + k] = 1;
        } else {
            for (int k = 0; k <= n; ++k)
                want[(l.y + s * k) * screen_width + l.x + (4 * dx * k + 3 * n) / (4 * n)] = 1;
        }
        ds.frame.fill(0);
        draw_segment(ds, a, b, 1);
        ASSERT_TRUE(frame_is(ds.frame, want))
            << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
    }
}

TEST_F(Lines, BoxesDrawTheOutlineOfTheSpannedRectangle) {
    struct Case {
        Point p1, p2;
        std::vector<Pixel> want;
    };
    // Edges outside the screen are left out, not moved to its border: the box from (201,201) to
    // (118,-2) shows its two sides but no top or bottom, and the one from (-1,-1) to (320,200)
    // shows nothing. The corners may come in any order.
    const std::vector<Case> cases = {
        {{321, 201}, {319, 199}, {{319, 199}}},
        {{100, 100}, {219, 99}, row(99, 100, 219) + row(100, 100, 219)},
        {{100, 99}, {219, 100}, row(99, 100, 219) + row(100, 100, 219)},
        {{201, 201}, {118, -2}, column(118, 0, 199) + column(201, 0, 199)},
        {{30, 40},
         {10, 20},
         row(20, 10, 30) + row(40, 10, 30) + column(10, 20, 40) + column(30, 20, 40)},
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{-1, -1}, {320, 200}, {}},
        {{0, 0},
         {319, 199},
         row(0, 0, 319) + row(199, 0, 319) + column(0, 0, 199) + column(319, 0, 199)},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_box(ds, c.p1, c.p2, 7);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 7)))
            << "(" << c.p1.x << "," << c.p1.y << ")-(" << c.p2.x << "," << c.p2.y << ")";
        // The last point is the second corner as given, even off the screen or when it is the
        // upper left one.
        EXPECT_EQ(ds.last_point,
                  (PixelPos{static_cast<int16_t>(c.p2.x), static_cast<int16_t>(c.p2.y)}));
    }
}

TEST_F(Lines, ColourIndexSelectsTheLowByteOrTheTextColour) {
    struct Case {
        ColourIndex colour;
        uint8_t entry;
    };
    set_text_colour(ds, 9);
    // Negative numbers wrap in the low byte, so -188 becomes 256 - 188 = 68. The exception is -1,
    // which takes the text colour, 9 here, and not 255.
    const Case cases[] = {{256, 0}, {511, 255}, {-188, 68}, {313, 57}, {-1, 9}, {255, 255}};
    for (const Case& c : cases) {
        // With a background of 200 a line drawn in entry 0 is visible; on a cleared frame the
        // first case would pass without any drawing.
        ds.frame.fill(200);
        draw_line(ds, {3, 4}, {6, 4}, c.colour);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(row(4, 3, 6), c.entry, 200))) << c.colour;
        ds.frame.fill(200);
        draw_box(ds, {3, 4}, {6, 4}, c.colour);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(row(4, 3, 6), c.entry, 200))) << c.colour;
    }
}

TEST_F(Lines, LastPointIsTheRoundedSecondPointEvenWhenNothingShows) {
    draw_line(ds, {0, 230}, {319, 230}, 4);
    EXPECT_TRUE(frame_is(ds.frame, frame_with({}, 0)));
    EXPECT_EQ(ds.last_point, (PixelPos{319, 230}));

    draw_line(ds, {1, 1}, {2.5f, 3.5f}, 4);
    EXPECT_EQ(ds.last_point, (PixelPos{2, 4}));

    // Both coordinates are ties and go to the even neighbour: -400.5 to -400 and -1000.5 to -1000.
    draw_box(ds, {-500, -500}, {-400.5f, -1000.5f}, 4);
    EXPECT_EQ(ds.last_point, (PixelPos{-400, -1000}));

    // A coordinate that does not round into int16 is refused before anything changes.
    const Frame before = ds.frame;
    // The bad point is second for the line and first for the box, so both positions are tried. All
    // coordinates must be rounded before the first pixel or the last point is written, or a
    // refused call would leave traces.
    for (const Point bad : {Point{1, 40000}, Point{std::nanf(""), 1}}) {
        EXPECT_THROW(draw_line(ds, {0, 0}, bad, 4), ServiceError);
        EXPECT_THROW(draw_box(ds, bad, {0, 0}, 4), ServiceError);
    }
    EXPECT_EQ(ds.last_point, (PixelPos{-400, -1000}));
    EXPECT_TRUE(frame_is(ds.frame, before));
}

// Whole ends take a shorter way than the rest; both must land on the same pixels and pen.
TEST_F(Lines, LinesDrawTheSegmentBetweenTheRoundedEnds) {
    struct Case {
        Point p1, p2;
        std::vector<Pixel> want;
        PixelPos pen;
    };
    // Pairs a whole row such as (3,7)-(9,7) with fractional ones such as (3,6.5)-(9.5,6), which
    // rounds to (3,6)-(10,6). Minus zero and -32768 are whole as well, and sit where a test for
    // whole numbers could go wrong.
    const std::vector<Case> cases = {
        {{3, 7}, {9, 7}, row(7, 3, 9), {9, 7}},
        {{2.5f, 7}, {9, 7.4f}, row(7, 2, 9), {9, 7}},
        {{3, 6.5f}, {9.5f, 6}, row(6, 3, 10), {10, 6}},
        {{5, 2}, {5, 4.5f}, column(5, 2, 4), {5, 4}},
        {{-0.0f, 0}, {2, 0}, row(0, 0, 2), {2, 0}},
        {{-32768, 5}, {4, 5}, row(5, 0, 4), {4, 5}},
        {{32767, 9}, {317, 9}, row(9, 317, 319), {317, 9}},
        {{-32768.5f, 1}, {1, 1}, row(1, 0, 1), {1, 1}},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_line(ds, c.p1, c.p2, 9);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want, 9))) << c.p1.x << "," << c.p1.y;
        EXPECT_EQ(ds.last_point, c.pen) << c.p1.x << "," << c.p1.y;
    }
}

TEST_F(Lines, EachCallChargesOnceForThePixelsWritten) {
    struct Case {
        // A plain function pointer, so the lambdas below cannot capture the fixture and take the
        // state as a parameter.
        void (*draw)(DisplayState&);
        uint64_t pixels;
    };
    const Case cases[] = {
        {[](DisplayState& d) {
             draw_line(d, {0, 0}, {9, 0}, 1);
         },
         10},
        {[](DisplayState& d) {
             draw_line(d, {0, 300}, {9, 300}, 1);
         },
         0},
        {[](DisplayState& d) {
             draw_segment(d, {-10, 0}, {10, 5}, 1);
         },
         11},
        // four edges of 5 pixels: the corners count each time they are written
        {[](DisplayState& d) {
             draw_box(d, {0, 0}, {4, 4}, 1);
         },
         20},
    };
    for (const Case& c : cases) {
        ds.work_ns = 0;
        c.draw(ds);
        // The call itself costs the same even if nothing is visible, and clipped pixels are free:
        // the segment from x = -10 to 10 pays for columns 0 to 10, which is 11. The box outline
        // has 16 different pixels but pays for 20 writes.
        EXPECT_EQ(ds.work_ns, cost::call_ns + c.pixels * cost::pixel_ns) << c.pixels;
    }
}

}  // namespace
}  // namespace zandrel
