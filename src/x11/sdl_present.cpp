// The present: the port's present path scales what changed into memory shared with the X
// server, which copies it to the window (x11_shm.h); where the server cannot share memory,
// onto the window surface, into a canvas sent in pieces to a window too large for a surface,
// or to the GPU's texture, and SDL sends the rectangles it drew.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "x11/sdl_window.h"
#include "x11/x11_foreign.h"
#include "x11/x11_shm.h"

namespace zandrel::sdl {

namespace {

// Fits the picture to an output of width x height; a new size is drawn whole, and a canvas at
// the box's size is made where wanted, once a size, never while presenting at it.
void fit_output(zw_window& w, int width, int height, bool canvas) {
    if (!port::fit_output(w.scaling, width, height)) return;
    w.must_redraw = true;
    if (canvas) w.canvas.assign(static_cast<size_t>(w.scaling.box.w) * w.scaling.box.h, 0);
}

// The canvas as the present path's buffer.
port::Target canvas_target(zw_window& w) {
    return port::Target{w.canvas.data(), w.scaling.box.w};
}

size_t scale_changes(zw_window& w, port::Target t, bool whole, const zw_rect* changed,
                     size_t count) {
    return port::scale_changes(w.picture, w.scaling, t, whole || w.must_redraw, changed, count,
                               w.flush);
}

bool draw_surface(zw_window& w, bool whole, const zw_rect* changed, size_t count) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return false;
    // A surface of another format than the picture's takes it from a canvas, converted.
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    fit_output(w, surface->w, surface->h, !direct);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    if (w.must_redraw) {
        for (int y = 0; y < surface->h; ++y) {
            std::memset(
                static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch,
                0, static_cast<size_t>(surface->w) * static_cast<size_t>(bytes_per_pixel));
        }
    }
    const zw_rect& box = w.scaling.box;
    uint8_t* origin = static_cast<uint8_t*>(surface->pixels) +
                      static_cast<ptrdiff_t>(box.y) * surface->pitch +
                      static_cast<ptrdiff_t>(box.x) * bytes_per_pixel;
    const bool redraw = w.must_redraw;
    const port::Target t =
        direct ? port::Target{reinterpret_cast<uint32_t*>(origin), surface->pitch / 4}
               : canvas_target(w);
    const size_t n = scale_changes(w, t, whole, changed, count);
    for (size_t i = 0; i < n; ++i) {
        const zw_rect& r = w.flush[i];
        if (!direct) {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                              t.origin + static_cast<ptrdiff_t>(r.y) * t.pitch + r.x,
                              static_cast<int>(t.pitch * 4), format,
                              origin + static_cast<ptrdiff_t>(r.y) * surface->pitch +
                                  static_cast<ptrdiff_t>(r.x) * bytes_per_pixel,
                              surface->pitch);
        }
        w.updates[i] = SDL_Rect{box.x + r.x, box.y + r.y, r.w, r.h};
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (redraw) return SDL_UpdateWindowSurface(w.window) == 0;
    if (n == 0) return true;
    return SDL_UpdateWindowSurfaceRects(w.window, w.updates.data(), static_cast<int>(n)) == 0;
}

constexpr int side = zandrel::x11::largest_drawn_side;

// Said once for a window larger than largest_drawn_side.
void say_bounded(zw_window& w, int width, int height) {
    if (w.said_bounded || std::max(width, height) <= side) return;
    w.said_bounded = true;
    std::fprintf(stderr,
                 "zandrel: the window is %dx%d; the picture is drawn at most %d on a side, "
                 "centred on black\n",
                 width, height, side);
}

// What changed, each rectangle scaled into a block of its own in memory shared with the
// server (port::scale_packed), the box centred in the window (within largest_drawn_side on a
// side), the server painting the rest black.
bool draw_shared(zw_window& w, int width, int height, bool whole, const zw_rect* changed,
                 size_t count) {
    say_bounded(w, width, height);
    const int shown_w = std::min(width, side);
    const int shown_h = std::min(height, side);
    fit_output(w, shown_w, shown_h, false);
    const zw_rect& box = w.scaling.box;
    bool fresh = false;
    uint32_t* pixels = zandrel::x11::shared_pixels(*w.shared, box.w, box.h, fresh);
    if (pixels == nullptr) return false;
    if (fresh) w.must_redraw = true;
    const int x = (width - shown_w) / 2 + box.x;
    const int y = (height - shown_h) / 2 + box.y;
    const bool redraw = w.must_redraw;
    const size_t n = port::scale_packed(w.picture, w.scaling, pixels, whole || redraw, changed,
                                        count, w.flush, w.offsets);
    if (redraw && (box.w < width || box.h < height))
        zandrel::x11::black_outside(w.window, x, y, box.w, box.h);
    zandrel::x11::put_blocks(*w.shared, x, y, w.flush.data(), w.offsets.data(), n);
    return true;
}

// Without shared memory, a foreign window larger than largest_drawn_side: the box fits within
// that size, centred, and goes to the window from a canvas of its own size; the server paints
// the rest black. A surface of the window's size would take its width times height times four
// bytes (a gigabyte at 16000x16000), or fail and show nothing.
bool draw_bounded(zw_window& w, int width, int height, bool whole, const zw_rect* changed,
                  size_t count) {
    say_bounded(w, width, height);
    if (!zandrel::x11::takes_argb(w.window)) return false;
    const int shown_w = std::min(width, side);
    const int shown_h = std::min(height, side);
    fit_output(w, shown_w, shown_h, true);
    const zw_rect& box = w.scaling.box;
    const int x = (width - shown_w) / 2 + box.x;
    const int y = (height - shown_h) / 2 + box.y;
    const bool redraw = w.must_redraw;
    const size_t n = scale_changes(w, canvas_target(w), whole, changed, count);
    if (redraw) zandrel::x11::black_outside(w.window, x, y, box.w, box.h);
    for (size_t i = 0; i < n; ++i) {
        const zw_rect& r = w.flush[i];
        if (!zandrel::x11::put_pixels(w.window, w.canvas.data(), box.w, box.h, r.x, r.y, r.w, r.h,
                                      x + r.x, y + r.y)) {
            return false;
        }
    }
    return true;
}

// With a GPU the picture is scaled here all the same, so that both paths show the same
// pixels; the texture at the box's size takes only the changed rectangles.
bool draw_renderer(zw_window& w, bool whole, const zw_rect* changed, size_t count) {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) return false;
    fit_output(w, width, height, true);
    const zw_rect& box = w.scaling.box;
    if (w.must_redraw && (w.texture_w != box.w || w.texture_h != box.h)) {
        if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
        w.texture_w = box.w;
        w.texture_h = box.h;
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, box.w, box.h);
        if (w.texture == nullptr) {
            // Larger than this GPU's textures: the picture itself, scaled by the GPU.
            w.texture_w = port::picture_width;
            w.texture_h = port::picture_height;
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, w.texture_w, w.texture_h);
        }
        if (w.texture == nullptr) {
            w.texture_w = 0;
            return false;
        }
    }
    if (w.texture_w == box.w && w.texture_h == box.h) {
        const port::Target t = canvas_target(w);
        const size_t n = scale_changes(w, t, whole, changed, count);
        for (size_t i = 0; i < n; ++i) {
            const zw_rect& r = w.flush[i];
            const SDL_Rect to{r.x, r.y, r.w, r.h};
            const uint32_t* from = t.origin + static_cast<ptrdiff_t>(r.y) * t.pitch + r.x;
            if (SDL_UpdateTexture(w.texture, &to, from, static_cast<int>(t.pitch * 4)) != 0)
                return false;
        }
    } else if (SDL_UpdateTexture(w.texture, nullptr, w.picture.pixels.data(),
                                 port::picture_width * 4) != 0) {
        return false;
    }
    const SDL_Rect to{box.x, box.y, box.w, box.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &to);
    SDL_RenderPresent(w.renderer);
    return true;
}

}  // namespace

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    port::take_frame(w->picture, frame, colours, changed, count);
    const bool whole = changed == nullptr;
    if (w->shared != nullptr) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(w->window, &width, &height);
        if (draw_shared(*w, width, height, whole, changed, count)) {
            w->must_redraw = false;
            return 0;
        }
        // No shared memory for this size: SDL's window surface from now on, drawn whole.
        zandrel::x11::close_shared(w->shared);
        w->shared = nullptr;
        w->scaling.output_w = -1;
        w->must_redraw = true;
    }
    int width = 0;
    int height = 0;
    if (w->foreign && w->renderer == nullptr) SDL_GetWindowSize(w->window, &width, &height);
    const bool bounded = std::max(width, height) > zandrel::x11::largest_drawn_side;
    if (bounded != w->bounded) {
        w->bounded = bounded;
        w->scaling.output_w = -1;  // the buffers follow the new way of drawing
        w->must_redraw = true;
    }
    const bool drawn = bounded ? draw_bounded(*w, width, height, whole, changed, count)
                       : w->renderer != nullptr ? draw_renderer(*w, whole, changed, count)
                                                : draw_surface(*w, whole, changed, count);
    if (!drawn) return 1;
    w->must_redraw = false;
    return 0;
}

}  // namespace zandrel::sdl
