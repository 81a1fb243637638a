#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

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
};

CanvasWindow canvas;

zw_window* canvas_open(const zw_open_settings*, int* failure, char* error, size_t error_size) {
    if (zw_web_open() == 0) {
        *failure = ZW_OPEN_NO_DISPLAY;
        std::snprintf(error, error_size, "this page cannot draw on a canvas here");
        return nullptr;
    }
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
    return 0;
}

int canvas_poll_event(zw_window*, zw_event* event) {
    // The page shows a picture only between two of its tasks. A run behind its pace never
    // sleeps, so give the page its turn here, once a picture.
    if (zw_web_unseen() != 0) zw_web_sleep(0);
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

}  // namespace

const zw_table* canvas_table() {
    return &table;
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
