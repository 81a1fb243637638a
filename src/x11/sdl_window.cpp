// The X11 module: SDL behind the plain table of the port (port/window_table.h), and nothing
// of the program. This file holds the table and the window's life: open (its own window or, in
// saver mode, the daemon's), full screen, close. The picture goes out in sdl_present.cpp, the
// events come in through sdl_events.cpp, the driver is chosen in sdl_driver.cpp.
//
// The window's close button arrives as SDL's quit event. Signals are the host's: SDL installs
// no handler of its own. In saver mode the window is someone else's (see x11_foreign.h).
#include <SDL.h>

#include <algorithm>
#include <string>

#include "port/fit.h"
#include "port/open.h"
#include "port/window_table.h"
#include "x11/sdl_window.h"
#include "x11/x11_foreign.h"

namespace zandrel::sdl {

namespace {

bool create_window(zw_window& w, bool fullscreen, int* failure, char* error, size_t error_size) {
    const bool use_renderer = gpu_renderer_wanted();

    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    zandrel::fit::Size size =
        zandrel::fit::initial_size(w.scaling.look.square_pixels, usable.w, usable.h);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect screen{};
    if (w.idle_saver && SDL_GetDisplayBounds(0, &screen) == 0) {
        // The whole screen even where no window manager makes it full screen.
        size = zandrel::fit::Size{screen.w, screen.h};
        x = screen.x;
        y = screen.y;
        flags |= SDL_WINDOW_BORDERLESS;
    }
    w.window = SDL_CreateWindow(w.idle_saver ? "" : "Zandrel", x, y, size.w, size.h, flags);
    if (w.window == nullptr) {
        const std::string reason = std::string("cannot open a window: ") + SDL_GetError();
        set_error(error, error_size, reason.c_str());
        return false;
    }
    SDL_SetWindowMinimumSize(w.window, port::picture_width / 2, port::picture_height / 2);
    if (use_renderer) {
        constexpr Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                                    SDL_RENDERER_ACCELERATED, 0};
        for (Uint32 renderer_flags : tries) {
            w.renderer = SDL_CreateRenderer(w.window, -1, renderer_flags);
            if (w.renderer != nullptr) break;
        }
        if (w.renderer != nullptr) {
            w.texture =
                SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  port::picture_width, port::picture_height);
            if (w.texture == nullptr) {
                SDL_DestroyRenderer(w.renderer);
                w.renderer = nullptr;
            }
        }
        SDL_RendererInfo info{};
        if (w.renderer != nullptr && SDL_GetRendererInfo(w.renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0) {
            SDL_DisplayMode mode{};
            int hz = 60;
            if (SDL_GetWindowDisplayMode(w.window, &mode) == 0 && mode.refresh_rate > 0)
                hz = mode.refresh_rate;
            w.period_ns = port::ns_per_second / static_cast<uint64_t>(hz);
        }
    }
    // Black first, then show: nothing flashes.
    SDL_ClearError();
    if (w.renderer != nullptr) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderPresent(w.renderer);
    } else if (w.shared = zandrel::x11::open_shared(w.window); w.shared != nullptr) {
        // Drawn from memory shared with the X server: the first present draws all of it, and
        // SDL's window surface is never made.
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(w.window);
               zandrel::x11::drawable_surface(surface)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(w.window);
    } else {
        // A window of a visual SDL has no pixel format for, or only palette entries (8 bits):
        // it opened, but can show nothing, which is a failure of the run rather than a
        // machine without a display.
        if (failure != nullptr) *failure = ZW_OPEN_CANNOT_DRAW;
        const std::string reason =
            "cannot draw in the window: " + zandrel::x11::undrawable_reason(w.window);
        set_error(error, error_size, reason.c_str());
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        return false;
    }
    w.fullscreen = fullscreen;
    SDL_ShowCursor(w.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    // The desktop's saver waits while we are full screen, as for a video; not otherwise.
    if (w.fullscreen && !w.idle_saver) SDL_DisableScreenSaver();
    SDL_ShowWindow(w.window);
    SDL_RaiseWindow(w.window);
    return true;
}

void close_window(zw_window* w) {
    if (w == nullptr) return;
    zandrel::x11::close_shared(w->shared);
    if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
    if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
    if (w->window != nullptr) SDL_DestroyWindow(w->window);
    if (w->video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete w;
    SDL_Quit();
}

// Saver mode: the daemon's window (or the root window) as it is. Nothing of it changes but its
// pixels; the picture waits for the first present.
bool take_foreign_window(zw_window& w, uint64_t id, int* failure, char* error, size_t error_size) {
    int why = ZW_OPEN_NO_DISPLAY;
    std::string reason;
    w.window = zandrel::x11::open_foreign_window(id, why, reason);
    if (w.window == nullptr) {
        if (failure != nullptr) *failure = why;
        set_error(error, error_size, reason.c_str());
        return false;
    }
    w.foreign = true;
    w.shared = zandrel::x11::open_shared(w.window);
    // Its destruction comes as an X event that SDL only passes on.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    auto* w = zandrel::port::open_prelude<zw_window>(settings, failure, error, error_size);
    if (w == nullptr) return nullptr;
    w->scaling.look = zandrel::port::look_of(*settings);
    const bool saver = settings->saver != 0;
    w->idle_saver = !saver && settings->idle_saver != 0;
    if (!start_video(saver, error, error_size)) {
        close_window(w);
        return nullptr;
    }
    w->video_started = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool on_x = driver != nullptr && SDL_strcasecmp(driver, "x11") == 0;
    if (on_x) zandrel::x11::install_error_handlers(settings->display_lost);
    if (saver && !on_x) {
        set_error(error, error_size, "saver mode draws in an X window, and SDL is not on X");
        close_window(w);
        return nullptr;
    }
    const bool opened =
        saver ? take_foreign_window(*w, settings->foreign_window, failure, error, error_size)
              : create_window(*w, settings->fullscreen != 0 || w->idle_saver, failure, error,
                              error_size);
    if (!opened) {
        close_window(w);
        return nullptr;
    }
    if (on_x) {
        if (!w->foreign) zandrel::x11::watch_window(zandrel::x11::window_id(w->window));
        w->x_fd = zandrel::x11::connection_fd(w->window);
    }
    if (w->idle_saver) {
        SDL_GetGlobalMouseState(&w->pointer_x, &w->pointer_y);
    } else {
        SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    }
    // Text input would set the input focus of windows; a foreign one takes no keys anyway.
    if (!w->foreign) SDL_StartTextInput();
    w->must_redraw = true;
    return w;
}

uint64_t refresh_period_ns(zw_window* w) {
    return w->period_ns;
}

void toggle_fullscreen(zw_window* w) {
    if (w->foreign || w->idle_saver) return;  // never ours to change
    const bool on = !w->fullscreen;
    if (SDL_SetWindowFullscreen(w->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    w->fullscreen = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    if (on) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
    w->must_redraw = true;
}

void set_title(zw_window* w, const char* title) {
    if (w->foreign || w->idle_saver || w->window == nullptr) return;  // never ours to name
    SDL_SetWindowTitle(w->window, title);
}

uint32_t rect_cost(zw_window* w) {
    // At the default size (960x720) a rectangle's request and setup cost what 32 picture
    // pixels sent do; at a larger scale each picture pixel is more window pixels, and fewer
    // of them cost a request. No less than 16: the change finder's rectangles run out below.
    // A GPU's texture takes each rectangle as an upload of its own, whatever its size.
    constexpr int64_t default_box = 960 * 720;
    constexpr int64_t most = 32;
    constexpr int64_t least = 16;
    const int64_t box = int64_t{w->scaling.box.w} * w->scaling.box.h;
    if (w->renderer != nullptr || box <= default_box) return most;
    return static_cast<uint32_t>(std::max(least, most * default_box / box));
}

constexpr zw_table table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = open_window,
    .present = present,
    .poll_event = poll_event,
    .wait_event = wait_event,
    .refresh_period_ns = refresh_period_ns,
    .toggle_fullscreen = toggle_fullscreen,
    .close = close_window,
    .set_title = set_title,
    .rect_cost = rect_cost,
};

}  // namespace

}  // namespace zandrel::sdl

extern "C" __attribute__((visibility("default"))) const zw_table* zandrel_window_table(
    uint32_t version) {
    return version == ZW_TABLE_VERSION ? &zandrel::sdl::table : nullptr;
}
