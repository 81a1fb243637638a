#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/timing.h"
#include "port/present.h"
#include "port/rects.h"

namespace zandrel {

namespace {

// library.js writes the event's fields at these offsets.
static_assert(offsetof(zw_web_event, mod) == 12 && offsetof(zw_web_event, text) == 20);

constexpr int width = port::picture_width;
constexpr int height = port::picture_height;

// The canvas's one picture, its bytes the canvas's RGBA; the page scales it.
struct CanvasWindow {
    port::Picture picture{.order = port::Order::rgba};
    // What changed, clipped, as the page takes it.
    std::array<zw_rect, 128> rects{};
    // A picture went to the canvas and the page has not had a turn since to show it.
    bool unseen = false;
};

CanvasWindow canvas;

zw_window* canvas_open(const zw_open_settings*, int* failure, char* error, size_t error_size) {
    if (zw_web_open() == 0) {
        *failure = ZW_OPEN_NO_DISPLAY;
        std::snprintf(error, error_size, "this page cannot draw on a canvas here");
        return nullptr;
    }
    canvas.unseen = false;
    return reinterpret_cast<zw_window*>(&canvas);
}

int canvas_present(zw_window*, const uint8_t* frame, const uint32_t* colours,
                   const zw_rect* changed, size_t count) {
    size_t n = 0;
    if (changed == nullptr) {
        // New colours, or the first picture: all of it.
        canvas.rects[n++] = zw_rect{0, 0, width, height};
    } else {
        // Only what lies on the canvas; more than the page takes go as the box around them.
        n = keep_rects(changed, count, width, height, canvas.rects.data(), canvas.rects.size());
        if (n == 0) return 0;
    }
    port::take_frame(canvas.picture, frame, colours,
                     changed == nullptr ? nullptr : canvas.rects.data(), n);
    zw_web_present(reinterpret_cast<const uint8_t*>(canvas.picture.pixels.data()),
                   canvas.rects.data(), n);
    canvas.unseen = true;
    return 0;
}

void yielded() {
    canvas.unseen = false;
}

int canvas_poll_event(zw_window*, zw_event* event) {
    // The page shows a picture only between two of its tasks. A run behind its pace never
    // sleeps, so give the page its turn here, once a picture.
    if (canvas.unseen) {
        zw_web_sleep(0);
        yielded();
    }
    zw_web_event e{};
    if (zw_web_poll(&e) == 0) return 0;
    *event = zw_event{};
    event->type = e.type;
    event->key.scancode = static_cast<zw_scancode>(e.scancode);
    event->key.sym = static_cast<zw_keycode>(e.sym);
    event->key.mod = static_cast<uint16_t>(e.mod);
    event->repeat = e.repeat;
    std::memcpy(event->text, e.text, sizeof event->text);
    event->text[ZW_TEXT_SIZE - 1] = 0;
    return 1;
}

// Input on the page always ends a wait (page.js), so a wait for an event alone costs
// nothing at all, and needs no bound.
void canvas_wait_event(zw_window*, uint32_t timeout_ms) {
    zw_web_wait(timeout_ms);
    yielded();
}

uint64_t canvas_refresh_period_ns(zw_window*) {
    return static_cast<uint64_t>(zw_web_refresh_ms() * 1e6);
}

void canvas_toggle_fullscreen(zw_window*) {
    zw_web_toggle_fullscreen();
}

void canvas_close(zw_window*) {
    zw_web_close();
}

constexpr zw_table table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = canvas_open,
    .present = canvas_present,
    .poll_event = canvas_poll_event,
    .wait_event = canvas_wait_event,
    .refresh_period_ns = canvas_refresh_period_ns,
    .toggle_fullscreen = canvas_toggle_fullscreen,
    .close = canvas_close,
    .set_title = nullptr,  // no title notices yet
    .rect_cost = nullptr,
};

uint64_t page_now_ns(void*) {
    return static_cast<uint64_t>(emscripten_get_now() * 1e6);  // performance.now(), in ms
}

void page_sleep_until_ns(void*, uint64_t wake_ns) {
    const uint64_t now = page_now_ns(nullptr);
    // Whole milliseconds, rounded up: waking early would only mean another short sleep.
    const uint64_t ms = wake_ns > now ? (wake_ns - now + 999'999) / 1'000'000 : 0;
    zw_web_sleep(static_cast<uint32_t>(std::min<uint64_t>(ms, ns_per_second / 1'000'000)));
    yielded();
}

TimeOfDay page_time_of_day(void*) {
    std::array<int32_t, 4> t{};
    zw_web_time_of_day(t.data());
    return TimeOfDay{t[0], t[1], t[2], t[3]};
}

void page_write_text(void*, std::string_view text) {
    zw_web_write_text(text.data(), text.size());
}

void page_write_error(void*, std::string_view line) {
    zw_web_write_error(line.data(), line.size());
}

}  // namespace

const zw_table* canvas_table() {
    return &table;
}

System page_system() {
    return System{
        .context = nullptr,
        .now_ns = page_now_ns,
        .sleep_until_ns = page_sleep_until_ns,
        .time_of_day = page_time_of_day,
        .write_text = page_write_text,
        .write_error = page_write_error,
        .cpu_seconds = nullptr,
    };
}

std::string page_arguments() {
    std::array<char, 4096> buffer{};
    const size_t n = zw_web_arguments(buffer.data(), buffer.size());
    return std::string(buffer.data(), std::min(n, buffer.size()));
}

void wait_for_restart() {
    zw_web_wait_for_restart();
}

}  // namespace zandrel
