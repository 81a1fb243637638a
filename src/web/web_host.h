// The browser tab as a real-time host's outside world: the canvas as the window table, and the
// page's clock, timers, local time and text as the system record. The page side is
// src/web/library.js (the calls below) and src/web/page.js (keys, taps, the text screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "port/window_table.h"
#include "realtime/realtime.h"

namespace zandrel {

// The 320x200 canvas of the page.
const zw_table* canvas_table();

// performance.now(), timers that yield to the page, the local clock, the page's text screen,
// Print Screen's picture as a download.
System page_system();

// The command tail: the page's query string, decoded (index.html?5 gives "5").
std::string page_arguments();

// After the end of a run: the text screen stays until a key or a tap asks for a new run.
void wait_for_restart();

}  // namespace zandrel

// The page side.
extern "C" {
// One event from the page's queue in the form below: 1, or 0 when none waits.
struct zw_web_event {
    int32_t type;
    int32_t scancode;
    int32_t sym;
    int32_t mod;
    int32_t repeat;
    char text[ZW_TEXT_SIZE];
};
int zw_web_open(void);
// The 320x200 picture, of which the rectangles (inside it, none empty) changed.
void zw_web_present(const uint8_t* rgba, const zw_rect* rects, size_t count);
int zw_web_poll(zw_web_event* event);
void zw_web_wait(uint32_t timeout_ms);  // yields until an event or the timeout
void zw_web_sleep(uint32_t ms);         // yields for that long
double zw_web_refresh_ms(void);
void zw_web_toggle_fullscreen(void);
void zw_web_close(void);
void zw_web_time_of_day(int32_t* fields);  // hours, minutes, seconds, hundredths
void zw_web_write_text(const char* text, size_t length);
void zw_web_write_error(const char* text, size_t length);
// The 320x200 picture as RGBA, downloaded as a PNG of this name.
void zw_web_offer_picture(const uint8_t* rgba, const char* name, size_t length);
size_t zw_web_arguments(char* buffer, size_t size);
void zw_web_wait_for_restart(void);
}
