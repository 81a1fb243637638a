// Small sums over the port's rectangles, shared by the hosts and the recorder that take a
// present's changed rectangles: each keeps a fixed number and may be handed any.
#pragma once

#include <algorithm>
#include <cstddef>

#include "port/window_table.h"

namespace zandrel {

constexpr bool empty(const zw_rect& r) {
    return r.w <= 0 || r.h <= 0;
}

// The smallest rectangle that holds both (an empty one holds nothing).
constexpr zw_rect rect_union(const zw_rect& a, const zw_rect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w);
    const int y1 = std::max(a.y + a.h, b.y + b.h);
    return zw_rect{x0, y0, x1 - x0, y1 - y0};
}

// The part of r inside a width x height picture (w or h 0 where none is). Worked in wider
// numbers, so that no rectangle a caller hands over can overflow the sum of its edges.
constexpr zw_rect clip_rect(const zw_rect& r, int width, int height) {
    const long long x0 = std::max<long long>(r.x, 0);
    const long long y0 = std::max<long long>(r.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(r.x) + std::max(r.w, 0), width);
    const long long y1 =
        std::min<long long>(static_cast<long long>(r.y) + std::max(r.h, 0), height);
    if (x0 >= x1 || y0 >= y1) return zw_rect{0, 0, 0, 0};
    return zw_rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0)};
}

constexpr long long area(const zw_rect& r) {
    return empty(r) ? 0 : static_cast<long long>(r.w) * r.h;
}

// Adds r (an empty one adds nothing) to the count rectangles of rects, which has room for
// capacity: as a rectangle of its own while there is room, else merged into the one whose
// area grows least by taking it. So the list always covers all it was given.
constexpr void add_rect(zw_rect* rects, size_t& count, size_t capacity, const zw_rect& r) {
    if (empty(r) || capacity == 0) return;
    if (count < capacity) {
        rects[count++] = r;
        return;
    }
    size_t best = 0;
    long long least = -1;
    for (size_t i = 0; i < count; ++i) {
        const long long growth = area(rect_union(rects[i], r)) - area(rects[i]);
        if (least < 0 || growth < least) {
            best = i;
            least = growth;
            if (growth == 0) break;  // inside one already
        }
    }
    rects[best] = rect_union(rects[best], r);
}

// Puts the changes, each clipped to the picture, the empty ones left out, into out; more than
// capacity go as the one box around them all. Returns how many it put.
constexpr size_t keep_rects(const zw_rect* changes, size_t count, int width, int height,
                            zw_rect* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t kept = 0;
    bool boxed = false;
    for (size_t i = 0; i < count; ++i) {
        const zw_rect r = clip_rect(changes[i], width, height);
        if (empty(r)) continue;
        if (!boxed && kept < capacity) {
            out[kept++] = r;
            continue;
        }
        for (size_t k = 1; k < kept; ++k)
            out[0] = rect_union(out[0], out[k]);
        out[0] = rect_union(out[0], r);
        kept = 1;
        boxed = true;
    }
    return kept;
}

}  // namespace zandrel
