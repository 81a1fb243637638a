// The flood fill on the regions that are hardest on it: a maze of one-pixel corridors that
// cuts every row into 160 runs (31,840 runs queued, close to the 32,000 the list holds), a
// corridor that winds through every row, a comb of 320 corridors followed side by side, a
// checkerboard of border pixels, and the whole screen. Each must be filled completely, within
// the work list the fill allots; one run less than a region needs at once must end in "Out of
// memory" with nothing outside the region touched.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/screen.h"
#include "display/turtle.h"

namespace zandrel {
namespace {

using Frame = std::array<uint8_t, frame_bytes>;

constexpr uint8_t ground = 0;
constexpr uint8_t wall = 5;
constexpr uint8_t paint = 7;

uint8_t& px(Frame& f, int x, int y) {
    return f[static_cast<size_t>(y) * screen_width + static_cast<size_t>(x)];
}

// Corridors down every even column; the wall between two of them opens at the bottom and at
// the top by turns, so one path visits every column and every row holds 160 runs.
Frame column_maze() {
    Frame f{};
    for (int x = 1; x < screen_width; x += 2) {
        for (int y = 0; y < screen_height; ++y)
            px(f, x, y) = wall;
        if (x < screen_width - 1) px(f, x, (x / 2) % 2 == 0 ? screen_height - 1 : 0) = ground;
    }
    return f;
}

// The same turned: corridors along every even row, the walls open at the right and the left
// end by turns.
Frame row_maze() {
    Frame f{};
    for (int y = 1; y < screen_height; y += 2) {
        for (int x = 0; x < screen_width; ++x)
            px(f, x, y) = wall;
        if (y < screen_height - 1) px(f, (y / 2) % 2 == 0 ? screen_width - 1 : 0, y) = ground;
    }
    return f;
}

// A spine along row 100 with a one-pixel corridor up and down from every other column: the
// fill follows 320 corridors side by side.
Frame double_comb() {
    Frame f{};
    for (int x = 1; x < screen_width; x += 2)
        for (int y = 0; y < screen_height; ++y)
            if (y != 100) px(f, x, y) = wall;
    return f;
}

Frame checkerboard() {
    Frame f{};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            px(f, x, y) = (x + y) % 2 == 0 ? wall : ground;
    return f;
}

Frame open_screen() {
    return Frame{};
}

Frame all_ground_painted(Frame f) {
    for (uint8_t& p : f)
        if (p == ground) p = paint;
    return f;
}

// The checkerboard's region is the start pixel alone.
Frame checkerboard_start_painted() {
    Frame f = checkerboard();
    px(f, 1, 0) = paint;
    return f;
}

struct Region {
    const char* name;
    Frame (*make)();
    PixelPos start;
    bool connected;  // every ground pixel belongs to the start's region
};

const Region regions[] = {
    {"column maze", column_maze, {0, 0}, true},
    {"column maze from its far end", column_maze, {318, 199}, true},
    {"row maze", row_maze, {160, 100}, true},
    {"double comb", double_comb, {0, 0}, true},
    {"checkerboard", checkerboard, {1, 0}, false},
    {"whole screen", open_screen, {160, 100}, true},
    {"whole screen from a corner", open_screen, {319, 199}, true},
};

Frame filled(const Region& r) {
    return r.connected ? all_ground_painted(r.make()) : checkerboard_start_painted();
}

bool fills_with(const Frame& start_frame, PixelPos start, size_t capacity) {
    auto ds = std::make_unique<DisplayState>();
    ds->frame = start_frame;
    std::vector<FillRun> list(capacity);
    try {
        flood_fill(*ds, start, paint, wall, list);
        return true;
    } catch (const ServiceError&) {
        return false;
    }
}

// How many runs the fill queued in all: with a list that never wraps, the slots it wrote.
size_t runs_queued(const Frame& start_frame, PixelPos start) {
    auto ds = std::make_unique<DisplayState>();
    ds->frame = start_frame;
    constexpr uint8_t unused_row = 255;  // no run lies on a row past 199
    std::vector<FillRun> list(fill_work_list_capacity, FillRun{0, 0, 0, 0, unused_row, 0});
    flood_fill(*ds, start, paint, wall, list);
    size_t used = 0;
    while (used < list.size() && list[used].y != unused_row)
        ++used;
    return used;
}

// The fewest runs the list must hold at once for the region: the smallest capacity that works.
size_t runs_needed(const Frame& f, PixelPos start) {
    size_t low = 0;
    size_t high = fill_work_list_capacity;
    if (!fills_with(f, start, high)) return high + 1;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (fills_with(f, start, mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

TEST(FillWorstCases, FillTheWholeRegion) {
    for (const Region& r : regions) {
        auto ds = std::make_unique<DisplayState>();
        ASSERT_TRUE(set_graphics_mode(*ds));
        ds->frame = r.make();
        ds->last_point = r.start;
        run_turtle(*ds, "P7,5");  // the heap-backed list, as a turtle string gets it
        EXPECT_TRUE(ds->frame == filled(r)) << r.name;
    }
}

TEST(FillWorstCases, StayWithinTheWorkList) {
    for (const Region& r : regions) {
        const Frame f = r.make();
        const size_t queued = runs_queued(f, r.start);
        EXPECT_LT(queued, fill_work_list_capacity) << r.name;
        const size_t needed = runs_needed(f, r.start);
        EXPECT_LE(needed, queued) << r.name;
        testing::Test::RecordProperty(std::string(r.name) + " queued", std::to_string(queued));
        testing::Test::RecordProperty(std::string(r.name) + " at once", std::to_string(needed));
    }
}

TEST(FillWorstCases, OneRunShortIsOutOfMemoryAndTouchesNothingElse) {
    for (const Region& r : regions) {
        const Frame f = r.make();
        const size_t needed = runs_needed(f, r.start);
        if (needed == 0) continue;  // nothing is ever queued: a list cannot be too short
        auto ds = std::make_unique<DisplayState>();
        ASSERT_TRUE(set_graphics_mode(*ds));
        ds->frame = f;
        ds->last_point = {-3, 77};
        const DisplayState before = *ds;
        std::vector<FillRun> list(needed - 1);
        try {
            flood_fill(*ds, r.start, paint, wall, list);
            ADD_FAILURE() << r.name << ": " << needed - 1 << " runs sufficed";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "Out of memory") << r.name;
        }
        const Frame want = filled(r);
        int painted = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            ASSERT_TRUE(ds->frame[i] == f[i] || ds->frame[i] == want[i]) << r.name << " " << i;
            painted += ds->frame[i] != f[i];
        }
        EXPECT_GT(painted, 0) << r.name;
        EXPECT_EQ(ds->palette, before.palette) << r.name;
        EXPECT_EQ(ds->last_point, before.last_point) << r.name;
        EXPECT_EQ(ds->mode, before.mode) << r.name;
        EXPECT_EQ(ds->turtle_colour, before.turtle_colour) << r.name;
    }
}

}  // namespace
}  // namespace zandrel
