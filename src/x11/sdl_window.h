// The SDL window module's own record and what its files share: the table and the window's
// lifecycle (sdl_window.cpp), the present pipeline (sdl_present.cpp), the choice of driver and
// renderer (sdl_driver.cpp) and the events (sdl_events.cpp).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"

namespace zandrel::sdl {

inline constexpr int picture_width = fit::picture_width;
inline constexpr int picture_height = fit::picture_height;
inline constexpr size_t picture_pixels = size_t{picture_width} * picture_height;
inline constexpr uint64_t ns_per_second = 1'000'000'000;

}  // namespace zandrel::sdl

struct zw_window {
    bool square_pixels = false;
    bool sharp = true;  // sharp scaling, else nearest neighbour
    bool fullscreen = false;
    bool foreign = false;     // saver mode: the window is not ours to change
    bool idle_saver = false;  // an idle daemon's saver: any input ends it
    int pointer_x = 0;        // where the pointer was when it started
    int pointer_y = 0;
    int x_fd = -1;  // the X connection, waited on directly so that a signal cuts it short
    bool video_started = false;
    bool must_redraw = true;  // borders and all: a new size, an expose
    uint64_t period_ns = zandrel::sdl::ns_per_second / 70;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // with a GPU; otherwise the window surface is drawn
    SDL_Texture* texture = nullptr;    // the scaled picture, at the box's size
    int texture_w = 0;
    int texture_h = 0;

    std::array<uint32_t, zandrel::sdl::picture_pixels> picture{};  // the frame through its colours
    std::array<uint32_t, 256> colours{};                           // those colours, opaque

    // The scaling for the present size of the window, built when the size changes.
    int output_w = -1;
    int output_h = -1;
    zw_rect box{};
    zandrel::fit::AxisScale columns;
    zandrel::fit::AxisScale rows;
    // Two picture rows scaled to the box's width, which picture rows they hold (-1: none)
    // and which to fill next.
    std::array<std::vector<uint32_t>, 2> scaled;
    std::array<int, 2> scaled_source{-1, -1};
    int next_slot = 0;
    std::array<uint32_t, zandrel::sdl::picture_width> mixed_source{};  // two picture rows mixed
    std::vector<uint32_t> mixed;   // and scaled to the box's width
    std::vector<uint32_t> canvas;  // with a GPU, or bounded: the scaled picture, sent in pieces
    bool bounded = false;          // a foreign window too large for a surface of its size
    bool said_bounded = false;

    std::array<SDL_Rect, 128> updates{};  // the window rectangles to send
};

namespace zandrel::sdl {

inline void set_error(char* error, size_t size, const char* text) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", text);
}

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
