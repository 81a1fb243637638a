// Saver mode as a person at the keyboard would run it: the host types what the program's own
// rules need, and the program stays exactly as it is. The cycle's seconds go in the command
// tail, a key leaves the title at once, and the first pattern is pressed as its key, so that
// it is waiting when the main loop first reads.
#pragma once

#include <cstdint>

#include "display/display_state.h"

namespace zandrel {

// The letter of one of the patterns, from any 64 bits that differ between runs.
char pick_pattern(uint64_t entropy);

// Saver mode's start: a key that ends the title's wait, then the first pattern's letter.
void press_start_keys(DisplayState& ds, char first_pattern);

// SIGUSR1: the cycle starts over from the pattern given, pressed as its key, and the next
// switch comes a whole period from now.
void restart_cycle(DisplayState& ds, char pattern);

}  // namespace zandrel
