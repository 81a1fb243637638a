#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/program_fixture.h"
#include "palette/purplize.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::ch;
using test::HandlerBench;
using test::ScriptedHost;

// Poll 1 ends the title; the read step of the first turn is poll 2, where key is taken; a
// sweep it starts makes its first key poll at poll 3.
void start_with(ScriptedHost& h, KeyText key) {
    h.text_at(1, " ");
    h.keys_at(2, {key});
}

struct Probe {
    int x, y;
    uint8_t entry;
};

void expect_pixels(const DisplayState& ds, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        EXPECT_EQ(test::pixel(ds, p.x, p.y), p.entry) << "pixel (" << p.x << ", " << p.y << ")";
    }
}

TEST(MainLoop, DispatchesEveryListedLetterInEitherCase) {
    struct Case {
        char letter;
        uint64_t stop;  // polls 3.. are the pattern's own, or the next read step
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {'H', 14, {{10, 50, 10}, {11, 50, 0}}},      // columns 0..10 drawn
        {'V', 14, {{50, 10, 10}, {50, 11, 0}}},      // rows 0..10 drawn
        {'B', 13, {{310, 195, 10}, {309, 195, 0}}},  // squares 1..10 at the corner
        {'C', 12, {{170, 100, 10}, {160, 90, 0}}},   // circles 1..10
        {'E', 12, {{170, 100, 10}, {160, 90, 10}}},  // and the tall ellipses reach higher
        {'S', 3, {{1, 1, 255}, {0, 0, 0}}},          // a whole run; never polls
        {'F', 3, {{1, 1, 190}, {0, 0, 0}}},
        {'A', 3, {{128, 120, 99}}},  // the last letter, scale 2, starts there
        {'P', 10, {}},
    };
    for (const Case& c : cases) {
        for (char letter : {c.letter, static_cast<char>(c.letter + ('a' - 'A'))}) {
            SCOPED_TRACE(std::string(1, letter));
            ScriptedHost h;
            start_with(h, ch(letter));
            h.stop_at(c.stop);
            EXPECT_EQ(h.run(), test::stopped);
            expect_pixels(h.ds, c.probes);
            const bool purple = c.letter == 'P';
            EXPECT_EQ(h.ds.palette[220], (purple ? DacEntry{31, 1, 31} : DacEntry{31, 31, 1}));
            if (purple) {
                EXPECT_EQ(test::extent_of(h.ds.frame, 0).count, frame_bytes);
            }
        }
    }
}

TEST(MainLoop, TheFirstTurnOnlySelectsH) {
    ScriptedHost h;
    h.text_at(1, " ");
    // Poll 2 reads nothing and selects H; poll 3 is the second read step, poll 4 comes
    // before H's step 0, so at poll 6 steps 0 and 1 are drawn.
    h.stop_at(6);
    EXPECT_EQ(h.run(), test::stopped);
    expect_pixels(h.ds, {{1, 120, 1}, {2, 120, 0}});
}

TEST(MainLoop, UnlistedAndExtendedKeysStopASweepAndIdle) {
    const KeyText keys[] = {ch('x'),
                            ch('7'),
                            ch(' '),
                            ch(3),
                            KeyText::extended(59),     // Ctrl-C, F1
                            KeyText::extended(0x48),   // cursor up: scan code of H
                            KeyText::extended(0x23)};  // Alt-H
    for (KeyText key : keys) {
        SCOPED_TRACE(testing::Message() << "key " << int(key.bytes[0]) << "," << int(key.bytes[1]));
        ScriptedHost h;
        start_with(h, ch('h'));
        h.keys_at(23, {key});  // before step 20
        const test::Capture& stopped = h.capture_at(24);
        const test::Capture& later = h.capture_at(500);
        h.keys_at(500, {ch('v')});  // a listed key ends the idling
        h.stop_at(512);
        EXPECT_EQ(h.run(), test::stopped);
        EXPECT_EQ(stopped.at(19, 100), 19);
        EXPECT_EQ(stopped.at(20, 100), 0);
        EXPECT_TRUE(later.frame == stopped.frame);
        expect_pixels(h.ds, {{150, 10, 10}, {150, 11, 0}, {19, 11, 19}});
    }
}

TEST(MainLoop, AKeyStopsHVBBeforeTheStepAndCEAfterIt) {
    // The key arrives at the poll of step 20.
    struct Case {
        char letter;
        uint64_t poll;
        Probe last_drawn;
        Probe not_drawn;
    };
    const Case cases[] = {
        {'H', 23, {19, 100, 19}, {20, 100, 0}},   {'V', 23, {100, 19, 19}, {100, 20, 0}},
        {'B', 22, {301, 181, 19}, {300, 180, 0}}, {'C', 22, {181, 100, 20}, {182, 100, 0}},
        {'E', 22, {181, 100, 20}, {182, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        ScriptedHost h;
        start_with(h, ch(c.letter));
        h.keys_at(c.poll, {ch('x')});
        h.stop_at(c.poll + 50);
        EXPECT_EQ(h.run(), test::stopped);
        expect_pixels(h.ds, {c.last_drawn, c.not_drawn});
    }
}

TEST(MainLoop, AKeyTakenByASweepIsDispatchedAtOnce) {
    ScriptedHost h;
    start_with(h, ch('h'));
    h.keys_at(13, {ch('v')});  // H has drawn columns 0..9
    h.stop_at(17);             // V's polls are 14.., so rows 0..2 are drawn
    EXPECT_EQ(h.run(), test::stopped);
    expect_pixels(h.ds, {{50, 2, 2}, {50, 3, 0}, {5, 2, 2}, {5, 3, 5}, {10, 50, 0}});
}

TEST(MainLoop, TheSecondOfTwoQuickKeysIsTakenByTheFirstPoll) {
    ScriptedHost h;
    start_with(h, ch('h'));
    h.keys_at(13, {ch('v'), ch('b')});  // V's first poll, 14, takes b before drawing
    h.stop_at(16);                      // B's polls are 15 (step 1) and 16 (step 2)
    EXPECT_EQ(h.run(), test::stopped);
    expect_pixels(h.ds, {{319, 199, 1}, {318, 199, 0}, {5, 0, 5}, {10, 0, 0}});
}

TEST(MainLoop, ItsOwnLetterRestartsARunningPattern) {
    ScriptedHost h;
    start_with(h, ch('h'));
    // Pass 1 polls at 3..259; pass 2 before step 256 at 260, before step 1 at 515.
    h.keys_at(515, {ch('h')});
    h.stop_at(518);  // the restarted pass 1 has drawn steps 0 and 1
    EXPECT_EQ(h.run(), test::stopped);
    expect_pixels(h.ds, {{0, 9, 0}, {1, 9, 1}, {2, 9, 254}, {3, 9, 253}, {255, 9, 1}});
}

TEST(MainLoop, HandlersThatNeverPollRunToTheirEndWithKeysWaiting) {
    struct Case {
        const char* name;
        Handler handler;
    };
    const Case cases[] = {
        {"S", pattern_s},
        {"F", pattern_f},
        {"A", pattern_a},
        {"P", command_p},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerBench b;
        ASSERT_TRUE(push_key(b.ds, ch('h')));
        EXPECT_EQ(c.handler(b.ps), PatternResult::completed);
        EXPECT_EQ(b.ds.polls, 0u);
        EXPECT_EQ(b.ds.keyboard.count, 1);
        EXPECT_TRUE(b.ps.last_key.empty());
    }
}

}  // namespace
}  // namespace zandrel
