#include "host/changes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display/display_state.h"

namespace zandrel {

namespace {

// A rectangle costs the window a request of its own: worth about a row of pixels.
constexpr int64_t rect_cost = screen_width;

uint64_t word_at(const uint8_t* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether the 32 bytes at a and b are the same, in four words and one branch.
bool same_block(const uint8_t* a, const uint8_t* b) {
    uint64_t d = 0;
    for (int i = 0; i < 32; i += 8)
        d |= word_at(a + i) ^ word_at(b + i);
    return d == 0;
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

// The first and last byte where the rows a and b differ; they differ somewhere. Blocks of 32
// bytes first, then words, then the byte inside the word from its lowest or highest set bit.
void differing_span(const uint8_t* a, const uint8_t* b, int& first, int& last) {
    constexpr int block = 32;
    constexpr int word = sizeof(uint64_t);
    static_assert(screen_width % block == 0);
    int x = 0;
    while (same_block(a + x, b + x))
        x += block;
    while (word_at(a + x) == word_at(b + x))
        x += word;
    first = x + low_byte(word_at(a + x) ^ word_at(b + x));
    int end = screen_width;
    while (same_block(a + end - block, b + end - block))
        end -= block;
    while (word_at(a + end - word) == word_at(b + end - word))
        end -= word;
    last = end - word + high_byte(word_at(a + end - word) ^ word_at(b + end - word));
}

int64_t area(const zw_rect& r) {
    return int64_t{r.w} * r.h;
}

zw_rect joined(const zw_rect& r, int first, int last, int y) {
    const int x0 = std::min(r.x, first);
    const int x1 = std::max(r.x + r.w - 1, last);
    return zw_rect{x0, r.y, x1 - x0 + 1, y - r.y + 1};
}

}  // namespace

size_t find_changes(const uint8_t* shown, const uint8_t* frame, ChangedRects& out) {
    size_t count = 0;
    int64_t useful = 0;  // changed rows' spans in the last rectangle, in pixels
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t* a = shown + static_cast<ptrdiff_t>(y) * screen_width;
        const uint8_t* b = frame + static_cast<ptrdiff_t>(y) * screen_width;
        if (std::memcmp(a, b, screen_width) == 0) continue;
        int first = 0;
        int last = 0;
        differing_span(a, b, first, last);
        if (count > 0) {
            zw_rect& r = out[count - 1];
            const zw_rect grown = joined(r, first, last, y);
            const int64_t span = last - first + 1;
            // Join the row below while at most half of the rectangle would be unchanged.
            const bool next_row = r.y + r.h == y;
            if (count == out.size() ||
                (next_row && area(grown) <= 2 * (useful + span) + rect_cost)) {
                r = grown;
                useful += span;
                continue;
            }
        }
        out[count++] = zw_rect{first, y, last - first + 1, 1};
        useful = last - first + 1;
    }
    return count;
}

}  // namespace zandrel
