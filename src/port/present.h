// The present path every window backend shares: the frame through its colours, fitted to the
// output and scaled (sharp or nearest) into any 32-bit buffer with a pitch, only what changed,
// and the rectangles of the buffer to flush. A backend keeps only its platform's calls: where
// the buffer is, and how its rectangles reach the screen.
//
// A present in a backend, in order: take_frame, fit_output for the output's size (a new size
// draws everything again), then scale_changes into the buffer, and flush what it returns.
// Only fit_output allocates, and only for a new size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"

namespace zandrel::port {

inline constexpr int picture_width = fit::picture_width;
inline constexpr int picture_height = fit::picture_height;
inline constexpr size_t picture_pixels = size_t{picture_width} * picture_height;

// The most rectangles the present path keeps for one present or one buffer; past this, each
// further rectangle is merged into the one it grows least. Twice what the change finder gives
// a frame, so that a buffer two presents behind stays exact.
inline constexpr size_t most_rects = 256;

// The order of a pixel's bytes in memory, from the lowest address: B, G, R, A for the windows
// (0xAARRGGBB), R, G, B, A for a canvas (0xAABBGGRR).
enum class Order { bgra, rgba };

// The frame through its colours, kept from one present to the next.
struct Picture {
    Order order = Order::bgra;
    std::array<uint32_t, picture_pixels> pixels{};
    std::array<uint32_t, 256> colours{};  // opaque, in the picture's order
};

// Takes the frame (one byte a pixel) through colours (0x00RRGGBB): all of it when changed is
// nullptr (the first picture, new colours), else only the count changed rectangles, clipped
// to the picture, in the colours kept from the last whole one.
void take_frame(Picture& p, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
                size_t count);

// How the settings ask the picture to be shown.
struct Look {
    bool square_pixels = false;  // 8:5, not the monitor's 4:3
    bool sharp = true;           // sharp scaling, else nearest neighbour
};
Look look_of(const zw_open_settings& settings);

// The picture's box in an output of some size, and the scaling of each axis to it.
struct Scaling {
    Look look;
    int output_w = -1;
    int output_h = -1;
    zw_rect box{};  // in output pixels
    fit::AxisScale columns;
    fit::AxisScale rows;
    // Two picture rows mixed, for a row across an edge, and a row of the box scaled once and
    // copied to each row that shows it.
    std::array<uint32_t, picture_width> mixed{};
    std::vector<uint32_t> row;
};

// Fits the picture to an output of width x height (at least 1x1): true when the size is new,
// and then all of it must be drawn again. The scales are built here, once a size.
bool fit_output(Scaling& s, int width, int height);

// Where the box's top left pixel is in a 32-bit buffer, and the pixels from one row to the
// next.
struct Target {
    uint32_t* origin = nullptr;
    ptrdiff_t pitch = 0;
};

// A bounded list of picture rectangles (say, what a buffer does not show yet), or all of it.
// Past most_rects, rectangles merge; the list falls back to all of the picture only when
// told to.
struct RectList {
    std::array<zw_rect, most_rects> rects{};
    size_t count = 0;
    bool whole = true;

    void add_all() { whole = true; }
    // The table's changed rectangles: nullptr is all of the picture.
    void add(const zw_rect* changed, size_t n);
    void clear() {
        whole = false;
        count = 0;
    }
    bool empty() const { return !whole && count == 0; }
};
void copy_list(const RectList& from, RectList& to);

// Box rectangles of the buffer to flush, in box pixels.
using Flush = std::array<zw_rect, most_rects>;

// The box rectangles that show the count picture rectangles (those shown on no pixel left
// out), into out; how many.
size_t shown_rects(const Scaling& s, const zw_rect* changed, size_t count, Flush& out);

// Scales box rectangle r of the picture into the target: each row a copy of one picture row,
// or a mix of two across an edge; a row that shows what the row above it shows is a copy of
// that row.
void scale_rect(const Picture& p, Scaling& s, Target t, const zw_rect& r);

// Scales what changed into the target: with whole (or changed nullptr) all of the box, else
// the count picture rectangles. The box rectangles drawn go into out; returns how many.
size_t scale_changes(const Picture& p, Scaling& s, Target t, bool whole, const zw_rect* changed,
                     size_t count, Flush& out);
inline size_t scale_changes(const Picture& p, Scaling& s, Target t, const RectList& changes,
                            Flush& out) {
    return scale_changes(p, s, t, changes.whole, changes.rects.data(), changes.count, out);
}

// Where each box rectangle of a packed present lies in the buffer, in pixels from its start.
using Offsets = std::array<size_t, most_rects>;

// Scales what changed as scale_changes does, but each box rectangle into a block of its own,
// its rows one after another each its width long, the blocks one after another from the start
// of a buffer of the box's size (aligned to 64 bytes), each beginning a 64-byte line. For an
// output that copies a rectangle from wherever it lies (an X server's shared image): the
// writes and the copies then go through only lines of pixels that are sent, in one stretch of
// memory, not a few pixels of each of the box's rows. With whole (or changed nullptr), or when
// the blocks would not fit, all of the box is one block of the box's width. The box rectangles
// go into out and their blocks' offsets into at; returns how many.
size_t scale_packed(const Picture& p, Scaling& s, uint32_t* buffer, bool whole,
                    const zw_rect* changed, size_t count, Flush& out, Offsets& at);

// Copies the n box rectangles from one buffer of the box's layout into another.
void copy_rects(Target from, Target to, const zw_rect* rects, size_t n);

}  // namespace zandrel::port
