/*
 * Turns indexed frames into 32-bit pixels and scales them into a window's buffer. take_frame keeps
 * the coloured picture in Picture, fit_output prepares the box and the axis scales in Scaling, and
 * the scaling calls read both, so both must have run first. Changes travel as picture rectangles
 * until shown_rects turns them into box rectangles, which bound the drawing and are handed back
 * for flushing. Scaling also holds the scratch rows, so two scaling calls must not use the same
 * one at once.
 */
#include "port/present.h"

#include <algorithm>
#include <cstring>

#include "port/rects.h"

namespace zandrel::port {

namespace {

// 0x00RRGGBB as an opaque pixel of the order.
constexpr uint32_t opaque(uint32_t colour, Order order) {
    if (order == Order::bgra) return 0xFF000000u | colour;
    // Red and blue change places: 0x00123456 becomes 0xFF563412.
    return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

}  // namespace

void take_frame(Picture& p, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
                size_t count) {
    if (changed == nullptr) {
        // The converted colours stay in p, since the partial path below never reads the colours
        // argument.
        for (size_t i = 0; i < p.colours.size(); ++i)
            p.colours[i] = opaque(colours[i], p.order);
        for (size_t i = 0; i < picture_pixels; ++i)
            p.pixels[i] = p.colours[frame[i]];
        return;
    }
    for (size_t n = 0; n < count; ++n) {
        const zw_rect r = clip_rect(changed[n], picture_width, picture_height);
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t row = static_cast<size_t>(y) * picture_width + static_cast<size_t>(r.x);
            const uint8_t* in = frame + row;
            uint32_t* out = p.pixels.data() + row;
            for (int x = 0; x < r.w; ++x)
                out[x] = p.colours[in[x]];
        }
    }
}

Look look_of(const zw_open_settings& settings) {
    return Look{settings.square_pixels != 0, settings.scaling != ZW_SCALING_NEAREST};
}

bool fit_output(Scaling& s, int width, int height) {
    // Clamped before the comparison, so a 0x0 output is stored as 1x1 and a repeat of it counts as
    // unchanged.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == s.output_w && height == s.output_h) return false;
    s.output_w = width;
    s.output_h = height;
    const zw_rect b = fit::picture_box(width, height, s.look.square_pixels);
    // For one look the scales depend on the box's size alone: at 4:3, going from 1000x600 to
    // 1100x600 keeps an 800x600 box and only moves it from x 100 to 150.
    if (b.w != s.box.w || b.h != s.box.h || s.columns.taps.empty()) {
        s.columns = fit::axis_scale(b.w, picture_width, s.look.sharp);
        s.rows = fit::axis_scale(b.h, picture_height, s.look.sharp);
        s.row.assign(static_cast<size_t>(b.w), 0);
    }
    s.box = b;
    return true;
}

void RectList::add(const zw_rect* changed, size_t n) {
    // Once whole, single rectangles add nothing until clear().
    if (whole) return;
    if (changed == nullptr) {
        whole = true;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        add_rect(rects.data(), count, rects.size(),
                 clip_rect(changed[i], picture_width, picture_height));
}

void copy_list(const RectList& from, RectList& to) {
    to.whole = from.whole;
    to.count = from.count;
    std::copy(from.rects.begin(), from.rects.begin() + static_cast<ptrdiff_t>(from.count),
              to.rects.begin());
}

size_t shown_rects(const Scaling& s, const zw_rect* changed, size_t count, Flush& out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const zw_rect& c = changed[i];
        if (c.w <= 0 || c.h <= 0) continue;
        const fit::Span xs = fit::shown_span(s.columns, c.x, c.x + c.w - 1);
        const fit::Span ys = fit::shown_span(s.rows, c.y, c.y + c.h - 1);
        // Spans include both ends, so an empty one has first past last; hence also the + 1 in the
        // sizes below.
        if (xs.first > xs.last || ys.first > ys.last) continue;
        add_rect(out.data(), n, out.size(),
                 zw_rect{xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1});
    }
    return n;
}

namespace {

// Scales box rectangle r into the pixels from `to` on, a row of r every pitch pixels.
void scale_into(const Picture& p, Scaling& s, uint32_t* to, ptrdiff_t pitch, const zw_rect& r) {
    const int x0 = r.x;
    const int x1 = r.x + r.w - 1;
    const size_t row_bytes = static_cast<size_t>(r.w) * sizeof(uint32_t);
    uint32_t* row = s.row.data();
    // Source -1 names no picture row, so the first row is scaled afresh and not copied from what
    // s.row held before.
    fit::Tap above{-1, 0};
    for (int y = r.y; y < r.y + r.h; ++y) {
        const fit::Tap tap = s.rows.taps[static_cast<size_t>(y)];
        if (tap != above) {
            above = tap;
            const uint32_t* from = &p.pixels[static_cast<size_t>(tap.source) * picture_width];
            // Any weight but weight_one also reads the picture row below, so a tap on row 199 must
            // carry weight_one.
            if (tap.weight != fit::weight_one) {
                // The two picture rows mixed over the columns these box columns read.
                const fit::Tap first = s.columns.taps[static_cast<size_t>(x0)];
                const fit::Tap last = s.columns.taps[static_cast<size_t>(x1)];
                // A last column that mixes reads its right neighbour as well, so that one must be
                // in s.mixed too.
                const int end = last.weight < fit::weight_one ? last.source + 1 : last.source;
                for (int c = first.source; c <= end; ++c) {
                    s.mixed[static_cast<size_t>(c)] =
                        fit::mix(from[c], from[c + picture_width], tap.weight);
                }
                from = s.mixed.data();
            }
            fit::scale_line(s.columns, from, row, x0, x1);
        }
        // s.row is indexed by box column, while the destination starts at r's own corner.
        std::memcpy(to + static_cast<ptrdiff_t>(y - r.y) * pitch, row + x0, row_bytes);
    }
}

// The pixels of a 64-byte line.
constexpr size_t line_pixels = 64 / sizeof(uint32_t);

}  // namespace

void scale_rect(const Picture& p, Scaling& s, Target t, const zw_rect& r) {
    scale_into(p, s, t.origin + static_cast<ptrdiff_t>(r.y) * t.pitch + r.x, t.pitch, r);
}

size_t scale_changes(const Picture& p, Scaling& s, Target t, bool whole, const zw_rect* changed,
                     size_t count, Flush& out) {
    if (whole || changed == nullptr) {
        out[0] = zw_rect{0, 0, s.box.w, s.box.h};
        scale_rect(p, s, t, out[0]);
        return 1;
    }
    const size_t n = shown_rects(s, changed, count, out);
    for (size_t i = 0; i < n; ++i)
        scale_rect(p, s, t, out[i]);
    return n;
}

size_t scale_packed(const Picture& p, Scaling& s, uint32_t* buffer, bool whole,
                    const zw_rect* changed, size_t count, Flush& out, Offsets& at) {
    if (!whole && changed != nullptr) {
        const size_t n = shown_rects(s, changed, count, out);
        const size_t capacity = static_cast<size_t>(s.box.w) * static_cast<size_t>(s.box.h);
        size_t end = 0;
        for (size_t i = 0; i < n; ++i) {
            at[i] = end;
            const auto pixels = static_cast<size_t>(area(out[i]));
            // Rounds up to whole lines of 16 pixels: a 50-pixel block takes 64.
            end += (pixels + line_pixels - 1) / line_pixels * line_pixels;
        }
        // Rounding can push the blocks past the box's size, which is all the buffer holds; then
        // the whole box is drawn as one block and replaces the first entries of out and at.
        if (end <= capacity) {
            for (size_t i = 0; i < n; ++i)
                scale_into(p, s, buffer + at[i], out[i].w, out[i]);
            return n;
        }
    }
    out[0] = zw_rect{0, 0, s.box.w, s.box.h};
    at[0] = 0;
    scale_into(p, s, buffer, s.box.w, out[0]);
    return 1;
}

void copy_rects(Target from, Target to, const zw_rect* rects, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const zw_rect& r = rects[i];
        for (int y = r.y; y < r.y + r.h; ++y) {
            // A rectangle keeps its place in both buffers, whose pitches may differ; memcpy needs
            // the two not to overlap.
            std::memcpy(to.origin + y * to.pitch + r.x, from.origin + y * from.pitch + r.x,
                        static_cast<size_t>(r.w) * sizeof(uint32_t));
        }
    }
}

}  // namespace zandrel::port
