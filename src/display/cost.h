// The cost model of a period PC: what each service charges to DisplayState::work_ns, in
// modelled nanoseconds. A host that paces the program lets modelled time follow the wall clock
// (times a speed factor); nothing else reads these figures.
#pragma once

#include <cstdint>

namespace zandrel::cost {

inline constexpr uint64_t call_ns = 20'000;         // any drawing or text service call
inline constexpr uint64_t pixel_ns = 25'000;        // a pixel of a line, box or fill written
inline constexpr uint64_t point_ns = 4'000;         // an ellipse point visited, on screen or not
inline constexpr uint64_t glyph_ns = 200'000;       // a character cell painted
inline constexpr uint64_t port_ns = 2'000;          // a DAC port write
inline constexpr uint64_t poll_ns = 5'000;          // a poll_key call
inline constexpr uint64_t turtle_char_ns = 10'000;  // a character the turtle reader fetches

}  // namespace zandrel::cost
