/*
 * Follows a frame of palette indices on its way to the window: take_frame turns it into 32-bit
 * colours in a Picture, then scale_changes or scale_packed enlarges it into an output and lists
 * the rectangles to flush. fit_output has to set up the Scaling before either scaler runs. The
 * central check is that presenting only the changed rectangles leaves the same output as
 * presenting everything, which Window and PackedWindow make easy to compare. Guard pixels around
 * the outputs reveal writes outside the box. The remaining tests cover the rectangle helpers on
 * their own.
 */
#include "port/present.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zandrel::port {
namespace {

// Its top byte is 0x5A, while the picture's pixels carry 0xFF there, so the two can never be
// equal.
constexpr uint32_t guard = 0x5A5A5A5A;  // no colour of the picture: never written by it

// A frame of palette indices and the colours, as a host hands them over.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(picture_pixels, 0);
    // Parentheses ask for 256 zeros; braces would make a vector of the two values 256 and 0.
    std::vector<uint32_t> colours = std::vector<uint32_t>(256, 0);

    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * picture_width + x]; }
};

// The same seed gives the same frame on every run, so a failure can be repeated.
Frame speckled(uint32_t seed) {
    Frame f;
    // The product is cut to 32 bits and shifted down by 8, which leaves the top byte zero: entry 1
    // becomes 0x9E3779.
    for (size_t i = 0; i < f.colours.size(); ++i)
        f.colours[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        // The sum wraps at 32 bits by design. The index is taken from bits 16 to 23 because the
        // low bits of such a generator repeat after a few steps. Seed 7 gives 108 as the first
        // index.
        seed = seed * 1103515245u + 12345u;
        f.pixels[i] = static_cast<uint8_t>(seed >> 16);
    }
    return f;
}

// An output buffer of width x height with a guard band of pixels around it, and the pitch
// wider than the output, so that a write outside the box shows.
struct Output {
    int width;
    int height;
    int margin = 3;
    // Counted in pixels, not bytes, as Target takes it.
    ptrdiff_t pitch = 0;
    std::vector<uint32_t> pixels;

    Output(int w, int h) : width(w), height(h) {
        // Five pixels beyond both margins: 960 wide gives a pitch of 971, so code that took the
        // width for the pitch would land in the wrong place.
        pitch = width + 2 * margin + 5;
        pixels.assign(static_cast<size_t>(pitch) * (height + 2 * margin), guard);
    }
    // Takes coordinates from -margin up to the size plus margin - 1, so the guard band can be read
    // too. At 960 wide, pixel 0,0 is element 3 * 971 + 3 = 2916.
    uint32_t* pixel(int x, int y) {
        return &pixels[static_cast<size_t>((y + margin) * pitch + x + margin)];
    }
    // Starts at the box's corner, so the scaler counts from the box and knows nothing of the
    // borders.
    Target box_target(const Scaling& s) { return Target{pixel(s.box.x, s.box.y), pitch}; }
};

// One window drawn in place. It keeps its picture and output between presents, which a present of
// changes alone relies on.
struct Window {
    std::unique_ptr<Picture> picture = std::make_unique<Picture>();
    Scaling scaling;
    Flush flush{};
    Output out;

    Window(int w, int h, Look look) : out(w, h) {
        // The look goes in before fit_output, which needs it for the shape: 640x400 is filled
        // completely with square pixels but not at 4:3.
        scaling.look = look;
        fit_output(scaling, w, h);
    }
    // A null list means the whole frame. The result is the number of entries of flush that are
    // filled.
    size_t present(const Frame& f, const std::vector<zw_rect>* changed) {
        // The picture has to be brought up to date first, since the scaler reads its pixels from
        // there. Both calls get the same rectangles; otherwise new picture pixels would stay
        // unscaled.
        take_frame(*picture, f.pixels.data(), f.colours.data(),
                   changed != nullptr ? changed->data() : nullptr,
                   changed != nullptr ? changed->size() : 0);
        return scale_changes(*picture, scaling, out.box_target(scaling), changed == nullptr,
                             changed != nullptr ? changed->data() : nullptr,
                             changed != nullptr ? changed->size() : 0, flush);
    }
};

TEST(TakeFrame, AllOfItInNewColoursOnlyTheChangesInTheColoursKept) {
    auto p = std::make_unique<Picture>();
    Frame f;
    f.colours[1] = 0x123456;
    f.colours[2] = 0xABCDEF;
    f.at(0, 0) = 1;
    f.at(319, 199) = 2;
    take_frame(*p, f.pixels.data(), f.colours.data(), nullptr, 0);
    // Colours come without a top byte and are stored with 0xFF in it.
    EXPECT_EQ(p->pixels[0], 0xFF123456u);
    EXPECT_EQ(p->pixels[picture_pixels - 1], 0xFFABCDEFu);
    EXPECT_EQ(p->pixels[1], 0xFF000000u);

    // Changed rectangles keep the colours of the last whole picture, whatever is handed over,
    // and touch nothing outside them (the parts off the picture left out).
    f.colours[1] = 0xFFFFFF;
    // Index 2 shows as 0xABCDEF, the colour kept from the first call.
    f.at(0, 0) = 2;
    f.at(10, 10) = 1;
    f.at(319, 199) = 1;
    // Each of these touches just one picture pixel: -5 + 6 = 1 ends the first after pixel 0,0, and
    // the second begins on the last pixel.
    const std::vector<zw_rect> changed{{-5, -5, 6, 6}, {319, 199, 40, 40}};
    take_frame(*p, f.pixels.data(), f.colours.data(), changed.data(), changed.size());
    EXPECT_EQ(p->pixels[0], 0xFFABCDEFu);
    EXPECT_EQ(p->pixels[picture_pixels - 1], 0xFF123456u);
    EXPECT_EQ(p->pixels[10 * picture_width + 10], 0xFF000000u) << "outside every rectangle";

    // A canvas takes its bytes red first.
    auto canvas = std::make_unique<Picture>();
    // Set before take_frame, because the colours are put in order as they are taken.
    canvas->order = Order::rgba;
    take_frame(*canvas, f.pixels.data(), f.colours.data(), nullptr, 0);
    // A whole frame brings its colours along, so index 1 is white now. White reads the same in
    // both orders; the next check is the one that shows the swap of 0xABCDEF.
    EXPECT_EQ(canvas->pixels[10 * picture_width + 10], 0xFFFFFFFFu);
    EXPECT_EQ(canvas->pixels[0], 0xFFEFCDABu);
}

TEST(ScaleChanges, WorkedExamplesOfTheBoxAndItsPixels) {
    Frame f;
    f.colours[1] = 0xFFFFFF;
    for (int x = 0; x < picture_width; ++x)
        f.at(x, 1) = 1;  // row 1 white, the rest black
    // One white pixel in the black row, so that columns are checked as well as rows.
    f.at(1, 0) = 1;
    struct Case {
        const char* what;
        int width, height;
        Look look;
        zw_rect box;
        // (x, y) in the box and the colour there
        std::vector<std::pair<std::pair<int, int>, uint32_t>> pixels;
    };
    // Sharp, output row 3 has 0.4 of picture row 1: a weight of 102 in 256, and 255 * 102 / 256 =
    // 101.6 rounds to 102, or 0x66. Nearest takes the centre, 3.5 / 3.6 = 0.97, still row 0. At
    // 4x3 the first two centres fall on columns 40 and 120 of row 33, which are black.
    const Case cases[] = {
        {"square pixels at twice the size: blocks of 2x2",
         640,
         400,
         {true, true},
         {0, 0, 640, 400},
         {{{0, 0}, 0xFF000000},
          {{1, 1}, 0xFF000000},
          {{2, 0}, 0xFFFFFFFF},
          {{3, 1}, 0xFFFFFFFF},
          {{4, 1}, 0xFF000000},
          {{0, 2}, 0xFFFFFFFF},
          {{639, 3}, 0xFFFFFFFF},
          {{0, 4}, 0xFF000000}}},
        {"4:3 at 960x720, sharp: rows of 3.6, the fourth 0.6 of row 0 and 0.4 of row 1",
         960,
         720,
         {false, true},
         {0, 0, 960, 720},
         {{{0, 2}, 0xFF000000},
          {{0, 3}, 0xFF666666},  // 255 * 102 / 256, rounded
          {{0, 4}, 0xFFFFFFFF},
          {{3, 0}, 0xFFFFFFFF},
          {{3, 3}, 0xFFFFFFFF}}},
        {"the same, nearest: row 3 shows picture row 0 under its centre",
         960,
         720,
         {false, false},
         {0, 0, 960, 720},
         {{{0, 3}, 0xFF000000}, {{0, 4}, 0xFFFFFFFF}}},
        {"a wide window: the box centred, bars left and right",
         1000,
         720,
         {false, true},
         {20, 0, 960, 720},
         {{{0, 4}, 0xFFFFFFFF}}},
        {"smaller than the picture: the pixel under each centre",
         4,
         3,
         {false, true},
         {0, 0, 4, 3},
         {{{0, 0}, 0xFF000000}, {{1, 0}, 0xFF000000}}},
    };
    for (const Case& c : cases) {
        Window w(c.width, c.height, c.look);
        EXPECT_EQ(w.scaling.box, c.box) << c.what;
        ASSERT_EQ(w.present(f, nullptr), 1u) << c.what;
        // Flush rectangles count from the box's corner: in the 1000 wide window this one starts at
        // 0, not at 20.
        EXPECT_EQ(w.flush[0], (zw_rect{0, 0, c.box.w, c.box.h})) << c.what;
        for (const auto& [at, colour] : c.pixels) {
            EXPECT_EQ(*w.out.pixel(c.box.x + at.first, c.box.y + at.second), colour)
                << c.what << ", at " << at.first << "," << at.second;
        }
        // Nothing outside the box: the borders are the backend's.
        for (int y = -w.out.margin; y < c.height + w.out.margin; ++y) {
            // From the left margin through the right one, so bars and guard band are checked
            // alike.
            for (int x = -w.out.margin; x < c.width + w.out.margin; ++x) {
                const bool inside =
                    x >= c.box.x && x < c.box.x + c.box.w && y >= c.box.y && y < c.box.y + c.box.h;
                if (!inside) {
                    ASSERT_EQ(*w.out.pixel(x, y), guard) << c.what << " " << x << "," << y;
                }
            }
        }
    }
}

// Sizes of every kind: whole-number scales, the 4:3 window's 3.6, a dragged size, a preview,
// smaller than the picture; sharp and nearest, both shapes.
struct Size {
    int width, height;
    Look look;
};
// The 233x150 and 100x61 outputs have fewer pixels than the picture, so a changed picture pixel
// may show nowhere in them.
const Size sizes[] = {
    {960, 720, {false, true}},  {960, 720, {false, false}}, {640, 400, {true, true}},
    {1001, 777, {false, true}}, {565, 317, {false, true}},  {565, 317, {true, false}},
    {233, 150, {false, true}},  {100, 61, {false, false}},  {320, 200, {true, true}},
};

std::string name(const Size& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.look.square_pixels ? " square" : "") + (s.look.sharp ? " sharp" : " nearest");
}

// A second frame that differs from the first in these rectangles (and nowhere else).
std::vector<zw_rect> change(Frame& f, const std::vector<zw_rect>& rects, uint8_t by) {
    // Adding, rather than setting a value, makes each covered pixel differ. Where two rectangles
    // overlap it is raised twice, 77 + 77 = 154, which is still a change; only a sum that is a
    // multiple of 256 would hide one.
    for (const zw_rect& r : rects) {
        // Clipped to the picture, because rectangles may begin at -10 or reach past the last row.
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, picture_height); ++y) {
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, picture_width); ++x)
                f.at(x, y) = static_cast<uint8_t>(f.at(x, y) + by);
        }
    }
    return rects;
}

// Presenting only the changes gives the pixels presenting all of it would, and every window
// pixel that changed lies in a rectangle to flush.
void expect_changes_match_whole(const std::vector<zw_rect>& rects, const char* what) {
    for (const Size& size : sizes) {
        SCOPED_TRACE(name(size) + ", " + what);
        const Frame first = speckled(7);
        // A copy, so both frames share their colours. A present of changes keeps the colours of
        // the last whole one, and different ones here would make the two windows disagree.
        Frame second = first;
        const std::vector<zw_rect> changed = change(second, rects, 77);
        Window w(size.width, size.height, size.look);
        w.present(first, nullptr);
        // Copied before the second present draws over the same buffer.
        const std::vector<uint32_t> before = w.out.pixels;
        const size_t n = w.present(second, &changed);
        // Checked before the loops below use n to index the flush list.
        ASSERT_LE(n, most_rects);

        // This window never saw the first frame, so nothing stale can be left in it.
        Window whole(size.width, size.height, size.look);
        whole.present(second, nullptr);
        // The guard pixels are compared too, so a stray write in the borders fails here.
        ASSERT_EQ(w.out.pixels, whole.out.pixels);

        const zw_rect& box = w.scaling.box;
        for (int y = 0; y < box.h; ++y) {
            for (int x = 0; x < box.w; ++x) {
                // The pointer's distance from the start gives the element number, which finds the
                // same pixel in the earlier copy.
                const size_t i =
                    static_cast<size_t>(w.out.pixel(box.x + x, box.y + y) - w.out.pixels.data());
                // Only a pixel whose colour differs needs a flush; flushing others as well is
                // allowed.
                if (w.out.pixels[i] == before[i]) continue;
                bool flushed = false;
                for (size_t k = 0; k < n && !flushed; ++k) {
                    const zw_rect& r = w.flush[k];
                    flushed = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                }
                ASSERT_TRUE(flushed) << "window pixel " << x << "," << y << " changed unflushed";
            }
        }
    }
}

TEST(ScaleChanges, OnlyTheChangesGiveThePixelsOfAllOfIt) {
    // In the last case the first two rectangles hold no picture pixel, so only the third changes
    // anything.
    const struct {
        const char* what;
        std::vector<zw_rect> rects;
    } cases[] = {
        {"one pixel", {{100, 50, 1, 1}}},
        {"the corners", {{0, 0, 1, 1}, {319, 0, 1, 1}, {0, 199, 1, 1}, {319, 199, 1, 1}}},
        {"a column and a row across the picture", {{160, 0, 1, 200}, {0, 100, 320, 1}}},
        {"overlapping", {{10, 10, 30, 30}, {20, 20, 30, 30}}},
        {"partly off the picture", {{-10, -10, 20, 20}, {310, 190, 50, 50}}},
        {"empty and off the picture", {{5, 5, 0, 5}, {400, 10, 5, 5}, {50, 60, 7, 3}}},
    };
    for (const auto& c : cases)
        expect_changes_match_whole(c.rects, c.what);
}

TEST(ScaleChanges, MoreRectanglesThanItKeepsMergeAndStillCoverEveryChange) {
    std::vector<zw_rect> many;
    // All of them stay on the picture: x is at most 317 and the width at most 3, which ends at
    // 320; y is at most 197 and the height at most 2.
    for (int i = 0; i < 700; ++i)
        many.push_back(zw_rect{(i * 37) % 318, (i * 53) % 198, 1 + i % 3, 1 + i % 2});
    expect_changes_match_whole(many, "700 small ones");
}

// A window drawn by scale_packed: each present's blocks put back at their rectangles' places
// in an output of the window's size, as an X server copies them.
struct PackedWindow {
    // The blocks lie in buffer one after another; flush[i] says where block i belongs in the box
    // and at[i] where it starts in buffer, in pixels.
    std::unique_ptr<Picture> picture = std::make_unique<Picture>();
    Scaling scaling;
    Flush flush{};
    Offsets at{};
    std::vector<uint32_t> buffer;  // the box's size, then a guard band
    Output out;

    PackedWindow(int w, int h, Look look) : out(w, h) {
        scaling.look = look;
        fit_output(scaling, w, h);
        // After fit_output, as the length comes from the box: 960x720 gives 691200 pixels and 64
        // of guard.
        buffer.assign(static_cast<size_t>(scaling.box.w) * scaling.box.h + 64, guard);
    }
    // Packs the changes, checks where the blocks lie and copies them into out, so that the result
    // can be compared with a Window's.
    size_t present(const Frame& f, const std::vector<zw_rect>* changed) {
        const zw_rect* rects = changed != nullptr ? changed->data() : nullptr;
        const size_t count = changed != nullptr ? changed->size() : 0;
        take_frame(*picture, f.pixels.data(), f.colours.data(), rects, count);
        const size_t n = scale_packed(*picture, scaling, buffer.data(), changed == nullptr, rects,
                                      count, flush, at);
        const size_t capacity = buffer.size() - 64;
        // Where the previous block stopped; blocks have to follow in rising order.
        size_t end = 0;
        for (size_t i = 0; i < n; ++i) {
            const zw_rect& r = flush[i];
            // Offsets count pixels of 4 bytes, so 16 of them make 64 bytes. A block of 3x4 at
            // offset 0 ends at 12, and the next starts at 16 or later.
            EXPECT_EQ(at[i] % 16, 0u) << "block " << i << " begins a 64-byte line";
            EXPECT_GE(at[i], end) << "block " << i << " overlaps the one before";
            end = at[i] + static_cast<size_t>(r.w) * r.h;
            EXPECT_LE(end, capacity) << "block " << i << " past the box's size";
            // Within a block the rows follow without a gap, r.w pixels apart, not the window's
            // pitch apart.
            for (int y = 0; y < r.h; ++y) {
                for (int x = 0; x < r.w; ++x) {
                    *out.pixel(scaling.box.x + r.x + x, scaling.box.y + r.y + y) =
                        buffer[at[i] + static_cast<size_t>(y) * r.w + x];
                }
            }
        }
        for (size_t i = capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], guard) << "written past the box's size";
        return n;
    }
};

TEST(ScalePacked, EachBlockHoldsWhatScaleChangesPutsInPlace) {
    // The last case changes no pixel at all, since its rectangles are empty or off the picture, so
    // both windows must stay as the first frame left them.
    const struct {
        const char* what;
        std::vector<zw_rect> rects;
    } cases[] = {
        {"one pixel", {{100, 50, 1, 1}}},
        {"outlines' narrow rectangles", {{10, 10, 3, 9}, {13, 19, 5, 4}, {200, 150, 1, 40}}},
        {"overlapping, partly off the picture", {{-10, -10, 20, 20}, {5, 5, 30, 30}}},
        {"empty and off the picture", {{5, 5, 0, 5}, {400, 10, 5, 5}}},
    };
    for (const auto& c : cases) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(name(size) + ", " + c.what);
            const Frame first = speckled(3);
            Frame second = first;
            const std::vector<zw_rect> changed = change(second, c.rects, 91);
            Window in_place(size.width, size.height, size.look);
            PackedWindow packed(size.width, size.height, size.look);
            in_place.present(first, nullptr);
            ASSERT_EQ(packed.present(first, nullptr), 1u) << "all of it, one block";
            EXPECT_EQ(packed.flush[0], (zw_rect{0, 0, packed.scaling.box.w, packed.scaling.box.h}));
            const size_t n = in_place.present(second, &changed);
            // Equal counts are asserted first, because the loop below compares the lists entry by
            // entry.
            ASSERT_EQ(packed.present(second, &changed), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(packed.flush[i], in_place.flush[i]);
            ASSERT_EQ(packed.out.pixels, in_place.out.pixels);
        }
    }
}

TEST(ScalePacked, BlocksThatWouldNotFitGoAsAllOfIt) {
    // Three times all of the picture: three blocks of the box's size would not fit in one.
    const std::vector<zw_rect> thrice(3, zw_rect{0, 0, picture_width, picture_height});
    const Frame first = speckled(5);
    Frame second = first;
    // Changed once only; the list of three equal rectangles is just what the present is told.
    change(second, {{0, 0, picture_width, picture_height}}, 33);
    PackedWindow packed(960, 720, Look{false, true});
    Window whole(960, 720, Look{false, true});
    packed.present(first, nullptr);
    // Three boxes of 960x720 would need 2073600 pixels where the buffer has room for 691200, so a
    // single block must come back.
    ASSERT_EQ(packed.present(second, &thrice), 1u);
    EXPECT_EQ(packed.flush[0], (zw_rect{0, 0, 960, 720}));
    EXPECT_EQ(packed.at[0], 0u);
    whole.present(second, nullptr);
    EXPECT_EQ(packed.out.pixels, whole.out.pixels);
}

TEST(RectList, KeepsEachRectangleUntilFullThenMergesNeverAllOfIt) {
    RectList list;
    EXPECT_TRUE(list.whole) << "a new list: all of it";
    // The temporary vector lives until the call returns, so its pointer is valid for that long.
    list.add(std::vector<zw_rect>{{0, 0, 1, 1}}.data(), 1);
    EXPECT_TRUE(list.whole) << "all of it takes in any rectangle";
    // Leaves the list empty and no longer whole, so that rectangles are kept from here on.
    list.clear();
    EXPECT_TRUE(list.empty());
    // The first one runs from -5 to 5, and the five columns on the picture remain.
    const std::vector<zw_rect> clipped{{-5, 0, 10, 1}, {0, 0, 0, 9}, {500, 0, 5, 5}};
    list.add(clipped.data(), clipped.size());
    ASSERT_EQ(list.count, 1u) << "clipped, the empty ones left out";
    EXPECT_EQ(list.rects[0], (zw_rect{0, 0, 5, 1}));

    list.clear();
    std::vector<zw_rect> rows;
    // One pixel a row, two columns further each time, so no two neighbours touch.
    for (int y = 0; y < 200; ++y)
        rows.push_back(zw_rect{2 * (y % 100), y, 1, 1});
    list.add(rows.data(), rows.size());
    // The second round brings it to 400 rectangles, enough to fill the list and force merging.
    list.add(rows.data(), rows.size());
    EXPECT_FALSE(list.whole);
    EXPECT_EQ(list.count, most_rects);
    for (const zw_rect& r : rows) {
        bool covered = false;
        for (size_t k = 0; k < list.count && !covered; ++k) {
            const zw_rect& m = list.rects[k];
            // A rectangle must lie wholly inside one entry; being covered by several together does
            // not count.
            covered = r.x >= m.x && r.x + r.w <= m.x + m.w && r.y >= m.y && r.y + r.h <= m.y + m.h;
        }
        EXPECT_TRUE(covered) << r.x << "," << r.y;
    }
    list.add(nullptr, 0);
    EXPECT_TRUE(list.whole) << "nullptr: all of it";

    RectList copy;
    copy_list(list, copy);
    EXPECT_TRUE(copy.whole);
}

TEST(ShownRects, AreTheBoxPixelsThatShowThePictureRectangles) {
    Scaling s;
    fit_output(s, 960, 720);  // sharp, 3 a column and 3.6 a row
    Flush out{};
    const std::vector<zw_rect> changed{{0, 0, 1, 1}, {1, 1, 2, 1}, {0, 0, 0, 0}, {319, 199, 1, 1}};
    // The empty rectangle takes no place, so the fourth one's result is at index 2.
    ASSERT_EQ(shown_rects(s, changed.data(), changed.size(), out), 3u);
    EXPECT_EQ(out[0], (zw_rect{0, 0, 3, 4})) << "row 3 mixes rows 0 and 1";
    // Edges are rounded outwards: row 1 covers 3.6 to 7.2, so rows 3 to 7 show some of it, five in
    // all.
    EXPECT_EQ(out[1], (zw_rect{3, 3, 6, 5}));
    EXPECT_EQ(out[2], (zw_rect{957, 716, 3, 4}));
}

TEST(FitOutput, IsNewOnlyForANewSizeAndNeverSmallerThanAPixel) {
    Scaling s;
    EXPECT_TRUE(fit_output(s, 960, 720));
    EXPECT_FALSE(fit_output(s, 960, 720));
    // The box keeps its size and only moves by 20, yet the output's size is new and that is what
    // counts.
    EXPECT_TRUE(fit_output(s, 1000, 720));
    EXPECT_EQ(s.box, (zw_rect{20, 0, 960, 720}));
    EXPECT_TRUE(fit_output(s, 0, 0)) << "a minimised window";
    EXPECT_EQ(s.box, (zw_rect{0, 0, 1, 1}));
    EXPECT_EQ(s.columns.size, 1);
}

TEST(CopyRects, CopiesTheRectanglesAndNothingElse) {
    // Both are 6 wide and 4 high. The source holds its own element numbers, 0 to 23, so each
    // copied value tells where it came from.
    std::vector<uint32_t> from(6 * 4), to(6 * 4, guard);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<uint32_t>(i);
    // The first covers elements 7, 8, 13 and 14, the second element 5.
    const zw_rect rects[] = {{1, 1, 2, 2}, {5, 0, 1, 1}};
    copy_rects(Target{from.data(), 6}, Target{to.data(), 6}, rects, 2);
    const std::vector<uint32_t> want{guard, guard, guard, guard, guard, 5,  //
                                     guard, 7,     8,     guard, guard, guard, guard, 13,    14,
                                     guard, guard, guard, guard, guard, guard, guard, guard, guard};
    EXPECT_EQ(to, want);
}

}  // namespace
}  // namespace zandrel::port
