// The X11 module's own record (SDL on its X11 driver) and what its files share: the table and
// the window's lifecycle (sdl_window.cpp), the present (sdl_present.cpp), the choice of driver
// and renderer (sdl_driver.cpp) and the events (sdl_events.cpp).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "port/open.h"
#include "port/present.h"
#include "port/window_table.h"
#include "x11/x11_shm.h"

struct zw_window {
    bool fullscreen = false;
    bool foreign = false;     // saver mode: the window is not ours to change
    bool idle_saver = false;  // an idle daemon's saver: any input ends it
    int pointer_x = 0;        // where the pointer was when it started
    int pointer_y = 0;
    int x_fd = -1;  // the X connection, waited on directly so that a signal cuts it short
    bool video_started = false;
    bool must_redraw = true;  // borders and all: a new size, an expose
    uint64_t period_ns = zandrel::port::ns_per_second / 70;

    SDL_Window* window = nullptr;
    // On X without a GPU, the box in memory shared with the server; otherwise SDL draws.
    zandrel::x11::SharedImage* shared = nullptr;
    SDL_Renderer* renderer = nullptr;  // with a GPU; otherwise the window surface is drawn
    SDL_Texture* texture = nullptr;    // the scaled picture, at the box's size
    int texture_w = 0;
    int texture_h = 0;

    zandrel::port::Picture picture;
    zandrel::port::Scaling scaling;
    // With a GPU, bounded, or on a surface of another format: the scaled picture at the box's
    // size, sent in pieces.
    std::vector<uint32_t> canvas;
    bool bounded = false;  // a foreign window too large for a surface of its size
    bool said_bounded = false;

    zandrel::port::Flush flush{};                               // box rectangles drawn
    std::array<SDL_Rect, zandrel::port::most_rects> updates{};  // and the window's to send
    zandrel::port::Offsets offsets{};  // or where each lies in the shared memory
};

namespace zandrel::sdl {

using zandrel::port::set_error;

// Starts SDL's video on the one driver that can serve what is there; false with the reason
// when there is no display to show a window on.
bool start_video(bool saver, char* error, size_t error_size);
// Whether to draw through SDL's accelerated renderer rather than the window surface.
bool gpu_renderer_wanted();

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count);
int poll_event(zw_window* w, zw_event* out);
void wait_event(zw_window* w, uint32_t timeout_ms);

}  // namespace zandrel::sdl
