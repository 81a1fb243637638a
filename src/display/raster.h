// Small helpers the drawing services share: the clip rectangle and rounding.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/display_state.h"

namespace zandrel::raster {

inline constexpr int32_t x_last = screen_width - 1;
inline constexpr int32_t y_last = screen_height - 1;

// Signed comparisons done as one unsigned compare per axis.
inline bool on_screen(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) <= static_cast<uint32_t>(x_last) &&
           static_cast<uint32_t>(y) <= static_cast<uint32_t>(y_last);
}

inline int32_t offset(int32_t x, int32_t y) {
    return y * screen_width + x;
}

// A run of bytes on one row, by the C library's memset. Where the compiler can bound the length
// it expands memset inline as a string instruction, several times slower for rows of a few
// hundred bytes; the empty asm hides the bound, so the call stays a plain jump to the library.
inline void fill_run(uint8_t* at, std::size_t length, uint8_t entry) {
    asm("" : "+r"(length));
    std::memset(at, entry, length);
}

// Nearest whole number, ties to even, without depending on the FPU rounding mode. Exact for
// every finite float widened to double; infinities come back unchanged.
inline double round_half_even(double v) {
    if (!std::isfinite(v)) return v;
    const double below = std::floor(v);
    const double fraction = v - below;
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace zandrel::raster
