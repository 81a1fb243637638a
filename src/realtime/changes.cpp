#include "realtime/changes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display/display_state.h"

namespace zandrel {

namespace {

constexpr int word = sizeof(uint64_t);
constexpr int row_words = screen_width / word;
static_assert(screen_width % word == 0 && row_words <= 64);

// A row's changes split at every unchanged word between them: an outline then gives a narrow
// span where it crosses the row, not one over the gap to the next outline. At most every
// other word starts a span.
constexpr int max_spans = (row_words + 1) / 2;

uint64_t word_at(const uint8_t* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first and the last byte in memory that is not 0 in a word that is not 0.
int low_byte(uint64_t d) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(d) / 8;
    return std::countl_zero(d) / 8;
}
int high_byte(uint64_t d) {
    if constexpr (std::endian::native == std::endian::little) return 7 - std::countl_zero(d) / 8;
    return 7 - std::countr_zero(d) / 8;
}

struct Span {
    int first = 0;
    int last = 0;
};

// The runs of changed words in the rows a and b, each from its first changed byte to its
// last; returns how many (at least one: the rows differ).
int row_spans(const uint8_t* a, const uint8_t* b, std::array<Span, max_spans>& out) {
    // An outline changes a few words of a row: groups of eight words that are equal, found
    // with one test each, are passed over.
    constexpr int group = 8;
    static_assert(row_words % group == 0);
    uint64_t changed = 0;
    for (int g = 0; g < row_words; g += group) {
        uint64_t any = 0;
        for (int k = g; k < g + group; ++k)
            any |= word_at(a + k * word) ^ word_at(b + k * word);
        if (any == 0) continue;
        for (int k = g; k < g + group; ++k)
            changed |= uint64_t{word_at(a + k * word) != word_at(b + k * word)} << k;
    }
    int n = 0;
    while (changed != 0) {
        const int k0 = std::countr_zero(changed);
        const int k1 = k0 + std::countr_one(changed >> k0) - 1;
        const uint64_t d0 = word_at(a + k0 * word) ^ word_at(b + k0 * word);
        const uint64_t d1 = word_at(a + k1 * word) ^ word_at(b + k1 * word);
        out[static_cast<size_t>(n++)] = Span{k0 * word + low_byte(d0), k1 * word + high_byte(d1)};
        changed &= ~uint64_t{0} << k1 << 1;
    }
    return n;
}

int64_t area(const zw_rect& r) {
    return int64_t{r.w} * r.h;
}

// r grown to hold the span on row y (below r, or on its last row, or anywhere when it must).
zw_rect joined(const zw_rect& r, const Span& s, int y) {
    const int x0 = std::min(r.x, s.first);
    const int x1 = std::max(r.x + r.w - 1, s.last);
    const int y0 = std::min(r.y, y);
    const int y1 = std::max(r.y + r.h - 1, y);
    return zw_rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

size_t find_changes(const uint8_t* shown, const uint8_t* frame, ChangedRects& out,
                    int64_t rect_cost) {
    size_t count = 0;
    std::array<int64_t, max_changed_rects> useful{};  // changed spans in each rectangle, in pixels
    std::array<int, max_changed_rects> bottom{};      // the last row of each rectangle
    // The rectangles that reach the row above (open: a span below may join them), and those that
    // reach this row, for the next one.
    std::array<std::array<size_t, max_changed_rects>, 2> lists{};
    size_t open_list = 0;
    size_t open_count = 0;
    int open_row = -2;  // the row the open rectangles end on
    std::array<Span, max_spans> spans{};
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t* a = shown + static_cast<ptrdiff_t>(y) * screen_width;
        const uint8_t* b = frame + static_cast<ptrdiff_t>(y) * screen_width;
        if (std::memcmp(a, b, screen_width) == 0) continue;
        if (open_row != y - 1) open_count = 0;
        const std::array<size_t, max_changed_rects>& open = lists[open_list];
        std::array<size_t, max_changed_rects>& next = lists[open_list ^ 1];
        size_t next_count = 0;
        const int n = row_spans(a, b, spans);
        for (int s = 0; s < n; ++s) {
            const Span& span = spans[static_cast<size_t>(s)];
            const int64_t width = span.last - span.first + 1;
            // Join the rectangle from the row above that grows least, while what that adds
            // beside the span costs less than a rectangle of its own, and while at most a
            // third of the rectangle is unchanged: an outline that slants goes as a staircase
            // of narrow rectangles, not one over the corner it turns. None that this row
            // began, since its spans were split apart.
            size_t best = max_changed_rects;
            int64_t best_growth = 0;
            auto consider = [&](size_t i, bool must) {
                const zw_rect& r = out[i];
                // A span further beside the rectangle than a rectangle's cost adds more than
                // that: no need to work out by how much.
                if (!must &&
                    (span.first - (r.x + r.w) > rect_cost || r.x - span.last > rect_cost + 1))
                    return;
                const zw_rect grown = joined(r, span, y);
                const int64_t growth = area(grown) - area(r);
                if (!must && (growth - width > rect_cost ||
                              2 * area(grown) > 3 * (useful[i] + width) + 2 * rect_cost))
                    return;
                if (best == max_changed_rects || growth < best_growth) {
                    best = i;
                    best_growth = growth;
                }
            };
            for (size_t k = 0; k < open_count; ++k)
                consider(open[k], false);
            if (best == max_changed_rects && count < out.size()) {
                best = count++;
                out[best] = zw_rect{span.first, y, static_cast<int>(width), 1};
                useful[best] = width;
                bottom[best] = -1;
            } else {
                // Past the last rectangle, the one that grows least takes the span.
                if (best == max_changed_rects) {
                    for (size_t i = 0; i < count; ++i)
                        consider(i, true);
                }
                out[best] = joined(out[best], span, y);
                useful[best] += width;
            }
            if (bottom[best] != y) next[next_count++] = best;
            bottom[best] = y;
        }
        open_list ^= 1;
        open_count = next_count;
        open_row = y;
    }
    return count;
}

void copy_changes(const uint8_t* frame, uint8_t* shown, const zw_rect* rects, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const zw_rect& r = rects[i];
        for (int y = r.y; y < r.y + r.h; ++y) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(y) * screen_width + r.x;
            std::memcpy(shown + at, frame + at, static_cast<size_t>(r.w));
        }
    }
}

}  // namespace zandrel
