// The real-time host on a clock of our own and a window that only records: no SDL and no
// sleeping, so whole runs of the program take milliseconds and every figure is exact.
#include "realtime/realtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "realtime/pace.h"

namespace zandrel {
namespace {

// A clock that moves only when the host sleeps or waits, and a window that shows nothing.
struct FakeWorld {
    uint64_t now_ns = 1'000'000'000;  // not zero: no origin is special
    std::string out;
    std::vector<std::string> errors;
    bool open_fails = false;

    struct Timed {
        uint64_t at_ns;
        zw_event event;
    };
    std::deque<Timed> events;  // in time order
    std::vector<uint64_t> presents_ns;
    bool closed = false;
    uint64_t slept_ns = 0;

    void at(uint64_t at_ns, zw_event event) { events.push_back({at_ns, event}); }
    void key(uint64_t at_ns, zw_scancode scancode, char text) {
        zw_event down{};
        down.type = ZW_EVENT_KEY_DOWN;
        down.key.scancode = scancode;
        down.key.sym = static_cast<zw_keycode>(text);
        at(at_ns, down);
        zw_event typed{};
        typed.type = ZW_EVENT_TEXT;
        typed.text[0] = text;
        at(at_ns, typed);
    }
};

FakeWorld* world = nullptr;  // the one the table's functions below act on

zw_window* fake_open(const zw_open_settings*, int* failure, char* error, size_t size) {
    if (world->open_fails) {
        *failure = ZW_OPEN_NO_DISPLAY;
        std::snprintf(error, size, "no display for a window (a test)");
        return nullptr;
    }
    return reinterpret_cast<zw_window*>(world);
}
int fake_present(zw_window*, const uint8_t*, const uint32_t*, const zw_rect*, size_t) {
    world->presents_ns.push_back(world->now_ns);
    return 0;
}
int fake_poll(zw_window*, zw_event* event) {
    if (world->events.empty() || world->events.front().at_ns > world->now_ns) return 0;
    *event = world->events.front().event;
    world->events.pop_front();
    return 1;
}
void fake_wait(zw_window*, uint32_t timeout_ms) {
    uint64_t wake = world->now_ns + uint64_t{timeout_ms} * 1'000'000;
    if (!world->events.empty())
        wake = std::min(wake, std::max(world->now_ns, world->events.front().at_ns));
    world->slept_ns += wake - world->now_ns;
    world->now_ns = wake;
}
uint64_t fake_period(zw_window*) {
    return frame_ns;
}
void fake_toggle(zw_window*) {}
void fake_close(zw_window*) {
    world->closed = true;
}

constexpr zw_table fake_table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = fake_open,
    .present = fake_present,
    .poll_event = fake_poll,
    .wait_event = fake_wait,
    .refresh_period_ns = fake_period,
    .toggle_fullscreen = fake_toggle,
    .close = fake_close,
};

System fake_system() {
    return System{
        .context = nullptr,
        .now_ns = [](void*) { return world->now_ns; },
        .sleep_until_ns =
            [](void*, uint64_t wake_ns) {
                if (wake_ns > world->now_ns) {
                    world->slept_ns += wake_ns - world->now_ns;
                    world->now_ns = wake_ns;
                }
            },
        .time_of_day =
            [](void*) {
                return TimeOfDay{12, 0, 0, 0};
            },
        .write_text = [](void*, std::string_view text) { world->out += text; },
        .write_error = [](void*, std::string_view line) { world->errors.emplace_back(line); },
        .cpu_seconds = [](void*) { return 0.0; },
    };
}

class Realtime : public ::testing::Test {
  protected:
    void SetUp() override { world = &w; }
    void TearDown() override { world = nullptr; }
    int run(const RealtimeSettings& settings, const zw_table* table = &fake_table) {
        const System system = fake_system();
        return run_realtime(settings, table, system);
    }
    FakeWorld w;
};

constexpr uint64_t second = ns_per_second;

TEST_F(Realtime, KeysLeadThroughTitlePatternAndFarewell) {
    const uint64_t start = w.now_ns;
    w.key(start + second, ZW_SCANCODE_SPACE, ' ');      // leaves the title
    w.key(start + 3 * second, ZW_SCANCODE_Q, 'q');      // the farewell
    w.key(start + 4 * second, ZW_SCANCODE_SPACE, ' ');  // ends the program
    EXPECT_EQ(run(RealtimeSettings{}), 0);
    EXPECT_EQ(w.out, "Goodbye...\n");
    EXPECT_TRUE(w.closed);
    EXPECT_TRUE(w.errors.empty());
    // The last key came at 4 s: the run ended soon after it, having slept, not spun.
    EXPECT_GE(w.now_ns, start + 4 * second);
    EXPECT_LT(w.now_ns, start + 5 * second);
    EXPECT_GT(w.slept_ns, 3 * second);
}

TEST_F(Realtime, FramesKeepTheBeatAndModelledTimeFollowsTheClock) {
    const uint64_t start = w.now_ns;
    w.key(start, ZW_SCANCODE_SPACE, ' ');
    zw_event quit{};
    quit.type = ZW_EVENT_QUIT;
    w.at(start + 3 * second, quit);
    RealtimeSettings settings;
    settings.arguments = "";
    EXPECT_EQ(run(settings), 0);  // the quit event ends the run from inside a pattern
    ASSERT_GT(w.presents_ns.size(), 100u);
    // H changes the picture every frame: the presents fall one refresh apart.
    size_t on_beat = 0;
    for (size_t i = 1; i < w.presents_ns.size(); ++i) {
        const uint64_t gap = w.presents_ns[i] - w.presents_ns[i - 1];
        if (gap >= frame_ns - 1'000'000 && gap <= frame_ns + 1'000'000) ++on_beat;
    }
    EXPECT_GT(on_beat, (w.presents_ns.size() - 1) * 9 / 10);
    // About 70 frames a second over the two seconds and more that H ran.
    const double seconds = static_cast<double>(w.presents_ns.back() - w.presents_ns.front()) / 1e9;
    EXPECT_NEAR(static_cast<double>(w.presents_ns.size() - 1) / seconds, 70.0, 2.0);
}

TEST_F(Realtime, WithoutAWindowTheProgramSaysSoAndEnds) {
    EXPECT_EQ(run(RealtimeSettings{}, nullptr), 0);
    EXPECT_EQ(w.out, "Do you here something in the title 'Zandrel' that tells\nyou something?\n");
    EXPECT_TRUE(w.presents_ns.empty());
}

TEST_F(Realtime, AWindowThatCannotOpenIsReportedAndTheProgramEnds) {
    w.open_fails = true;
    EXPECT_EQ(run(RealtimeSettings{}), 0);
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], "zandrel: no display for a window (a test)");
    EXPECT_NE(w.out.find("you something?"), std::string::npos);
}

TEST_F(Realtime, NoVgaRefusesTheGraphicsModeWithoutOpeningAWindow) {
    RealtimeSettings settings;
    settings.no_vga = true;
    EXPECT_EQ(run(settings), 0);
    EXPECT_FALSE(w.closed);
    EXPECT_NE(w.out.find("you something?"), std::string::npos);
}

TEST_F(Realtime, StatsComeAsOneLineAtTheEnd) {
    const uint64_t start = w.now_ns;
    w.key(start, ZW_SCANCODE_SPACE, ' ');
    zw_event quit{};
    quit.type = ZW_EVENT_QUIT;
    w.at(start + 5 * second, quit);
    RealtimeSettings settings;
    settings.arguments = "1";
    settings.stats = true;
    EXPECT_EQ(run(settings), 0);
    ASSERT_EQ(w.errors.size(), 1u);  // the --stats line
    EXPECT_EQ(w.errors[0].rfind("zandrel: ", 0), 0u);
    EXPECT_NE(w.errors[0].find("frames presented"), std::string::npos);
    EXPECT_GE(w.now_ns, start + 5 * second);
}

}  // namespace
}  // namespace zandrel
