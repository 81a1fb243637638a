// The one conversion from the DAC's 6-bit intensities to the 8-bit colours of today's
// screens and files: the nearest 8-bit value, so 0 stays 0 and 63 becomes 255. Only the low
// six bits count, as on the adapter.
#pragma once

#include <array>
#include <cstdint>

#include "display/display_state.h"

namespace zandrel {

constexpr uint8_t eight_bit(uint8_t v) {
    return static_cast<uint8_t>((static_cast<uint32_t>(v & 0x3F) * 255 + 31) / 63);
}

// The palette as 0x00RRGGBB colours.
inline std::array<uint32_t, 256> colours_of(const std::array<DacEntry, 256>& palette) {
    std::array<uint32_t, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const DacEntry& e = palette[i];
        colours[i] = static_cast<uint32_t>(eight_bit(e.red)) << 16 |
                     static_cast<uint32_t>(eight_bit(e.green)) << 8 | eight_bit(e.blue);
    }
    return colours;
}

}  // namespace zandrel
