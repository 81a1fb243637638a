// The flash rule on tiny pictures whose flashes are counted by hand.
#include "realtime/flash_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zandrel::flash {
namespace {

constexpr uint64_t ms = 1'000'000;

// Frames shown every spacing_ns from 0, each pixel's luminance given by its frame and place.
Figures measure(int width, int height, Rule rule, int frames, uint64_t spacing_ns,
                const std::function<float(int frame, int x, int y)>& luminance) {
    Meter meter(width, height, rule);
    std::vector<float> picture(static_cast<size_t>(width * height));
    for (int n = 0; n < frames; ++n) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                picture[static_cast<size_t>(y * width + x)] = luminance(n, x, y);
        }
        add_picture(meter, static_cast<uint64_t>(n) * spacing_ns, picture);
    }
    return meter.figures;
}

constexpr Rule one_pixel{.box_width = 1, .box_height = 1};

TEST(FlashMeterTest, RelativeLuminanceOfSrgbColours) {
    EXPECT_FLOAT_EQ(relative_luminance(0x000000), 0.0f);
    EXPECT_FLOAT_EQ(relative_luminance(0xFFFFFF), 1.0f);
    EXPECT_FLOAT_EQ(relative_luminance(0xFF0000), 0.2126f);
    EXPECT_FLOAT_EQ(relative_luminance(0x00FF00), 0.7152f);
    // 119 / 255 = 0.46667 is ((0.46667 + 0.055) / 1.055)^2.4 = 0.18447 linear.
    EXPECT_NEAR(relative_luminance(0x777777), 0.18447f, 1e-5);
    // The yellow ramp's top, (63, 63, 1) on six bits: 4 / 255 / 12.92 of blue, linear.
    EXPECT_NEAR(relative_luminance(0xFFFF04), 0.2126f + 0.7152f + 0.0722f * 0.0012141f, 1e-6);
}

TEST(FlashMeterTest, ChangesAtOnePixelCountedByHand) {
    struct Case {
        const char* what;
        float a, b;  // the pixel alternates between these
        uint64_t spacing_ns;
        int frames;
        double most_flashes;
    };
    for (const Case& c : {
             // A change at every frame after the first, six in any second: three flashes.
             Case{"black and white six times a second", 0, 1, 166'666'667, 13, 3},
             // Changes at 150, 300, ..., 1050 ms: seven within (50, 1050].
             Case{"seven changes within a second", 0, 1, 150 * ms, 10, 3.5},
             Case{"a change under 0.1 is none", 0.30f, 0.39f, 50 * ms, 40, 0},
             Case{"a change of 0.1 exactly", 0, 0.1f, 50 * ms, 40, 10},
             Case{"a change just over 0.1", 0.30f, 0.41f, 50 * ms, 40, 10},
             Case{"both states bright: no flash", 0.85f, 1.0f, 50 * ms, 40, 0},
             Case{"a darker state of 0.8 is not below it", 0.8f, 1.0f, 50 * ms, 40, 0},
             Case{"the darker state below 0.8: a flash", 0.75f, 1.0f, 50 * ms, 40, 10},
         }) {
        const Figures f = measure(1, 1, one_pixel, c.frames, c.spacing_ns,
                                  [&](int n, int, int) { return n % 2 == 0 ? c.a : c.b; });
        EXPECT_DOUBLE_EQ(f.most_flashes, c.most_flashes) << c.what;
        EXPECT_EQ(harmful(f, one_pixel), c.most_flashes > 3) << c.what;
    }
}

TEST(FlashMeterTest, SmallStepsTheSameWayAddUpToAChange) {
    // Up from 0 to 0.5 and back in steps of 1/16, a frame every 15.625 ms: no step is a
    // change, but the rise counts at 0.125 and the fall two steps after each top, so the
    // changes come every 8 frames, 125 ms: eight in a second, four flashes.
    const Figures ramp = measure(1, 1, one_pixel, 140, 15'625'000, [](int n, int, int) {
        const int step = n % 16;
        return static_cast<float>(step <= 8 ? step : 16 - step) / 16.0f;
    });
    EXPECT_DOUBLE_EQ(ramp.most_flashes, 4);
    EXPECT_TRUE(harmful(ramp, one_pixel));
    // Steps of 0.05 back and forth never add up.
    const Figures jitter = measure(1, 1, one_pixel, 140, 15'625'000,
                                   [](int n, int, int) { return n % 2 == 0 ? 0.3f : 0.35f; });
    EXPECT_DOUBLE_EQ(jitter.most_flashes, 0);
}

// A 4x2 picture and a 2x2 box: more than 25% is two pixels of a box. The pixels named flash
// black and white at 10 Hz (five flashes a second) in their stretch of frames.
TEST(FlashMeterTest, TheFlashingPixelsOfOneBoxInTheSameSecond) {
    struct Flashing {
        int x, y, first_frame, last_frame;
    };
    struct Case {
        const char* what;
        std::vector<Flashing> pixels;
        double worst_share;
    };
    for (const Case& c : {
             Case{"one pixel: a quarter of the box", {{1, 0, 0, 30}}, 0.25},
             Case{"two neighbours", {{1, 0, 0, 30}, {2, 1, 0, 30}}, 0.5},
             Case{"two never in one box", {{0, 0, 0, 30}, {3, 1, 0, 30}}, 0.25},
             Case{"two neighbours in different seconds", {{1, 0, 0, 12}, {2, 0, 25, 40}}, 0.25},
             // Both have seven changes or more in the seconds up to 1.3, 1.4 and 1.5 s.
             Case{"two neighbours overlapping by 0.6 s", {{1, 0, 0, 12}, {2, 0, 7, 40}}, 0.5},
             Case{"the whole picture",
                  {{0, 0, 0, 30},
                   {1, 0, 0, 30},
                   {2, 0, 0, 30},
                   {3, 0, 0, 30},
                   {0, 1, 0, 30},
                   {1, 1, 0, 30},
                   {2, 1, 0, 30},
                   {3, 1, 0, 30}},
                  1},
         }) {
        const Figures f = measure(
            4, 2, Rule{.box_width = 2, .box_height = 2}, 41, 100 * ms, [&](int n, int x, int y) {
                for (const Flashing& p : c.pixels) {
                    if (p.x == x && p.y == y && n >= p.first_frame && n <= p.last_frame)
                        return n % 2 == 0 ? 0.0f : 1.0f;
                }
                return 0.0f;
            });
        EXPECT_DOUBLE_EQ(f.worst_share, c.worst_share) << c.what;
        EXPECT_EQ(harmful(f, Rule{.box_width = 2, .box_height = 2}), c.worst_share > 0.25)
            << c.what;
    }
}

}  // namespace
}  // namespace zandrel::flash
