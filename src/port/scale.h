// How the picture's pixels are spread over the window's, one axis at a time, in plain
// integer arithmetic (no SDL here, so it is tested alone).
//
// Sharp scaling: each window pixel covers a stretch of the picture 1/scale pixels long. Where
// that stretch lies inside one picture pixel, the window pixel is a copy of it; where it falls
// across the edge of two, it mixes them by how much of each it covers. So every picture pixel
// stays a block of whole window pixels, with at most one mixed row or column at each edge, and
// a whole-number scale is the same as nearest neighbour. Smaller than the picture, nothing is
// mixed: the window shows the picture pixel under each pixel's centre.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "port/fit.h"
#include "port/window_table.h"

namespace zandrel::fit {

// Mixing weights are in 256ths.
inline constexpr int weight_one = 256;

// What one window pixel shows: weight/256 of picture pixel `source` and the rest of
// source + 1. A weight of weight_one is a plain copy.
struct Tap {
    int source = 0;
    int weight = weight_one;
    friend bool operator==(const Tap&, const Tap&) = default;
};

constexpr Tap nearest_tap(int i, int n, int source_size) {
    return Tap{source_index(i, n, source_size), weight_one};
}

// Window pixel i of n, over a picture axis source_size long.
constexpr Tap sharp_tap(int i, int n, int source_size) {
    if (n < source_size) return nearest_tap(i, n, source_size);
    // In units of 1/n of a picture pixel: the window pixel covers [start, start + m).
    const int64_t m = source_size;
    const int64_t start = int64_t{i} * m;
    const auto k = static_cast<int>(start / n);
    const int64_t edge = int64_t{k + 1} * n;
    if (start + m <= edge) return Tap{k, weight_one};
    const auto weight = static_cast<int>(((edge - start) * weight_one + m / 2) / m);
    if (weight >= weight_one) return Tap{k, weight_one};
    if (weight <= 0) return Tap{k + 1, weight_one};
    return Tap{k, weight};
}

// One axis of a window size: the tap of every window pixel, and the window pixels that show
// each picture pixel (first and last), so that a changed stretch of the picture maps to the
// window pixels it reaches, mixed edges included. Built once a size; then only read.
struct AxisScale {
    int size = 0;         // window pixels
    int source_size = 0;  // picture pixels
    bool sharp = false;
    int repeat = 0;  // a whole-number scale: each picture pixel is this many window pixels
    std::vector<Tap> taps;
    std::vector<int> first_shown;  // -1: the picture pixel is on no window pixel
    std::vector<int> last_shown;
};

inline AxisScale axis_scale(int size, int source_size, bool sharp) {
    AxisScale a;
    a.size = size;
    a.source_size = source_size;
    a.sharp = sharp;
    if (size >= source_size && size % source_size == 0) a.repeat = size / source_size;
    a.taps.resize(static_cast<size_t>(size));
    a.first_shown.assign(static_cast<size_t>(source_size), -1);
    a.last_shown.assign(static_cast<size_t>(source_size), -1);
    auto shows = [&](int source, int i) {
        auto s = static_cast<size_t>(source);
        if (a.first_shown[s] < 0) a.first_shown[s] = i;
        a.last_shown[s] = i;
    };
    for (int i = 0; i < size; ++i) {
        const Tap t = sharp ? sharp_tap(i, size, source_size) : nearest_tap(i, size, source_size);
        a.taps[static_cast<size_t>(i)] = t;
        shows(t.source, i);
        if (t.weight < weight_one) shows(t.source + 1, i);
    }
    return a;
}

// The window pixels [first, last] that show picture pixels [from, to]; first > last when
// none does (a window smaller than the picture skips some).
struct Span {
    int first = 0;
    int last = -1;
    friend bool operator==(const Span&, const Span&) = default;
};

inline Span shown_span(const AxisScale& a, int from, int to) {
    Span s{a.size, -1};
    if (a.source_size <= 0) return s;
    from = std::clamp(from, 0, a.source_size - 1);
    to = std::clamp(to, 0, a.source_size - 1);
    // Skipped picture pixels have no window pixel: look on to the nearest shown one inside.
    for (int k = from; k <= to; ++k) {
        if (a.first_shown[static_cast<size_t>(k)] >= 0) {
            s.first = a.first_shown[static_cast<size_t>(k)];
            break;
        }
    }
    for (int k = to; k >= from; --k) {
        if (a.last_shown[static_cast<size_t>(k)] >= 0) {
            s.last = a.last_shown[static_cast<size_t>(k)];
            break;
        }
    }
    return s;
}

// Mixes two colours 0xAARRGGBB, weight/256 of a and the rest of b, each channel rounded.
constexpr uint32_t mix(uint32_t a, uint32_t b, int weight) {
    const auto wa = static_cast<uint32_t>(weight);
    const uint32_t wb = weight_one - wa;
    const uint32_t rb =
        (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u)) &
        0xFF00FF00u;
    return rb | ag;
}

// Picture pixels [s0, s1] each made k window pixels, from window pixel s0 * k on; k known
// when compiled, so that the copies of each are plain stores.
template <int k>
void repeat_pixels(const uint32_t* from, uint32_t* to, int s0, int s1) {
    uint32_t* out = to + static_cast<ptrdiff_t>(s0) * k;
    for (int s = s0; s <= s1; ++s, out += k) {
        const uint32_t v = from[s];
        for (int i = 0; i < k; ++i)
            out[i] = v;
    }
}

// A line of picture pixels (colours 0xAARRGGBB) scaled over window pixels [x0, x1] of the
// axis: to[x] for each x there.
inline void scale_line(const AxisScale& a, const uint32_t* from, uint32_t* to, int x0, int x1) {
    if (const int k = a.repeat; k > 0) {
        // A whole-number scale: runs of one picture pixel, without reading the taps. The
        // picture pixels cut by x0 or x1 first, then the whole runs between.
        int s0 = x0 / k;
        int s1 = x1 / k;
        if (s0 == s1 || x0 % k != 0) {
            const int end = std::min(s0 * k + k - 1, x1);
            for (int x = x0; x <= end; ++x)
                to[x] = from[s0];
            if (s0 == s1) return;
            ++s0;
        }
        if (x1 % k != k - 1) {
            for (int x = s1 * k; x <= x1; ++x)
                to[x] = from[s1];
            --s1;
        }
        if (s0 > s1) return;
        switch (k) {
            case 1:
                std::copy(from + s0, from + s1 + 1, to + s0);
                break;
            case 2:
                repeat_pixels<2>(from, to, s0, s1);
                break;
            case 3:
                repeat_pixels<3>(from, to, s0, s1);
                break;
            case 4:
                repeat_pixels<4>(from, to, s0, s1);
                break;
            case 6:
                repeat_pixels<6>(from, to, s0, s1);
                break;
            default:
                for (int s = s0; s <= s1; ++s)
                    std::fill_n(to + static_cast<ptrdiff_t>(s) * k, k, from[s]);
        }
        return;
    }
    const Tap* taps = a.taps.data();
    for (int x = x0; x <= x1; ++x) {
        const Tap t = taps[x];
        to[x] = t.weight == weight_one ? from[t.source]
                                       : mix(from[t.source], from[t.source + 1], t.weight);
    }
}

}  // namespace zandrel::fit
