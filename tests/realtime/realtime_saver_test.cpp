// Saver mode and signals in the real-time host, on a window table of our own and a clock that
// moves only when the host sleeps or waits: what is shown, which keys the program gets, and
// how the run ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "realtime/realtime.h"
#include "realtime/saver.h"

// The fake window: what was shown, and the events waiting to be taken.
struct zw_window {
    int presents = 0;
    bool title_shown = false;  // a frame went out with the title's magenta gradient
    std::array<uint8_t, 64000> frame{};
    std::array<uint32_t, 256> colours{};
};

namespace zandrel {
namespace {

constexpr uint64_t ms = 1'000'000;
constexpr uint64_t s = 1'000 * ms;

struct TimedEvent {
    uint64_t at_ns;
    zw_event event;
};

// The world of one run: the clock, the events, the signals, and the window's record.
struct World {
    uint64_t now = 0;
    std::vector<TimedEvent> events;
    size_t next_event = 0;
    uint64_t stop_at = UINT64_MAX;     // a SIGTERM comes then
    uint64_t restart_at = UINT64_MAX;  // a SIGUSR1 comes then
    bool restart_taken = false;
    int open_failure = 0;  // open refuses with this, when not 0
    zw_open_settings opened{};
    zw_window window;
    std::string text;  // standard output
    std::vector<std::string> errors;
    int window_calls_open = 0;  // begun and not ended: must be 0 whenever the host is outside
};

World* world = nullptr;  // the table's functions have only the window to go by

zw_event text_event(const char* text) {
    zw_event event{};
    event.type = ZW_EVENT_TEXT;
    std::snprintf(event.text, sizeof event.text, "%s", text);
    return event;
}

zw_window* fake_open(const zw_open_settings* settings, int* failure, char* error, size_t size) {
    world->opened = *settings;
    if (world->open_failure != 0) {
        *failure = world->open_failure;
        std::snprintf(error, size, "there is no window 0x%llx",
                      static_cast<unsigned long long>(settings->foreign_window));
        return nullptr;
    }
    return &world->window;
}

int fake_present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect*,
                 size_t) {
    ++w->presents;
    std::memcpy(w->frame.data(), frame, w->frame.size());
    std::memcpy(w->colours.data(), colours, sizeof w->colours);
    // The title's entries 1 and 11: red = blue = 63 and 23 (on 6 bits), green 1.
    auto eight = [](uint32_t v) { return (v * 255 + 31) / 63; };
    const uint32_t first = eight(63) << 16 | eight(1) << 8 | eight(63);
    const uint32_t last = eight(23) << 16 | eight(1) << 8 | eight(23);
    if (colours[1] == first && colours[11] == last) w->title_shown = true;
    return 0;
}

int fake_poll_event(zw_window*, zw_event* event) {
    World& w = *world;
    if (w.next_event < w.events.size() && w.events[w.next_event].at_ns <= w.now) {
        *event = w.events[w.next_event++].event;
        return 1;
    }
    return 0;
}

void fake_wait_event(zw_window*, uint32_t timeout_ms) {
    World& w = *world;
    uint64_t until = w.now + uint64_t{timeout_ms} * ms;
    if (w.next_event < w.events.size())
        until = std::min(until, std::max(w.now, w.events[w.next_event].at_ns));
    // A signal cuts the wait short, as it does the real one.
    if (w.stop_at > w.now) until = std::min(until, w.stop_at);
    w.now = until;
}

uint64_t fake_refresh(zw_window*) {
    return s / 70;
}

void fake_toggle(zw_window*) {}
void fake_close(zw_window*) {}

const zw_table fake_table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = fake_open,
    .present = fake_present,
    .poll_event = fake_poll_event,
    .wait_event = fake_wait_event,
    .refresh_period_ns = fake_refresh,
    .toggle_fullscreen = fake_toggle,
    .close = fake_close,
};

System fake_system(World& w) {
    return System{
        .context = &w,
        .now_ns = [](void* c) { return static_cast<World*>(c)->now; },
        .sleep_until_ns =
            [](void* c, uint64_t wake) {
                World& w = *static_cast<World*>(c);
                w.now = std::max(w.now, w.stop_at > w.now ? std::min(wake, w.stop_at) : wake);
            },
        .time_of_day =
            [](void*) {
                return TimeOfDay{12, 0, 0, 0};
            },
        .write_text = [](void* c, std::string_view t) { static_cast<World*>(c)->text += t; },
        .write_error =
            [](void* c, std::string_view line) {
                static_cast<World*>(c)->errors.emplace_back(line);
            },
        .cpu_seconds = nullptr,
        .stop_requested =
            [](void* c) { return static_cast<World*>(c)->now >= static_cast<World*>(c)->stop_at; },
        .take_restart =
            [](void* c) {
                World& w = *static_cast<World*>(c);
                if (w.restart_taken || w.now < w.restart_at) return false;
                w.restart_taken = true;
                return true;
            },
        .window_call =
            [](void* c, bool begins) {
                static_cast<World*>(c)->window_calls_open += begins ? 1 : -1;
            },
        .entropy = [](void*) { return uint64_t{42}; },
    };
}

struct RunResult {
    int status = -1;
    uint64_t ended_at = 0;
};

RunResult run(World& w, const RealtimeSettings& settings) {
    world = &w;
    const System system = fake_system(w);
    RunResult result;
    result.status = run_realtime(settings, &fake_table, system);
    result.ended_at = w.now;
    world = nullptr;
    return result;
}

RealtimeSettings saver_settings(char pattern, std::optional<double> cycle) {
    RealtimeSettings settings;
    settings.saver = true;
    settings.foreign_window = 0x1234;
    settings.first_pattern = pattern;
    settings.cycle_seconds = cycle;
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
        RealtimeSettings window;
        window.arguments = "2";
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
    run(typed, RealtimeSettings{});

    World option;
    option.stop_at = 4 * s;
    option.events = {{300 * ms, text_event("x")}};
    RealtimeSettings settings;
    settings.first_pattern = 'S';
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
        RealtimeSettings settings =
            c.saver ? saver_settings('H', std::nullopt) : RealtimeSettings{};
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

TEST(RealtimeSaverTest, AWindowThatDoesNotExistEndsWithStatusTwoBeforeTheProgramStarts) {
    struct Case {
        int failure;
        int status;
    };
    for (Case c : {Case{ZW_OPEN_NO_SUCH_WINDOW, 2}, Case{ZW_OPEN_NO_DISPLAY, 1}}) {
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
        RealtimeSettings settings =
            c.saver ? saver_settings('H', std::nullopt) : RealtimeSettings{};
        const RunResult result = run(w, settings);
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(w.window.presents, 0);
    }
}

TEST(SaverTest, CycleTailCarriesTheSecondsAsTheProgramReadsThem) {
    struct Case {
        std::optional<double> cycle;
        const char* tail;
        bool saver;
        const char* want;
    };
    for (Case c : {
             Case{std::nullopt, "", true, "10"},
             Case{std::nullopt, "", false, ""},
             Case{std::nullopt, "7 seconds", true, "7 seconds"},
             Case{0.0, "", true, "0"},
             Case{2.5, "", false, "2.5"},
             Case{6000.7, "", true, "6000.7"},
             Case{0.1, "", true, "0.1"},
         }) {
        EXPECT_EQ(cycle_tail(c.cycle, c.tail, c.saver), c.want) << c.want;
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
