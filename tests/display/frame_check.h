// Whole-frame comparisons for the drawing tests: the expected picture is built from the
// pixels a worked example lists, and every byte of the frame is compared.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_state.h"

namespace zandrel {

using Frame = std::array<uint8_t, frame_bytes>;

struct Pixel {
    int x;
    int y;
};

inline Frame frame_with(const std::vector<Pixel>& pixels, uint8_t entry, uint8_t background = 0) {
    Frame f;
    f.fill(background);
    for (const Pixel& p : pixels)
        f[p.y * screen_width + p.x] = entry;
    return f;
}

// The whole frame, reporting the first few pixels that differ.
inline testing::AssertionResult frame_is(const Frame& actual, const Frame& expected) {
    int wrong = 0;
    std::string report;
    for (int i = 0; i < frame_bytes; ++i) {
        if (actual[i] == expected[i]) continue;
        if (++wrong <= 8)
            report += " (" + std::to_string(i % screen_width) + "," +
                      std::to_string(i / screen_width) + ")=" + std::to_string(actual[i]) +
                      " want " + std::to_string(expected[i]);
    }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ:" << report;
}

}  // namespace zandrel
