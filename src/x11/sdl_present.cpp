// The present pipeline: the frame through its colours, scaled into the window's box (sharp
// or nearest, as the port's arithmetic says), only what changed, onto the window surface or
// through the GPU's texture.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "window/sdl_window.h"
#include "window/x11_foreign.h"

namespace zandrel::sdl {

namespace {

// Fits the picture to an output of width x height; a new size is drawn whole. The weights
// and buffers are built here, once a size, never while presenting at that size.
void fit_output(zw_window& w, int width, int height) {
    if (width == w.output_w && height == w.output_h) return;
    w.output_w = width;
    w.output_h = height;
    w.must_redraw = true;
    const zw_rect b = zandrel::fit::picture_box(width, height, w.square_pixels);
    if (b.w != w.box.w || b.h != w.box.h || w.columns.taps.empty()) {
        w.columns = zandrel::fit::axis_scale(b.w, picture_width, w.sharp);
        w.rows = zandrel::fit::axis_scale(b.h, picture_height, w.sharp);
        for (std::vector<uint32_t>& row : w.scaled)
            row.assign(static_cast<size_t>(b.w), 0);
        w.mixed.assign(static_cast<size_t>(b.w), 0);
        if (w.renderer != nullptr || w.bounded) w.canvas.assign(static_cast<size_t>(b.w) * b.h, 0);
    }
    w.box = b;
}

void scale_columns(const zw_window& w, const uint32_t* from, uint32_t* to, int x0, int x1) {
    zandrel::fit::scale_line(w.columns, from, to, x0, x1);
}

// Picture row `source` scaled over box columns [x0, x1], from the two rows kept.
const uint32_t* scaled_row(zw_window& w, int source, int x0, int x1) {
    for (size_t slot = 0; slot < w.scaled.size(); ++slot) {
        if (w.scaled_source[slot] == source) return w.scaled[slot].data();
    }
    const auto slot = static_cast<size_t>(w.next_slot);
    w.next_slot ^= 1;
    w.scaled_source[slot] = source;
    scale_columns(w, &w.picture[static_cast<size_t>(source) * picture_width], w.scaled[slot].data(),
                  x0, x1);
    return w.scaled[slot].data();
}

// The row across the edge of picture rows `source` and source + 1 over box columns
// [x0, x1]: the two rows mixed at the picture's width, then scaled like any row.
const uint32_t* mixed_row(zw_window& w, int source, int weight, int x0, int x1) {
    const zandrel::fit::Tap first = w.columns.taps[static_cast<size_t>(x0)];
    const zandrel::fit::Tap last = w.columns.taps[static_cast<size_t>(x1)];
    const int s1 = last.weight < zandrel::fit::weight_one ? last.source + 1 : last.source;
    const uint32_t* a = &w.picture[static_cast<size_t>(source) * picture_width];
    const uint32_t* b = a + picture_width;
    for (int s = first.source; s <= s1; ++s)
        w.mixed_source[static_cast<size_t>(s)] = zandrel::fit::mix(a[s], b[s], weight);
    scale_columns(w, w.mixed_source.data(), w.mixed.data(), x0, x1);
    return w.mixed.data();
}

// Where the scaled picture goes: the box's top left corner in memory of some pixel format.
struct Target {
    uint8_t* origin = nullptr;
    int pitch = 0;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    int bytes_per_pixel = 4;
    bool direct = true;  // the format is the picture's own
};

// Scales the box rectangle r (box pixels) into the target: a copy for the rows that show
// one picture row, a mix of two for the row across each edge.
void scale_rect(zw_window& w, const Target& t, const zw_rect& r) {
    const int x0 = r.x;
    const int x1 = r.x + r.w - 1;
    w.scaled_source = {-1, -1};  // the rows kept hold other columns
    for (int y = r.y; y < r.y + r.h; ++y) {
        const zandrel::fit::Tap tap = w.rows.taps[static_cast<size_t>(y)];
        const uint32_t* row = tap.weight == zandrel::fit::weight_one
                                  ? scaled_row(w, tap.source, x0, x1)
                                  : mixed_row(w, tap.source, tap.weight, x0, x1);
        uint8_t* to = t.origin + static_cast<ptrdiff_t>(y) * t.pitch +
                      static_cast<ptrdiff_t>(x0) * t.bytes_per_pixel;
        if (t.direct) {
            std::memcpy(to, row + x0, static_cast<size_t>(r.w) * sizeof(uint32_t));
        } else {
            SDL_ConvertPixels(r.w, 1, SDL_PIXELFORMAT_ARGB8888, row + x0, r.w * 4, t.format, to,
                              t.pitch);
        }
    }
}

// Scales what changed into the target and lists the window rectangles it covers in
// w.updates (box pixels); returns how many. With whole set, all of the box.
size_t scale_changes(zw_window& w, const Target& t, bool whole, const zw_rect* changed,
                     size_t count) {
    if (whole || count > w.updates.size()) {
        scale_rect(w, t, zw_rect{0, 0, w.box.w, w.box.h});
        w.updates[0] = SDL_Rect{0, 0, w.box.w, w.box.h};
        return 1;
    }
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const zw_rect& c = changed[i];
        const zandrel::fit::Span xs = zandrel::fit::shown_span(w.columns, c.x, c.x + c.w - 1);
        const zandrel::fit::Span ys = zandrel::fit::shown_span(w.rows, c.y, c.y + c.h - 1);
        if (c.w <= 0 || c.h <= 0 || xs.first > xs.last || ys.first > ys.last) continue;
        const zw_rect r{xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1};
        scale_rect(w, t, r);
        w.updates[n++] = SDL_Rect{r.x, r.y, r.w, r.h};
    }
    return n;
}

bool draw_surface(zw_window& w, bool whole, const zw_rect* changed, size_t count) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return false;
    fit_output(w, surface->w, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (w.must_redraw) {
        for (int y = 0; y < surface->h; ++y) {
            std::memset(
                static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch,
                0, static_cast<size_t>(surface->w) * surface->format->BytesPerPixel);
        }
    }
    Target t;
    t.bytes_per_pixel = surface->format->BytesPerPixel;
    t.pitch = surface->pitch;
    t.format = surface->format->format;
    t.direct = t.format == SDL_PIXELFORMAT_RGB888 || t.format == SDL_PIXELFORMAT_ARGB8888;
    t.origin = static_cast<uint8_t*>(surface->pixels) +
               static_cast<ptrdiff_t>(w.box.y) * surface->pitch +
               static_cast<ptrdiff_t>(w.box.x) * t.bytes_per_pixel;
    const size_t n = scale_changes(w, t, whole || w.must_redraw, changed, count);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (w.must_redraw) return SDL_UpdateWindowSurface(w.window) == 0;
    if (n == 0) return true;
    for (size_t i = 0; i < n; ++i) {
        w.updates[i].x += w.box.x;
        w.updates[i].y += w.box.y;
    }
    return SDL_UpdateWindowSurfaceRects(w.window, w.updates.data(), static_cast<int>(n)) == 0;
}

// A foreign window larger than largest_drawn_side: the box fits within that size, centred, and
// goes to the window from a canvas of its own size; the server paints the rest black. A
// surface of the window's size would take its width times height times four bytes (a gigabyte
// at 16000x16000), or fail and show nothing.
bool draw_bounded(zw_window& w, int width, int height, bool whole, const zw_rect* changed,
                  size_t count) {
    constexpr int side = zandrel::x11::largest_drawn_side;
    if (!w.said_bounded) {
        w.said_bounded = true;
        std::fprintf(stderr,
                     "zandrel: the window is %dx%d; the picture is drawn at most %d on a side, "
                     "centred on black\n",
                     width, height, side);
    }
    if (!zandrel::x11::takes_argb(w.window)) return false;
    const int shown_w = std::min(width, side);
    const int shown_h = std::min(height, side);
    fit_output(w, shown_w, shown_h);
    const int x = (width - shown_w) / 2 + w.box.x;
    const int y = (height - shown_h) / 2 + w.box.y;
    Target t;
    t.origin = reinterpret_cast<uint8_t*>(w.canvas.data());
    t.pitch = w.box.w * 4;
    const size_t n = scale_changes(w, t, whole || w.must_redraw, changed, count);
    if (w.must_redraw) zandrel::x11::black_outside(w.window, x, y, w.box.w, w.box.h);
    for (size_t i = 0; i < n; ++i) {
        const SDL_Rect& r = w.updates[i];
        if (!zandrel::x11::put_pixels(w.window, w.canvas.data(), w.box.w, w.box.h, r.x, r.y, r.w,
                                      r.h, x + r.x, y + r.y)) {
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
    fit_output(w, width, height);
    if (w.must_redraw && (w.texture_w != w.box.w || w.texture_h != w.box.h)) {
        if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
        w.texture_w = w.box.w;
        w.texture_h = w.box.h;
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, w.box.w, w.box.h);
        if (w.texture == nullptr) {
            // Larger than this GPU's textures: the picture itself, scaled by the GPU.
            w.texture_w = picture_width;
            w.texture_h = picture_height;
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, w.texture_w, w.texture_h);
        }
        if (w.texture == nullptr) {
            w.texture_w = 0;
            return false;
        }
    }
    if (w.texture_w == w.box.w && w.texture_h == w.box.h) {
        Target t;
        t.origin = reinterpret_cast<uint8_t*>(w.canvas.data());
        t.pitch = w.box.w * 4;
        const size_t n = scale_changes(w, t, whole || w.must_redraw, changed, count);
        for (size_t i = 0; i < n; ++i) {
            const SDL_Rect& r = w.updates[i];
            const uint32_t* from = w.canvas.data() + static_cast<ptrdiff_t>(r.y) * w.box.w + r.x;
            if (SDL_UpdateTexture(w.texture, &r, from, t.pitch) != 0) return false;
        }
    } else if (SDL_UpdateTexture(w.texture, nullptr, w.picture.data(), picture_width * 4) != 0) {
        return false;
    }
    const SDL_Rect to{w.box.x, w.box.y, w.box.w, w.box.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &to);
    SDL_RenderPresent(w.renderer);
    return true;
}

}  // namespace

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    zandrel::fit::colour_picture(w->picture.data(), w->colours.data(), frame, colours, changed,
                                 count);
    const bool whole = changed == nullptr;
    int width = 0;
    int height = 0;
    if (w->foreign && w->renderer == nullptr) SDL_GetWindowSize(w->window, &width, &height);
    const bool bounded = std::max(width, height) > zandrel::x11::largest_drawn_side;
    if (bounded != w->bounded) {
        w->bounded = bounded;
        w->output_w = -1;  // the buffers follow the new way of drawing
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
