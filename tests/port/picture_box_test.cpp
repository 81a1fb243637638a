/*
 * Pins down the arithmetic that fits the picture into a window, using tables of sizes and the
 * results expected for them. Some tests ask for the largest centred box, first in a single window
 * and then for several monitors under one window. Others follow source_index from output to
 * picture and output_centre the opposite way, and check that the two agree. The last one asks for
 * the window's first size. Nothing is drawn and no state is shared, so the tests do not depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "port/fit.h"

namespace zandrel::fit {
namespace {

TEST(PictureBox, LargestBoxOfTheShapeCentredOnBlack) {
    struct Case {
        int width, height;
        bool square;
        zw_rect box;
    };
    // The room left over is halved: 565 - 423 leaves 142, so that box starts at column 71.
    const Case cases[] = {
        {960, 720, false, {0, 0, 960, 720}},    // exactly 4:3
        {1000, 720, false, {20, 0, 960, 720}},  // wider: bars left and right
        {960, 800, false, {0, 40, 960, 720}},   // taller: bars above and below
        {565, 317, false, {71, 0, 423, 317}},   // a saver preview, 423 = 317 * 4 / 3 rounded
        {320, 200, true, {0, 0, 320, 200}},     // square pixels keep 8:5
        {800, 600, true, {0, 50, 800, 500}},
        {1, 1, false, {0, 0, 1, 1}},  // never smaller than one pixel
        {0, 0, false, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture_box(c.width, c.height, c.square), c.box)
            << c.width << "x" << c.height << (c.square ? " square" : "");
    }
}

TEST(PictureBox, EverySourceRowAndColumnIsShownInOrder) {
    // No width here is below 320: with fewer output columns than picture columns, some would have
    // to be skipped.
    for (int n : {320, 333, 640, 736, 960, 1600}) {
        // Starting at -1 makes the step check below refuse a first index above 0 as well.
        int last = -1;
        for (int i = 0; i < n; ++i) {
            const int s = source_index(i, n, picture_width);
            ASSERT_GE(s, last) << n;
            ASSERT_LE(s - last, 1) << "column " << s - 1 << " is skipped at width " << n;
            last = s;
        }
        EXPECT_EQ(last, picture_width - 1) << n;
    }
    // Three times the height: each source row three output rows.
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(source_index(i, 600, picture_height), i / 3);
}

TEST(PictureBox, ThePixelCentreFallsOnTheOutputThatShowsIt) {
    for (int n : {320, 333, 736, 960, 1600}) {
        // There and back: the output column chosen as a picture column's centre must map to that
        // same column, also at widths such as 333 where columns are unevenly wide.
        for (int i = 0; i < picture_width; ++i)
            ASSERT_EQ(source_index(output_centre(i, picture_width, n), n, picture_width), i) << n;
    }
    // Row 0 is centred at 0.5 * 3.6 = 1.8 and row 199 at 199.5 * 3.6 = 718.2; both are cut down to
    // whole rows.
    EXPECT_EQ(output_centre(0, picture_height, 720), 1);  // rows of 3.6: the middle of 0..3
    EXPECT_EQ(output_centre(199, picture_height, 720), 718);
}

// The saver over the whole desktop: each monitor's own 4:3 box (8:5 with square pixels),
// centred on it, in the pixels of the one window over them all.
TEST(PictureBox, EachMonitorHasItsOwnBoxInTheWindowOverThemAll) {
    struct Case {
        const char* layout;
        std::vector<zw_rect> monitors;
        bool square_pixels;
        zw_rect window;
        // Counted from the window's corner, not the desktop's: with the window at -1280,-100, the
        // primary's box at 240,0 becomes 1520,100.
        std::vector<zw_rect> boxes;
    };
    const Case cases[] = {
        {"one", {{0, 0, 1280, 1024}}, false, {0, 0, 1280, 1024}, {{0, 32, 1280, 960}}},
        {"two side by side",
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         false,
         {0, 0, 3840, 1080},
         {{240, 0, 1440, 1080}, {2160, 0, 1440, 1080}}},
        {"stacked",
         {{0, 0, 1600, 1200}, {0, 1200, 1600, 1200}},
         false,
         {0, 0, 1600, 2400},
         {{0, 0, 1600, 1200}, {0, 1200, 1600, 1200}}},
        {"different sizes, the second lower",
         {{0, 0, 2560, 1440}, {2560, 200, 1280, 1024}},
         false,
         {0, 0, 3840, 1440},
         {{320, 0, 1920, 1440}, {2560, 232, 1280, 960}}},
        {"a negative origin, left of the primary",
         {{0, 0, 1920, 1080}, {-1280, -100, 1280, 1024}},
         false,
         {-1280, -100, 3200, 1180},
         {{1520, 100, 1440, 1080}, {0, 32, 1280, 960}}},
        {"portrait beside landscape",
         {{0, 0, 1920, 1080}, {1920, -420, 1080, 1920}},
         false,
         {0, -420, 3000, 1920},
         {{240, 420, 1440, 1080}, {1920, 555, 1080, 810}}},
        {"square pixels, side by side",
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         true,
         {0, 0, 3840, 1080},
         {{96, 0, 1728, 1080}, {2016, 0, 1728, 1080}}},
    };
    for (const Case& c : cases) {
        // Needed before any box, because each box is placed relative to this window's origin.
        const zw_rect window = fit::covering(c.monitors.data(), c.monitors.size());
        EXPECT_EQ(window, c.window) << c.layout;
        for (size_t i = 0; i < c.monitors.size(); ++i)
            EXPECT_EQ(fit::monitor_box(c.monitors[i], window, c.square_pixels), c.boxes[i])
                << c.layout << ", monitor " << i;
    }
}

TEST(PictureBox, FirstSizeIs960WideWhereItFits) {
    struct Case {
        bool square;
        int usable_w, usable_h;
        Size size;
    };
    // The 552 rows left give a width of 552 * 4 / 3 = 736. The lower limit wins over the usable
    // area, so 300x200 still gives 320x240.
    const Case cases[] = {
        {false, 0, 0, {960, 720}},  // nothing known
        {false, 1920, 1080, {960, 720}}, {true, 1920, 1080, {960, 600}},
        {false, 800, 600, {736, 552}},  // 600 - 48 leaves 552 rows
        {false, 300, 200, {320, 240}},  // never narrower than the picture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initial_size(c.square, c.usable_w, c.usable_h), c.size)
            << c.usable_w << "x" << c.usable_h;
    }
}

}  // namespace
}  // namespace zandrel::fit
