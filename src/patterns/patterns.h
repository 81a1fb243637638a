// The eight patterns, each a handler of the dispatch table drawing over whatever the previous
// one left, and the one table of them that everything else reads: the dispatch, the
// auto-cycle's and saver mode's picks, the option checks and --help, the manual, the
// desktop's settings and the page. A new pattern is its file, its row and its build line.
#pragma once

#include <array>
#include <string_view>

#include "patterns/framework.h"

namespace zandrel {

PatternResult pattern_h(ProgramState& ps);
PatternResult pattern_v(ProgramState& ps);
PatternResult pattern_b(ProgramState& ps);
PatternResult pattern_s(ProgramState& ps);
PatternResult pattern_c(ProgramState& ps);
PatternResult pattern_e(ProgramState& ps);
PatternResult pattern_f(ProgramState& ps);
PatternResult pattern_a(ProgramState& ps);

struct Pattern {
    char letter;  // its key, upper case
    Handler handler;
    const char* name;  // what --help's keys and the menus call it
    const char* help;  // what it draws, for the manual
    int cycle_place;   // its number in the auto-cycle's pick, from 1
};

// In the order the keys are listed; the first is the one drawn before any key.
inline constexpr auto patterns = std::to_array<Pattern>({
    {'H', pattern_h, "horizontal bars", "columns sweep left to right and back", 1},
    {'V', pattern_v, "vertical bars", "rows sweep down and back up", 6},
    {'B', pattern_b, "bigger and bigger boxes", "squares growing from the bottom right corner", 4},
    {'S', pattern_s, "squares", "rectangles from the edges inwards and out again", 5},
    {'C', pattern_c, "circles", "concentric, around the middle", 3},
    {'E', pattern_e, "ellipses and circles", "circles crossed by a tall and a flat ellipse", 2},
    {'F', pattern_f, "frames", "three layers of colour", 8},
    {'A', pattern_a, "the letter logo", "growing and shrinking", 7},
});

// The row of an upper-case letter; nullptr for any other character.
constexpr const Pattern* find_pattern(char letter) {
    for (const Pattern& pattern : patterns) {
        if (pattern.letter == letter) return &pattern;
    }
    return nullptr;
}

// The table's own rules: capital letters of their own (P and Q are commands), and places in
// the cycle that number the patterns from 1 with none left out.
constexpr bool patterns_well_formed() {
    bool placed[patterns.size() + 1] = {};
    for (const Pattern& pattern : patterns) {
        if (pattern.letter < 'A' || pattern.letter > 'Z' || pattern.letter == 'P' ||
            pattern.letter == 'Q' || find_pattern(pattern.letter) != &pattern)
            return false;
        if (pattern.cycle_place < 1 || pattern.cycle_place > static_cast<int>(patterns.size()) ||
            placed[pattern.cycle_place])
            return false;
        placed[pattern.cycle_place] = true;
    }
    return true;
}
static_assert(patterns_well_formed());

}  // namespace zandrel
