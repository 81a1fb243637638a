/*
 * Checks the scaling of picture pixels to window pixels against slower sums worked out here. A tap
 * names a source pixel and its weight in 256ths; the rest of the weight goes to the next source
 * pixel. The first test holds sharp_tap to the exact area each window pixel covers. Later ones
 * take the taps of an axis_scale as the reference for shown_span, which maps a changed stretch to
 * window pixels, and for scale_line, which writes them. The blend itself, mix, is checked last
 * against floating point.
 */
#include "port/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zandrel::fit {
namespace {

struct Axis {
    int size;
    int source_size;
};

// Window sizes over both picture axes: whole-number scales, the 4:3 window's 3.6, sizes a
// user drags to, and windows smaller than the picture.
const Axis axes[] = {{320, 320},  {960, 320},  {720, 200},  {736, 320},  {552, 200},
                     {1001, 320}, {1440, 200}, {233, 200},  {160, 320},  {100, 200},
                     {311, 320},  {640, 320},  {1280, 320}, {1920, 320}, {1600, 320}};

// How much of window pixel i of n lies over picture pixel k, as a fraction of the pixel.
double coverage(int i, int n, int m, int k) {
    // Both ends are in picture pixels, and the overlap is scaled back by n / m. Row 3 of 720 over
    // 200 runs from 0.833 to 1.111, so 0.167 * 3.6 = 0.6 of it lies on row 0 and 0.4 on row 1.
    const double from = static_cast<double>(i) * m / n;
    const double to = static_cast<double>(i + 1) * m / n;
    return std::max(0.0, std::min(to, k + 1.0) - std::max(from, static_cast<double>(k))) * n / m;
}

TEST(SharpScaling, EachWindowPixelMixesWhatItCoversWithWeightsThatSumToOne) {
    for (const Axis& a : axes) {
        // From this size up a window pixel is no wider than a picture pixel and touches two at
        // most, as many as a tap can hold. At 311 over 320 some touch three.
        if (a.size < a.source_size) continue;
        for (int i = 0; i < a.size; ++i) {
            const Tap t = sharp_tap(i, a.size, a.source_size);
            std::vector<double> want(static_cast<size_t>(a.source_size));
            double total = 0;
            for (int k = 0; k < a.source_size; ++k)
                total += want[static_cast<size_t>(k)] = coverage(i, a.size, a.source_size, k);
            ASSERT_NEAR(total, 1.0, 1e-9);
            std::vector<double> got(want.size());
            ASSERT_GE(t.source, 0);
            ASSERT_GT(t.weight, 0);
            ASSERT_LE(t.weight, weight_one);
            got[static_cast<size_t>(t.source)] = t.weight / 256.0;
            if (t.weight < weight_one) {
                // A weight below weight_one means the next picture pixel is read as well, so it
                // has to exist; the last one must stand alone.
                ASSERT_LT(t.source + 1, a.source_size);
                got[static_cast<size_t>(t.source) + 1] = (weight_one - t.weight) / 256.0;
            }
            // Half of 1/256 is the most that rounding to a whole weight can move it: 0.6 * 256 =
            // 153.6 becomes 154.
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_NEAR(got[k], want[k], 0.5 / 256)
                    << a.size << " over " << a.source_size << ", pixel " << i << ", source " << k;
        }
    }
}

// At a whole scale each picture pixel's edge falls on a window pixel's edge, so the sharp taps
// have nothing to mix and must equal the plain ones.
TEST(SharpScaling, WholeNumberScalesAreNearestNeighbour) {
    for (int scale = 1; scale <= 6; ++scale) {
        for (int m : {320, 200}) {
            const AxisScale a = axis_scale(m * scale, m, true);
            const AxisScale nearest = axis_scale(m * scale, m, false);
            EXPECT_EQ(a.taps, nearest.taps) << "scale " << scale;
            EXPECT_TRUE(std::all_of(a.taps.begin(), a.taps.end(),
                                    [](const Tap& t) { return t.weight == weight_one; }))
                << "scale " << scale;
        }
    }
}

TEST(SharpScaling, AtThreePointSixOneRowMixesAtEachEdgeInsideARow) {
    const AxisScale a = axis_scale(720, 200, true);
    int mixed = 0;
    for (const Tap& t : a.taps)
        mixed += t.weight < weight_one;
    // Every fifth edge falls between two window rows (3.6 * 5 = 18): nothing to mix there.
    EXPECT_EQ(mixed, 199 - 39);
    for (int k = 1; k < 200; ++k) {
        std::vector<int> across;
        for (int y = 0; y < 720; ++y) {
            const Tap& t = a.taps[static_cast<size_t>(y)];
            if (t.weight < weight_one && t.source + 1 == k) across.push_back(y);
        }
        if (k % 5 == 0) {
            EXPECT_TRUE(across.empty()) << "edge " << k;
        } else {
            ASSERT_EQ(across.size(), 1u) << "edge " << k;
            // Integer division floors 3.6 * k: edge 1 at 3.6 lies in row 3, edge 2 at 7.2 in row
            // 7.
            EXPECT_EQ(across[0], k * 18 / 5) << "edge " << k;
        }
    }
    // Rows 0 to 2 copy picture row 0; row 3 is 0.6 of it and 0.4 of row 1.
    EXPECT_EQ(a.taps[2], (Tap{0, weight_one}));
    EXPECT_EQ(a.taps[3], (Tap{0, 154}));
    EXPECT_EQ(a.taps[4], (Tap{1, weight_one}));
}

TEST(SharpScaling, AChangedStretchReachesExactlyTheWindowPixelsThatShowIt) {
    for (const Axis& axis : axes) {
        for (bool sharp : {true, false}) {
            const AxisScale a = axis_scale(axis.size, axis.source_size, sharp);
            for (int from = 0; from < axis.source_size; from += 7) {
                for (int to : {from, from + 1, from + 13, axis.source_size - 1}) {
                    // The stretch can run past the picture near its end: 315 + 13 = 328 comes back
                    // to 319.
                    to = std::min(to, axis.source_size - 1);
                    // This stays as it is when no window pixel shows the stretch, and shown_span
                    // must then return the same {size, -1}. If 160 window pixels take one picture
                    // pixel each, at least half of 320 are left out.
                    Span want{axis.size, -1};
                    for (int i = 0; i < axis.size; ++i) {
                        const Tap& t = a.taps[static_cast<size_t>(i)];
                        const int last = t.weight < weight_one ? t.source + 1 : t.source;
                        if (last >= from && t.source <= to) {
                            want.first = std::min(want.first, i);
                            want.last = i;
                        }
                    }
                    EXPECT_EQ(shown_span(a, from, to), want)
                        << axis.size << " over " << axis.source_size << (sharp ? " sharp" : "")
                        << ", picture pixels " << from << " to " << to;
                }
            }
        }
    }
}

TEST(SharpScaling, ALineScalesToItsTapsOverAnyStretchAndNothingElse) {
    std::vector<uint32_t> line(320);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    for (const Axis& axis : axes) {
        // The line holds 320 pixels, so other axes do not fit it. The smallest window left is 160,
        // which keeps each stretch below non-empty and in range.
        if (axis.source_size != 320) continue;
        for (bool sharp : {true, false}) {
            const AxisScale a = axis_scale(axis.size, 320, sharp);
            const int n = axis.size;
            for (auto [x0, x1] : {std::pair{0, n - 1},
                                  {1, n - 2},
                                  {n / 3, n / 3},
                                  {2, 4},
                                  {n - 5, n - 1},
                                  {0, 0},
                                  {n - 1, n - 1},
                                  {3, 8},
                                  {5, n - 7}}) {
                // The source pixels and their mixes all have 0xFF as top byte, so this value
                // cannot be mistaken for a written pixel.
                constexpr uint32_t untouched = 0x12345678;
                std::vector<uint32_t> got(static_cast<size_t>(n), untouched);
                scale_line(a, line.data(), got.data(), x0, x1);
                for (int x = 0; x < n; ++x) {
                    uint32_t want = untouched;
                    if (x >= x0 && x <= x1) {
                        const Tap& t = a.taps[static_cast<size_t>(x)];
                        want = t.weight == weight_one
                                   ? line[static_cast<size_t>(t.source)]
                                   : mix(line[static_cast<size_t>(t.source)],
                                         line[static_cast<size_t>(t.source) + 1], t.weight);
                    }
                    ASSERT_EQ(got[static_cast<size_t>(x)], want)
                        << n << (sharp ? " sharp" : "") << ", pixels " << x0 << " to " << x1
                        << ", at " << x;
                }
            }
        }
    }
}

TEST(SharpScaling, MixingRoundsEachChannelOnItsOwn) {
    struct Case {
        uint32_t a, b;
        int weight;
    };
    const Case cases[] = {{0xFF000000, 0xFFFFFFFF, 128},
                          {0xFFFF00FF, 0xFF00FF00, 51},
                          {0xFF123456, 0xFFFEDCBA, 205},
                          {0xFFFFFFFF, 0xFFFFFFFF, 1},
                          {0xFF804020, 0xFF000000, weight_one}};
    for (const Case& c : cases) {
        uint32_t want = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const double x = (c.a >> shift) & 0xFF;
            const double y = (c.b >> shift) & 0xFF;
            // Adding 0.5 before the floor rounds halves up: 0 and 255 at weight 128 give 127.5 and
            // so 128. Working channel by channel exposes a carry from one into the next.
            const auto v = static_cast<uint32_t>(
                std::floor((x * c.weight + y * (weight_one - c.weight)) / 256 + 0.5));
            want |= v << shift;
        }
        EXPECT_EQ(mix(c.a, c.b, c.weight), want) << std::hex << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace zandrel::fit
