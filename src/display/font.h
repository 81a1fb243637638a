// The character set of the graphics mode's text.
#pragma once

#include <array>
#include <cstdint>

namespace zandrel {

// The 8x8 glyph of a character: 8 rows, bit 7 the leftmost pixel. Blank outside 32..126.
const std::array<uint8_t, 8>& glyph(unsigned char c);

}  // namespace zandrel
