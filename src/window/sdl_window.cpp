// The window module: SDL behind the plain table of window_table.h, and nothing of the
// program. It opens the window, scales the picture into it, and hands on what the window
// system says (keys, text, close, lost pictures).
//
// The window's close button arrives as SDL's quit event. Signals are the host's: SDL installs
// no handler of its own. In saver mode the window is someone else's (see x11_foreign.h).
#include <SDL.h>
#include <SDL_opengl.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"
#include "window/x11_foreign.h"

namespace {

constexpr int picture_width = zandrel::fit::picture_width;
constexpr int picture_height = zandrel::fit::picture_height;
constexpr size_t picture_pixels = size_t{picture_width} * picture_height;
constexpr uint64_t ns_per_second = 1'000'000'000;

constexpr bool same(long ours, long sdl) {
    return ours == sdl;
}
static_assert(same(ZW_SCANCODE_A, SDL_SCANCODE_A) &&
                  same(ZW_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_PERIOD) &&
                  same(ZW_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT) && same(ZW_KEY_F1, SDLK_F1) &&
                  same(ZW_KEY_DELETE, SDLK_DELETE) && same(ZW_MOD_NUM, KMOD_NUM) &&
                  same(ZW_MOD_RALT, KMOD_RALT) && same(ZW_MOD_CAPS, KMOD_CAPS),
              "the table's key codes are SDL's");

bool names_driver(const char* list, const char* driver) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(driver);
    for (const char* p = list; *p != 0;) {
        const char* end = std::strchr(p, ',');
        const size_t word = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (word == length && SDL_strncasecmp(p, driver, length) == 0) return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

// Whether this machine has a GPU that we may draw with: a DRM render node
// (/dev/dri/renderD*) that we can open. Without one, any OpenGL here is drawn by the CPU.
bool render_node_present() {
    DIR* dir = opendir("/dev/dri");
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
        const std::string path = std::string("/dev/dri/") + entry->d_name;
        if (access(path.c_str(), R_OK | W_OK) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// True when OpenGL here is drawn by the CPU (llvmpipe and its kin, as under Xvfb). Such a
// renderer burns far more CPU per frame than plain shared-memory puts of the window surface.
bool gl_is_software() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (probe == nullptr) return true;
    bool software = true;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe); context != nullptr) {
        using GetString = const GLubyte*(APIENTRY*)(GLenum);
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const char* name = get_string != nullptr
                               ? reinterpret_cast<const char*>(get_string(GL_RENDERER))
                               : nullptr;
        if (name != nullptr) {
            software = std::strstr(name, "llvmpipe") != nullptr ||
                       std::strstr(name, "softpipe") != nullptr ||
                       std::strstr(name, "Software") != nullptr ||
                       std::strstr(name, "SWR") != nullptr ||
                       std::strstr(name, "swrast") != nullptr;
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}

void set_error(char* error, size_t size, const char* text) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", text);
}

}  // namespace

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
    uint64_t period_ns = ns_per_second / 70;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // with a GPU; otherwise the window surface is drawn
    SDL_Texture* texture = nullptr;    // the scaled picture, at the box's size
    int texture_w = 0;
    int texture_h = 0;

    std::array<uint32_t, picture_pixels> picture{};  // the frame through its colours
    std::array<uint32_t, 256> colours{};             // those colours, opaque

    // The scaling for the present size of the window, built when the size changes.
    int output_w = -1;
    int output_h = -1;
    zandrel::fit::Box box;
    zandrel::fit::AxisScale columns;
    zandrel::fit::AxisScale rows;
    // Two picture rows scaled to the box's width, which picture rows they hold (-1: none)
    // and which to fill next.
    std::array<std::vector<uint32_t>, 2> scaled;
    std::array<int, 2> scaled_source{-1, -1};
    int next_slot = 0;
    std::array<uint32_t, picture_width> mixed_source{};  // two picture rows mixed
    std::vector<uint32_t> mixed;                         // and scaled to the box's width
    std::vector<uint32_t> canvas;  // with a GPU: the scaled picture, sent in pieces

    std::array<SDL_Rect, 64> updates{};  // the window rectangles to send
};

namespace {

using zandrel::fit::Box;

// Fits the picture to an output of width x height; a new size is drawn whole. The weights
// and buffers are built here, once a size, never while presenting at that size.
void fit_output(zw_window& w, int width, int height) {
    if (width == w.output_w && height == w.output_h) return;
    w.output_w = width;
    w.output_h = height;
    w.must_redraw = true;
    const Box b = zandrel::fit::picture_box(width, height, w.square_pixels);
    if (b.w != w.box.w || b.h != w.box.h || w.columns.taps.empty()) {
        w.columns = zandrel::fit::axis_scale(b.w, picture_width, w.sharp);
        w.rows = zandrel::fit::axis_scale(b.h, picture_height, w.sharp);
        for (std::vector<uint32_t>& row : w.scaled)
            row.assign(static_cast<size_t>(b.w), 0);
        w.mixed.assign(static_cast<size_t>(b.w), 0);
        if (w.renderer != nullptr) w.canvas.assign(static_cast<size_t>(b.w) * b.h, 0);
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
void scale_rect(zw_window& w, const Target& t, const Box& r) {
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
        scale_rect(w, t, Box{0, 0, w.box.w, w.box.h});
        w.updates[0] = SDL_Rect{0, 0, w.box.w, w.box.h};
        return 1;
    }
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const zw_rect& c = changed[i];
        const zandrel::fit::Span xs = zandrel::fit::shown_span(w.columns, c.x, c.x + c.w - 1);
        const zandrel::fit::Span ys = zandrel::fit::shown_span(w.rows, c.y, c.y + c.h - 1);
        if (c.w <= 0 || c.h <= 0 || xs.first > xs.last || ys.first > ys.last) continue;
        const Box r{xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1};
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

bool create_window(zw_window& w, bool fullscreen, int* failure, char* error, size_t error_size) {
    // The accelerated renderer where a GPU draws, the window surface (framebuffer
    // acceleration off) where the CPU would. A renderer the user names through SDL's own
    // setting (SDL_RENDER_DRIVER) is used as named. Otherwise no render node means no GPU,
    // decided without OpenGL: a probe context would load the whole software GL stack (tens of
    // megabytes, tens of milliseconds) only to learn that. Where a node exists, the probe
    // reads the renderer's name, since a node alone does not mean that this display renders
    // on it (Xvfb on a machine with a GPU, a virtual GPU without 3D).
    const bool renderer_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool use_renderer = renderer_named || (render_node_present() && !gl_is_software());

    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    zandrel::fit::Size size = zandrel::fit::initial_size(w.square_pixels, usable.w, usable.h);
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
    SDL_SetWindowMinimumSize(w.window, picture_width / 2, picture_height / 2);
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
                                  picture_width, picture_height);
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
            w.period_ns = ns_per_second / static_cast<uint64_t>(hz);
        }
    }
    // Black first, then show: nothing flashes.
    SDL_ClearError();
    if (w.renderer != nullptr) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderPresent(w.renderer);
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
    // Its destruction comes as an X event that SDL only passes on.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    if (failure != nullptr) *failure = ZW_OPEN_NO_DISPLAY;
    if (settings == nullptr || settings->size < sizeof(zw_open_settings)) {
        set_error(error, error_size, "the window module was given settings it does not know");
        return nullptr;
    }
    auto* w = new (std::nothrow) zw_window;
    if (w == nullptr) {
        set_error(error, error_size, "no memory for a window");
        return nullptr;
    }
    w->square_pixels = settings->square_pixels != 0;
    w->sharp = settings->scaling != ZW_SCALING_NEAREST;
    const bool saver = settings->saver != 0;
    w->idle_saver = !saver && settings->idle_saver != 0;
    // The host ends the run on SIGTERM and SIGINT, also while the display server hangs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The desktop's idle timer runs unless we are full screen (see create_window); a saver
    // never holds it back, or the monitor would never power off under a locker.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Ask only the driver that can serve what is there: X alone, or the console's own
    // display without a desktop. Trying the others would only have them complain.
    auto named = [](const char* variable) {
        const char* value = SDL_getenv(variable);
        return value != nullptr && *value != 0;
    };
    const bool x11 = named("DISPLAY");
    const bool wayland = named("WAYLAND_DISPLAY");
    // A window handed over is an X window, whatever else the desktop runs.
    if (!named("SDL_VIDEODRIVER") && (!wayland || saver))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 || saver ? "x11" : "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (x11 || wayland) {
            const std::string reason = std::string("no display for a window: ") + SDL_GetError();
            set_error(error, error_size, reason.c_str());
        } else {
            set_error(error, error_size, "no display for a window (DISPLAY is not set)");
        }
        close_window(w);
        return nullptr;
    }
    w->video_started = true;
    // Without a display SDL falls back to drivers that show nothing and calls that success.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !names_driver(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        const std::string reason =
            std::string("no display for a window (SDL offers only its ") + driver + " driver)";
        set_error(error, error_size, reason.c_str());
        close_window(w);
        return nullptr;
    }
    const bool on_x = driver != nullptr && SDL_strcasecmp(driver, "x11") == 0;
    if (on_x) zandrel::x11::install_error_handlers();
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

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    zandrel::fit::colour_picture(w->picture.data(), w->colours.data(), frame, colours, changed,
                                 count);
    const bool whole = changed == nullptr;
    const bool drawn = w->renderer != nullptr ? draw_renderer(*w, whole, changed, count)
                                              : draw_surface(*w, whole, changed, count);
    if (!drawn) return 1;
    w->must_redraw = false;
    return 0;
}

// An idle daemon's saver ends on any key, button or pointer motion. A window that appears
// under the pointer may be told of it as a motion: only a pointer that moved counts.
bool ends_idle_saver(zw_window& w, const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
            return true;
        case SDL_MOUSEMOTION: {
            int x = 0;
            int y = 0;
            SDL_GetGlobalMouseState(&x, &y);
            return x != w.pointer_x || y != w.pointer_y;
        }
        default:
            return false;
    }
}

int poll_event(zw_window* w, zw_event* out) {
    SDL_Event event;
    if (zandrel::x11::watched_window_lost()) {
        *out = zw_event{};
        out->type = ZW_EVENT_QUIT;
        return 1;
    }
    while (SDL_PollEvent(&event) != 0) {
        *out = zw_event{};
        if (w->idle_saver && ends_idle_saver(*w, event)) {
            out->type = ZW_EVENT_QUIT;
            return 1;
        }
        switch (event.type) {
            case SDL_QUIT:
                out->type = ZW_EVENT_QUIT;
                return 1;
            case SDL_SYSWMEVENT:
                if (event.syswm.msg != nullptr &&
                    zandrel::x11::destroys_watched_window(*event.syswm.msg)) {
                    out->type = ZW_EVENT_QUIT;
                    return 1;
                }
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        out->type = ZW_EVENT_QUIT;
                        return 1;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        w->must_redraw = true;
                        out->type = ZW_EVENT_EXPOSE;
                        return 1;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        out->type = ZW_EVENT_FOCUS_LOST;
                        return 1;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
                out->type = ZW_EVENT_KEY_DOWN;
                out->key.scancode = static_cast<zw_scancode>(event.key.keysym.scancode);
                out->key.sym = static_cast<zw_keycode>(event.key.keysym.sym);
                out->key.mod = event.key.keysym.mod;
                out->repeat = event.key.repeat;
                return 1;
            case SDL_TEXTINPUT:
                out->type = ZW_EVENT_TEXT;
                static_assert(sizeof out->text >= sizeof event.text.text);
                std::memcpy(out->text, event.text.text, sizeof event.text.text);
                out->text[sizeof event.text.text - 1] = 0;
                return 1;
            default:
                break;
        }
    }
    return 0;
}

// At most a second, even when only an event is awaited, so that nothing hangs on a wake-up
// the window system lost.
constexpr uint32_t longest_wait_ms = 1000;

void wait_event(zw_window* w, uint32_t timeout_ms) {
    timeout_ms = std::min(timeout_ms, longest_wait_ms);
    if (w->x_fd < 0) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms));
        return;
    }
    // Waiting on the connection ourselves: a signal ends the wait at once, and the host then
    // sees its flag.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || zandrel::x11::watched_window_lost()) return;
    zandrel::x11::wait_readable(w->x_fd, timeout_ms);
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
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zw_table* zandrel_window_table(
    uint32_t version) {
    return version == ZW_TABLE_VERSION ? &table : nullptr;
}
