/*
 * Settles the command tail from the cycle options, and queues key presses with a held pattern
 * letter slipped in behind the first.
 */
#include "base/run.h"

#include <array>
#include <cstdio>

#include "display/input.h"

namespace zandrel {

std::string cycle_tail(std::optional<double> cycle_seconds, const std::string& tail, bool saver) {
    if (!cycle_seconds) {
        if (!tail.empty() || !saver) return tail;
        // Saver mode with an empty tail ends up as the word "10".
        cycle_seconds = saver_default_cycle_seconds;
    }
    // Nine digits bring back the 32-bit number the program reads.
    std::array<char, 32> word{};
    std::snprintf(word.data(), word.size(), "%.9g", *cycle_seconds);
    return word.data();
}

int press_key(DisplayState& ds, KeyText key, char& pending_pattern) {
    int dropped = push_key(ds, key) ? 0 : 1;
    if (pending_pattern != 0) {
        dropped += push_key(ds, KeyText::character(pending_pattern)) ? 0 : 1;
        // Cleared even when the letter was dropped, so it is tried once; a full buffer then gives
        // 2.
        pending_pattern = 0;
    }
    return dropped;
}

}  // namespace zandrel
