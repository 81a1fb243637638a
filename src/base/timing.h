// Time as both hosts count it: nanoseconds, and the machine's refresh of 70 frames a second.
#pragma once

#include <cstdint>

namespace zandrel {

inline constexpr uint64_t ns_per_second = 1'000'000'000;
// One refresh of the period monitor: the budget of modelled work between two frames.
inline constexpr uint64_t frame_ns = ns_per_second / 70;

}  // namespace zandrel
