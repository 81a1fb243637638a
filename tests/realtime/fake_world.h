// One window and one system for the real-time host's tests: a clock that moves only when the
// host sleeps or waits, a window that keeps what it was shown and hands out the events given
// it at their times, and the signals a test asks for. No SDL and no sleeping, so whole runs of
// the program take milliseconds and every figure is exact.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system.h"
#include "base/timing.h"
#include "port/window_table.h"
#include "realtime/realtime.h"

// The fake window: what was shown.
struct zw_window {
    int presents = 0;
    std::vector<uint64_t> presents_ns;  // when each picture went out
    bool title_shown = false;           // a frame went out with the title's magenta gradient
    size_t changed_rects = 0;           // the rectangles of changes handed over, all told
    int64_t changed_area = 0;           // and their pixels
    std::array<uint8_t, 64000> frame{};
    std::array<uint32_t, 256> colours{};
    struct Title {
        uint64_t at_ns;
        std::string text;
    };
    std::vector<Title> titles;  // every title set, when
};

namespace zandrel::fake {

inline constexpr uint64_t ms = 1'000'000;
inline constexpr uint64_t s = 1'000 * ms;

struct TimedEvent {
    uint64_t at_ns;
    zw_event event;
};

inline zw_event text_event(const char* text) {
    zw_event event{};
    event.type = ZW_EVENT_TEXT;
    std::snprintf(event.text, sizeof event.text, "%s", text);
    return event;
}

// The world of one run: the clock, the events, the signals, and the window's record.
struct World {
    uint64_t now = 0;
    std::vector<TimedEvent> events;  // in time order
    size_t next_event = 0;
    uint64_t stop_at = UINT64_MAX;     // a SIGTERM comes then
    uint64_t restart_at = UINT64_MAX;  // a SIGUSR1 comes then
    bool restart_taken = false;
    int open_failure = 0;    // open refuses with this (enum zw_open_failure), when not 0
    std::string open_error;  // and says this; empty: that the foreign window is not there
    zw_open_settings opened{};
    zw_window window;
    bool closed = false;
    uint64_t slept_ns = 0;  // in sleeps and waits
    std::string text;       // standard output
    std::vector<std::string> errors;
    int window_calls_open = 0;  // begun and not ended: must be 0 whenever the host is outside
    std::function<void()> before_capture;  // runs as Print Screen asks for the local time
    uint64_t refresh_ns = frame_ns;        // the display's refresh period
    TimeOfDay time_of_day{12, 0, 0, 0};    // the auto-cycle's seed
    // Sees every picture as it goes out: the frame and its colours (0x00RRGGBB).
    std::function<void(const uint8_t* frame, const uint32_t* colours)> on_present;
    // Print Screen offers its pictures, as the page does, rather than saving them: each kept,
    // a colour (0x00RRGGBB) a pixel, with its name.
    bool offers_pictures = false;
    struct Offer {
        std::string name;
        std::vector<uint32_t> picture;
    };
    std::vector<Offer> offered;

    void at(uint64_t at_ns, zw_event event) { events.push_back({at_ns, event}); }
    // A key as the window system gives it: the key's event, then its text.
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
    // Time passes to `until`, or to a stop signal before it, which cuts waits short.
    void pass_to(uint64_t until) {
        if (stop_at > now) until = std::min(until, stop_at);
        if (until > now) {
            slept_ns += until - now;
            now = until;
        }
    }
};

inline World* world = nullptr;  // the table's functions have only the window to go by

inline zw_window* open(const zw_open_settings* settings, int* failure, char* error, size_t size) {
    world->opened = *settings;
    if (world->open_failure != 0) {
        *failure = world->open_failure;
        if (!world->open_error.empty()) {
            std::snprintf(error, size, "%s", world->open_error.c_str());
        } else {
            std::snprintf(error, size, "there is no window 0x%llx",
                          static_cast<unsigned long long>(settings->foreign_window));
        }
        return nullptr;
    }
    return &world->window;
}

inline int present(zw_window* w, const uint8_t* frame, const uint32_t* colours,
                   const zw_rect* changed, size_t count) {
    ++w->presents;
    w->changed_rects += changed != nullptr ? count : 0;
    for (size_t i = 0; changed != nullptr && i < count; ++i)
        w->changed_area += int64_t{changed[i].w} * changed[i].h;
    w->presents_ns.push_back(world->now);
    std::memcpy(w->frame.data(), frame, w->frame.size());
    std::memcpy(w->colours.data(), colours, sizeof w->colours);
    // The title's entries 1 and 11: red = blue = 63 and 23 (on 6 bits), green 1.
    auto eight = [](uint32_t v) { return (v * 255 + 31) / 63; };
    const uint32_t first = eight(63) << 16 | eight(1) << 8 | eight(63);
    const uint32_t last = eight(23) << 16 | eight(1) << 8 | eight(23);
    if (colours[1] == first && colours[11] == last) w->title_shown = true;
    if (world->on_present) world->on_present(frame, colours);
    return 0;
}

inline int poll_event(zw_window*, zw_event* event) {
    World& w = *world;
    if (w.next_event < w.events.size() && w.events[w.next_event].at_ns <= w.now) {
        *event = w.events[w.next_event++].event;
        return 1;
    }
    return 0;
}

inline void wait_event(zw_window*, uint32_t timeout_ms) {
    World& w = *world;
    uint64_t until = w.now + uint64_t{timeout_ms} * ms;
    if (w.next_event < w.events.size())
        until = std::min(until, std::max(w.now, w.events[w.next_event].at_ns));
    w.pass_to(until);
}

inline uint64_t refresh_period(zw_window*) {
    return world->refresh_ns;
}

inline void toggle_fullscreen(zw_window*) {}

inline void close(zw_window*) {
    world->closed = true;
}

inline void set_title(zw_window* w, const char* title) {
    w->titles.push_back({world->now, title});
}

inline constexpr zw_table table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = open,
    .present = present,
    .poll_event = poll_event,
    .wait_event = wait_event,
    .refresh_period_ns = refresh_period,
    .toggle_fullscreen = toggle_fullscreen,
    .close = close,
    .set_title = set_title,
    .rect_cost = nullptr,
};

inline System system(World& w) {
    System system{
        .context = &w,
        .now_ns = [](void* c) { return static_cast<World*>(c)->now; },
        .sleep_until_ns = [](void* c, uint64_t wake) { static_cast<World*>(c)->pass_to(wake); },
        .time_of_day = [](void* c) { return static_cast<World*>(c)->time_of_day; },
        .write_text = [](void* c, std::string_view t) { static_cast<World*>(c)->text += t; },
        .write_error =
            [](void* c, std::string_view line) {
                static_cast<World*>(c)->errors.emplace_back(line);
            },
        .cpu_seconds = nullptr,
        .local_time =
            [](void* c) {
                World& w = *static_cast<World*>(c);
                if (w.before_capture) w.before_capture();
                std::tm local{};
                local.tm_year = 126;
                local.tm_mday = 1;
                return local;
            },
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
    if (w.offers_pictures) {
        system.offer_picture = [](void* c, const uint8_t* frame, const uint32_t* colours,
                                  std::string_view name) {
            World::Offer offer{std::string(name), std::vector<uint32_t>(64000)};
            for (size_t i = 0; i < offer.picture.size(); ++i)
                offer.picture[i] = colours[frame[i]];
            static_cast<World*>(c)->offered.push_back(offer);
        };
    }
    return system;
}

struct RunResult {
    int status = -1;
    uint64_t ended_at = 0;
};

// A run as the tests give it: the run record and the real-time host's own part.
struct Settings {
    RunSettings run;
    RealtimeSettings realtime;
};

// The program on the real-time host in this world, with the fake window (or none).
inline RunResult run(World& w, const Settings& settings, const zw_table* window = &table) {
    world = &w;
    const System fake_system = system(w);
    RunResult result;
    result.status = run_realtime(settings.run, settings.realtime, window, fake_system);
    result.ended_at = w.now;
    world = nullptr;
    return result;
}

}  // namespace zandrel::fake
