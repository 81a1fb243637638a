// Saver mode and signals in the real-time host, on a window table of our own and a clock that
// moves only when the host sleeps or waits: what is shown, which keys the program gets, and
// how the run ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "realtime/fake_world.h"
#include "realtime/realtime.h"
#include "realtime/saver.h"

namespace zandrel {
namespace {

using fake::ms;
using fake::run;
using fake::RunResult;
using fake::s;
using fake::text_event;
using fake::World;

fake::Settings saver_settings(char pattern, std::optional<double> cycle) {
    fake::Settings settings;
    settings.realtime.window.saver = 1;
    settings.realtime.window.foreign_window = 0x1234;
    settings.run.first_pattern = pattern;
    settings.run.cycle_seconds = cycle;
    return settings;
}

// Saver mode is a person who pressed a key and the pattern's letter at once: from then on the
// picture is exactly that person's, while the title and the palette's message are never shown.
TEST(RealtimeSaverTest, SaverModeIsAPersonPressingAKeyAndThePatternAtOnce) {
    for (char pattern : {'F', 'E'}) {
        World saver;
        saver.stop_at = 6 * s;
        const RunResult s1 = run(saver, saver_settings(pattern, 2.0));
        EXPECT_EQ(s1.status, 0);
        EXPECT_EQ(saver.opened.saver, 1);
        EXPECT_EQ(saver.opened.foreign_window, 0x1234u);
        EXPECT_GT(saver.window.presents, 100);
        EXPECT_FALSE(saver.window.title_shown);
        EXPECT_EQ(saver.text, "");

        World person;
        person.stop_at = 6 * s;
        const char letter[2] = {static_cast<char>(pattern + ('a' - 'A')), 0};
        person.events = {{0, text_event(" ")}, {0, text_event(letter)}};
        fake::Settings window;
        window.run.arguments = "2";
        run(person, window);
        EXPECT_TRUE(person.window.title_shown);
        EXPECT_EQ(saver.window.frame, person.window.frame) << pattern;
        EXPECT_EQ(saver.window.colours, person.window.colours) << pattern;
    }
}

// --pattern in the window presses its letter after the person's first key, which leaves the
// title: the same as typing both.
TEST(RealtimeSaverTest, PatternInTheWindowIsPressedAfterTheFirstKey) {
    World typed;
    typed.stop_at = 4 * s;
    typed.events = {{300 * ms, text_event("x")}, {300 * ms, text_event("s")}};
    run(typed, fake::Settings{});

    World option;
    option.stop_at = 4 * s;
    option.events = {{300 * ms, text_event("x")}};
    fake::Settings settings;
    settings.run.first_pattern = 'S';
    run(option, settings);
    EXPECT_EQ(option.window.frame, typed.window.frame);
    EXPECT_EQ(option.window.colours, typed.window.colours);
}

// Keys that reach saver mode (the daemon grabs them, but a preview's window may pass some)
// change nothing: not Q, not a pattern letter, not P.
TEST(RealtimeSaverTest, SaverModeIgnoresEveryKey) {
    World quiet;
    quiet.stop_at = 5 * s;
    run(quiet, saver_settings('C', 0.0));

    World pressed;
    pressed.stop_at = 5 * s;
    for (uint64_t t = 500 * ms; t < 5 * s; t += 500 * ms) {
        for (const char* key : {"q", " ", "h", "p"})
            pressed.events.push_back({t, text_event(key)});
    }
    zw_event key{};
    key.type = ZW_EVENT_KEY_DOWN;
    key.key.scancode = ZW_SCANCODE_ESCAPE;
    key.key.sym = ZW_KEY_ESCAPE;
    pressed.events.push_back({4 * s, key});
    const RunResult result = run(pressed, saver_settings('C', 0.0));
    EXPECT_EQ(result.status, 0);
    EXPECT_GE(result.ended_at, 5 * s);
    EXPECT_EQ(pressed.window.frame, quiet.window.frame);
    EXPECT_EQ(pressed.text, "");
}

// A stop request ends the run with status 0 within a frame, wherever the program is: on the
// title, drawing, or waiting after an unlisted key; every call into the window has returned.
TEST(RealtimeSaverTest, StopRequestEndsTheRunAtOnceWithStatusZero) {
    struct Case {
        const char* name;
        bool saver;
        std::vector<const char*> keys;
    };
    const std::vector<Case> cases = {
        {"saver", true, {}},
        {"title", false, {}},
        {"drawing", false, {" ", "c"}},
        {"idle", false, {" ", "c", "x"}},
    };
    for (const Case& c : cases) {
        World w;
        w.stop_at = 3 * s + 7 * ms;
        for (const char* key : c.keys)
            w.events.push_back({100 * ms, text_event(key)});
        fake::Settings settings = c.saver ? saver_settings('H', std::nullopt) : fake::Settings{};
        const RunResult result = run(w, settings);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_LE(result.ended_at, w.stop_at + 20 * ms) << c.name;
        EXPECT_EQ(w.window_calls_open, 0) << c.name;
        EXPECT_EQ(w.text, "") << c.name;
    }
}

// A restart request starts the cycle over: a pattern pressed as its key at once, and the next
// switch a whole period later. With the cycle off the picture then stays that pattern's.
TEST(RealtimeSaverTest, RestartRequestPressesAPatternAndRestartsThePeriod) {
    World plain;
    plain.stop_at = 6 * s;
    run(plain, saver_settings('C', 0.0));

    World restarted;
    restarted.stop_at = 6 * s;
    restarted.restart_at = 2 * s;
    run(restarted, saver_settings('C', 0.0));
    EXPECT_TRUE(restarted.restart_taken);
    // The pattern picked (entropy 42 and the clock) starts over from its beginning.
    EXPECT_NE(restarted.window.frame, plain.window.frame);

    // Before the first pattern draws, a restart changes nothing.
    World early;
    early.stop_at = 6 * s;
    early.restart_at = 0;
    run(early, saver_settings('C', 0.0));
    EXPECT_EQ(early.window.frame, plain.window.frame);
}

// No window: the program never starts. A window that does not exist is the caller's error
// (status 2), no display a failure (1), and a desktop that another saver of ours covers
// already is nothing left to do (0).
TEST(RealtimeSaverTest, NoWindowEndsBeforeTheProgramStartsWithTheStatusOfWhy) {
    struct Case {
        int failure;
        int status;
    };
    for (Case c : {Case{ZW_OPEN_NO_SUCH_WINDOW, 2}, Case{ZW_OPEN_NO_DISPLAY, 1},
                   Case{ZW_OPEN_ALREADY_COVERED, 0}}) {
        World w;
        w.open_failure = c.failure;
        const RunResult result = run(w, saver_settings('H', std::nullopt));
        EXPECT_EQ(result.status, c.status);
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_EQ(w.errors[0], "zandrel: there is no window 0x1234");
        EXPECT_EQ(w.text, "");  // not the two lines of a missing display
        EXPECT_EQ(w.window.presents, 0);
    }
}

// A window that opened but can show nothing (a visual of 8 bits) is said and fails the run,
// in saver mode before the program starts, in the window after its lines for a machine
// without the graphics mode.
TEST(RealtimeSaverTest, AWindowThatCannotBeDrawnInFailsTheRunWithStatusOne) {
    struct Case {
        bool saver;
        const char* text;
    };
    for (Case c : {Case{true, ""}, Case{false,
                                        "Do you here something in the title 'Zandrel' that tells\n"
                                        "you something?\n"}}) {
        SCOPED_TRACE(c.saver ? "saver" : "window");
        World w;
        w.open_failure = ZW_OPEN_CANNOT_DRAW;
        fake::Settings settings = c.saver ? saver_settings('H', std::nullopt) : fake::Settings{};
        const RunResult result = run(w, settings);
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(w.window.presents, 0);
    }
}

TEST(SaverTest, PickPatternGivesEveryLetter) {
    std::string seen;
    for (uint64_t bits = 0; bits < 200; ++bits) {
        const char letter = pick_pattern(bits * 1'000'003);
        ASSERT_NE(std::string_view("HVBSCEFA").find(letter), std::string_view::npos);
        if (seen.find(letter) == std::string::npos) seen += letter;
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(SaverTest, RestartCyclePressesTheLetterAndRestartsTheCountdown) {
    DisplayState ds;
    ds.event.state = EventState::armed;
    ds.event.period_ticks = 182;
    ds.event.countdown = 3;
    ds.event.pending = true;
    restart_cycle(ds, 'V');
    EXPECT_EQ(ds.keyboard.count, 1);
    EXPECT_EQ(ds.keyboard.keys[ds.keyboard.head], KeyText::character('V'));
    EXPECT_EQ(ds.event.countdown, 182u);
    EXPECT_FALSE(ds.event.pending);

    DisplayState off;
    restart_cycle(off, 'A');
    EXPECT_EQ(off.event.state, EventState::off);
    EXPECT_EQ(off.keyboard.count, 1);
}

}  // namespace
}  // namespace zandrel
