/*
 * Checks the two helpers that keep a bounded list of changed rectangles. keep_rects clips a whole
 * list to the picture and, if too many remain, gives back the one box around them; add_rect takes
 * one rectangle at a time and merges it into an entry once the list is full. Both write into
 * storage the caller provides, so the tests set up room for the capacity and then cut the vector
 * to the count that comes back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "port/fit.h"
#include "port/rects.h"

namespace zandrel {
namespace {

std::vector<zw_rect> kept(const std::vector<zw_rect>& changes, size_t capacity) {
    // One entry more than the capacity, so data() points at real storage even when the capacity is
    // 0.
    std::vector<zw_rect> out(capacity + 1, zw_rect{-1, -1, -1, -1});
    out.resize(keep_rects(changes.data(), changes.size(), 320, 200, out.data(), capacity));
    return out;
}

TEST(KeepRects, ClipsToThePictureAndLeavesOutWhatIsNotOnIt) {
    struct Case {
        const char* what;
        zw_rect in;
        std::vector<zw_rect> out;
    };
    // INT_MAX - 1 + INT_MAX does not fit in an int, so right edges cannot simply be added up as
    // ints. INT_MIN + INT_MAX is -1, which ends left of the picture.
    const Case cases[] = {
        {"inside", {10, 20, 30, 40}, {{10, 20, 30, 40}}},
        {"the whole picture", {0, 0, 320, 200}, {{0, 0, 320, 200}}},
        {"over the left and top edges", {-10, -5, 20, 15}, {{0, 0, 10, 10}}},
        {"over the right and bottom edges", {300, 190, 50, 50}, {{300, 190, 20, 10}}},
        {"larger than the picture on every side", {-5, -5, 400, 300}, {{0, 0, 320, 200}}},
        {"wholly left of it", {-30, 0, 30, 10}, {}},
        {"wholly below it", {0, 200, 10, 10}, {}},
        {"no width", {5, 5, 0, 10}, {}},
        {"a negative height", {5, 5, 10, -3}, {}},
        {"edges past the largest int", {INT_MAX - 1, 0, INT_MAX, 10}, {}},
        {"a width past the largest int", {100, 10, INT_MAX, 1}, {{100, 10, 220, 1}}},
        {"a start at the least int", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept({c.in}, 4), c.out) << c.what;
}

TEST(KeepRects, MoreThanItKeepsGoAsTheBoxAroundThemAll) {
    const std::vector<zw_rect> three{{10, 10, 5, 5}, {-50, 0, 10, 10}, {100, 50, 10, 2}};
    EXPECT_EQ(kept(three, 2), (std::vector<zw_rect>{{10, 10, 5, 5}, {100, 50, 10, 2}}))
        << "the one off the picture takes no place";
    const std::vector<zw_rect> four{
        {10, 10, 5, 5}, {100, 50, 10, 2}, {0, 190, 4, 20}, {7, 7, 1, 1}};
    // The box spans columns 0 to 110 and rows 7 to 200. The third rectangle is clipped first,
    // otherwise the box would reach row 210.
    EXPECT_EQ(kept(four, 2), (std::vector<zw_rect>{{0, 7, 110, 193}}));
    EXPECT_EQ(kept(four, 4), (std::vector<zw_rect>{
                                 {10, 10, 5, 5}, {100, 50, 10, 2}, {0, 190, 4, 10}, {7, 7, 1, 1}}));
    EXPECT_EQ(kept(four, 0), std::vector<zw_rect>{}) << "room for none";
    EXPECT_EQ(keep_rects(nullptr, 0, 320, 200, nullptr, 0), 0u);
}

TEST(AddRect, KeepsEachWhileThereIsRoomThenMergesIntoTheOneThatGrowsLeast) {
    struct Case {
        const char* what;
        std::vector<zw_rect> in;
        zw_rect added;
        std::vector<zw_rect> out;
    };
    // In the third case, growing the middle entry adds 4 pixels, while stretching the last one to
    // a box of 52x52 would add 2688.
    const Case cases[] = {
        {"room for it", {{0, 0, 2, 2}}, {10, 10, 1, 1}, {{0, 0, 2, 2}, {10, 10, 1, 1}}},
        {"empty: nothing added",
         {{0, 0, 2, 2}, {5, 5, 1, 1}, {9, 9, 1, 1}},
         {3, 3, 0, 4},
         {{0, 0, 2, 2}, {5, 5, 1, 1}, {9, 9, 1, 1}}},
        {"full: into the nearest",
         {{0, 0, 2, 2}, {50, 50, 2, 2}, {100, 0, 4, 4}},
         {52, 50, 2, 2},
         {{0, 0, 2, 2}, {50, 50, 4, 2}, {100, 0, 4, 4}}},
        {"full: inside one already, nothing grows",
         {{0, 0, 2, 2}, {50, 50, 20, 20}, {100, 0, 4, 4}},
         {55, 55, 3, 3},
         {{0, 0, 2, 2}, {50, 50, 20, 20}, {100, 0, 4, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<zw_rect> rects = c.in;
        // Storage for the full capacity has to exist before the call, which may write a new entry
        // behind the used ones.
        rects.resize(3);
        // Taken from c.in, since rects already has its three entries. The call updates it, and the
        // vector is cut to it afterwards.
        size_t count = c.in.size();
        add_rect(rects.data(), count, 3, c.added);
        rects.resize(count);
        EXPECT_EQ(rects, c.out) << c.what;
    }
}

}  // namespace
}  // namespace zandrel
