// The browser tab as a real-time host's outside world: the canvas as the window table (the
// page's system record is src/os/browser/). The page side is src/web/library.js (the calls
// below and in base/page_calls.h) and src/web/page.js (keys, taps, the text screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/page_calls.h"
#include "port/window_table.h"
#include "realtime/realtime.h"

namespace zandrel {

// The 320x200 canvas of the page.
const zw_table* canvas_table();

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
// A picture went to the canvas and the page has not had a turn since to show it: 1, else 0.
int zw_web_unseen(void);
double zw_web_refresh_ms(void);
void zw_web_toggle_fullscreen(void);
void zw_web_close(void);
size_t zw_web_arguments(char* buffer, size_t size);
void zw_web_wait_for_restart(void);
}
