/*
 * Checks the font through glyph(), which gives eight row bytes for each character code: which
 * codes have a picture, that no two pictures are the same, and which way round the bits lie.
 */
#include <gtest/gtest.h>

#include <set>

#include "display/font.h"

namespace zandrel {
namespace {

bool blank(const std::array<uint8_t, 8>& g) {
    for (const uint8_t row : g)
        if (row != 0) return false;
    return true;
}

TEST(Font, PrintableCharactersOnlyAndNoneAlike) {
    std::set<std::array<uint8_t, 8>> seen;
    // c is an int because an unsigned char would wrap from 255 to 0 and the loop would never end.
    for (int c = 0; c < 256; ++c) {
        const auto& g = glyph(static_cast<unsigned char>(c));
        if (c <= ' ' || c > '~') {
            EXPECT_TRUE(blank(g)) << "code " << c;
            continue;
        }
        EXPECT_FALSE(blank(g)) << "'" << static_cast<char>(c) << "'";
        EXPECT_TRUE(seen.insert(g).second) << "'" << static_cast<char>(c) << "' repeats a glyph";
    }
}

TEST(Font, RightmostColumnStaysDarkSoCharactersNeverTouch) {
    for (int c = ' '; c <= '~'; ++c)
        for (const uint8_t row : glyph(static_cast<unsigned char>(c)))
            EXPECT_EQ(row & 1, 0) << "'" << static_cast<char>(c) << "'";
}

// Both letters are needed: 0xC0 is the two leftmost columns, and a mirrored font would swap which
// letter lights them.
TEST(Font, BitSevenIsTheLeftmostPixel) {
    // 'L' is a stem on the left with a foot; 'J' hangs on the right.
    EXPECT_EQ(glyph('L')[0] & 0xC0, 0xC0);
    EXPECT_EQ(glyph('L')[0] & 0x0F, 0);
    EXPECT_EQ(glyph('J')[3] & 0xC0, 0);
    EXPECT_NE(glyph('J')[3] & 0x0C, 0);
}

}  // namespace
}  // namespace zandrel
