#include "realtime/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "display/display_state.h"

namespace zandrel {
namespace {

using Frame = std::array<uint8_t, frame_bytes>;
using Pixels = std::vector<std::pair<int, int>>;

bool inside(const zw_rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Every changed pixel lies in a rectangle, and the rectangles stay on the picture.
void expect_covered(const Pixels& changed, const ChangedRects& rects, size_t count,
                    const std::string& what) {
    for (size_t i = 0; i < count; ++i) {
        const zw_rect& r = rects[i];
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= screen_width &&
                    r.y + r.h <= screen_height)
            << what << ": rectangle " << i;
    }
    for (auto [x, y] : changed) {
        bool found = false;
        for (size_t i = 0; i < count && !found; ++i)
            found = inside(rects[i], x, y);
        EXPECT_TRUE(found) << what << ": pixel " << x << "," << y << " in no rectangle";
    }
}

Pixels column(int x) {
    Pixels p;
    for (int y = 0; y < screen_height; ++y)
        p.emplace_back(x, y);
    return p;
}

Pixels diagonal() {
    Pixels p;
    for (int y = 0; y < screen_height; ++y)
        p.emplace_back(y + 60, y);
    return p;
}

Pixels every_other_row() {
    Pixels p;
    for (int y = 0; y < screen_height; y += 2)
        p.emplace_back((y * 37) % screen_width, y);
    return p;
}

Pixels two_columns() {
    Pixels p = column(10);
    for (auto xy : column(300))
        p.push_back(xy);
    return p;
}

// The outline of a circle, two pixels thick, as the patterns draw them.
Pixels ring(int cx, int cy, int radius) {
    Pixels p;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= radius * radius && d >= (radius - 2) * (radius - 2)) p.emplace_back(x, y);
        }
    }
    return p;
}

// Rings of radius 40, 65 and 90 around the middle.
Pixels nested_rings() {
    Pixels p;
    for (int radius = 40; radius <= 95; radius += 25)
        for (auto xy : ring(160, 100, radius))
            p.push_back(xy);
    return p;
}

// Eight far-apart pixels on every third row, shifted so that no two rows line up.
Pixels many_spans() {
    Pixels p;
    for (int y = 0; y < screen_height; y += 3)
        for (int k = 0; k < 8; ++k)
            p.emplace_back((k * 40 + y) % screen_width, y);
    return p;
}

int64_t total_area(const ChangedRects& rects, size_t count) {
    int64_t area = 0;
    for (size_t i = 0; i < count; ++i)
        area += int64_t{rects[i].w} * rects[i].h;
    return area;
}

TEST(FindChanges, RectanglesHoldEveryChangedPixelAndLittleElse) {
    struct Case {
        std::string what;
        Pixels changed;
        std::vector<zw_rect> want;  // empty: only check that all is covered
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one pixel", {{123, 45}}, {{123, 45, 1, 1}}},
        {"the first and last byte of a row", {{0, 5}, {319, 5}}, {{0, 5, 1, 1}, {319, 5, 1, 1}}},
        {"a short gap in a row", {{44, 5}, {51, 5}}, {{44, 5, 8, 1}}},
        {"an unchanged word between", {{40, 5}, {71, 5}}, {{40, 5, 1, 1}, {71, 5, 1, 1}}},
        {"two far-apart columns", two_columns(), {{10, 0, 1, 200}, {300, 0, 1, 200}}},
        {"a ring", ring(160, 100, 90), {}},
        {"more spans than rectangles", many_spans(), {}},
        {"either side of a word", {{7, 9}, {8, 10}}, {{7, 9, 2, 2}}},
        {"a column", column(200), {{200, 0, 1, 200}}},
        {"the corners", {{0, 0}, {319, 199}}, {{0, 0, 1, 1}, {319, 199, 1, 1}}},
        {"far apart on neighbouring rows", {{0, 50}, {319, 51}}, {{0, 50, 1, 1}, {319, 51, 1, 1}}},
        {"a diagonal", diagonal(), {}},
        {"more rows apart than rectangles", every_other_row(), {}},
    };
    for (const Case& c : cases) {
        Frame shown{};
        Frame frame{};
        for (auto [x, y] : c.changed)
            frame[static_cast<size_t>(y * screen_width + x)] = 7;
        ChangedRects rects{};
        const size_t count = find_changes(shown.data(), frame.data(), rects);
        expect_covered(c.changed, rects, count, c.what);
        if (c.changed.empty()) {
            EXPECT_EQ(count, 0u) << c.what;
        }
        if (!c.want.empty()) {
            ASSERT_EQ(count, c.want.size()) << c.what;
            for (size_t i = 0; i < count; ++i) {
                EXPECT_TRUE(rects[i].x == c.want[i].x && rects[i].y == c.want[i].y &&
                            rects[i].w == c.want[i].w && rects[i].h == c.want[i].h)
                    << c.what << ": rectangle " << i << " is " << rects[i].x << "," << rects[i].y
                    << " " << rects[i].w << "x" << rects[i].h;
            }
        }
    }
}

TEST(FindChanges, ARowSpansItsFirstAndLastChangedByte) {
    // Both ends at the edges of words, inside them, and at the ends of the row; a whole
    // unchanged word of 8 bytes between them splits the row, and then each end is a rectangle.
    const std::pair<int, int> spans[] = {{0, 0},     {319, 319}, {0, 319},  {7, 8},
                                         {31, 32},   {33, 63},   {64, 287}, {1, 318},
                                         {150, 151}, {288, 312}, {5, 6},    {255, 256}};
    for (auto [first, last] : spans) {
        Frame shown{};
        Frame frame{};
        frame[static_cast<size_t>(77 * screen_width + first)] = 3;
        frame[static_cast<size_t>(77 * screen_width + last)] = 200;
        ChangedRects rects{};
        const size_t count = find_changes(shown.data(), frame.data(), rects);
        const int words_apart = last / 8 - first / 8;
        if (words_apart <= 1) {
            ASSERT_EQ(count, 1u) << first << "," << last;
            EXPECT_TRUE(rects[0].x == first && rects[0].w == last - first + 1 && rects[0].y == 77 &&
                        rects[0].h == 1)
                << first << "," << last << ": " << rects[0].x << " " << rects[0].w;
        } else {
            ASSERT_EQ(count, 2u) << first << "," << last;
            EXPECT_TRUE(rects[0].x == first && rects[0].w == 1 && rects[1].x == last &&
                        rects[1].w == 1 && rects[0].y == 77 && rects[1].y == 77 &&
                        rects[0].h == 1 && rects[1].h == 1)
                << first << "," << last;
        }
    }
}

TEST(FindChanges, ADiagonalIsNotSentAsOneBigRectangle) {
    Frame shown{};
    Frame frame{};
    for (auto [x, y] : diagonal())
        frame[static_cast<size_t>(y * screen_width + x)] = 1;
    ChangedRects rects{};
    const size_t count = find_changes(shown.data(), frame.data(), rects);
    // The whole box would be 200 x 200.
    EXPECT_LT(total_area(rects, count), 200 * 200 / 4);
}

TEST(FindChanges, ARingIsSentAsItsSidesNotItsInside) {
    Frame shown{};
    Frame frame{};
    for (auto [x, y] : ring(160, 100, 90))
        frame[static_cast<size_t>(y * screen_width + x)] = 1;
    ChangedRects rects{};
    const size_t count = find_changes(shown.data(), frame.data(), rects);
    // The box around it would be 180 x 180.
    EXPECT_LT(total_area(rects, count), 180 * 180 / 3);
}

// Outlines, as E and C draw them: the rectangles send little more than the outlines' own
// pixels, also where outlines lie close together and where they slant.
TEST(FindChanges, ThinOutlinesAreSentCloseToTheirOwnPixels) {
    Pixels off_centre = ring(100, 80, 70);
    for (auto xy : ring(210, 120, 60))
        off_centre.push_back(xy);
    // A line one pixel wide that slants by one a row cannot go as narrow rectangles: each
    // costs a request, so a staircase of small squares is the best there is.
    const struct {
        std::string what;
        Pixels changed;
        int64_t most;  // times the changed pixels
    } cases[] = {{"one ring", ring(160, 100, 90), 3},
                 {"three nested rings", nested_rings(), 3},
                 {"two crossing rings", off_centre, 3},
                 {"a diagonal", diagonal(), 8}};
    for (const auto& c : cases) {
        Frame shown{};
        Frame frame{};
        for (auto [x, y] : c.changed)
            frame[static_cast<size_t>(y * screen_width + x)] = 1;
        const auto distinct = static_cast<int64_t>(std::count(frame.begin(), frame.end(), 1));
        ChangedRects rects{};
        const size_t count = find_changes(shown.data(), frame.data(), rects);
        expect_covered(c.changed, rects, count, c.what);
        EXPECT_LE(total_area(rects, count), c.most * distinct)
            << c.what << ": " << count << " rectangles";
    }
}

// The rectangles found are all that a copy of the shown frame needs to become the new one.
TEST(FindChanges, CopyingTheRectanglesMakesTheShownFrameTheNewOne) {
    Frame shown{};
    uint32_t seed = 11;
    for (uint8_t& b : shown) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    Frame frame = shown;
    for (auto [x, y] : ring(100, 80, 70))
        ++frame[static_cast<size_t>(y * screen_width + x)];
    for (auto [x, y] : many_spans())
        frame[static_cast<size_t>(y * screen_width + x)] ^= 0x80;
    frame[0] ^= 1;
    frame[frame_bytes - 1] ^= 1;
    ChangedRects rects{};
    const size_t count = find_changes(shown.data(), frame.data(), rects);
    ASSERT_GT(count, 0u);
    copy_changes(frame.data(), shown.data(), rects.data(), count);
    EXPECT_EQ(shown, frame);
    EXPECT_EQ(find_changes(shown.data(), frame.data(), rects), 0u);
}

// A window that says a rectangle costs less gets narrower rectangles: less sent beside the
// changes, all of them still covered. What it saves is what the default pays for its fewer
// rectangles.
TEST(FindChanges, ACheaperRectangleSendsLessBesideTheChanges) {
    for (const Pixels& changed : {diagonal(), nested_rings()}) {
        Frame shown{};
        Frame frame{};
        for (auto [x, y] : changed)
            frame[static_cast<size_t>(y * screen_width + x)] = 1;
        const std::string what = std::to_string(changed.size()) + " pixels";
        ChangedRects plain{};
        ChangedRects cheap{};
        const size_t plain_count = find_changes(shown.data(), frame.data(), plain);
        const size_t cheap_count = find_changes(shown.data(), frame.data(), cheap, 16);
        expect_covered(changed, cheap, cheap_count, what);
        EXPECT_GT(cheap_count, plain_count) << what;
        EXPECT_LT(total_area(cheap, cheap_count), total_area(plain, plain_count)) << what;
    }
}

}  // namespace
}  // namespace zandrel
