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

#include "window/fit.h"
#include "window/window_table.h"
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
    bool fullscreen = false;
    bool foreign = false;  // saver mode: the window is not ours to change
    int x_fd = -1;         // the X connection, waited on directly so that a signal cuts it short
    bool video_started = false;
    bool must_redraw = true;  // borders and all: a new size, an expose
    uint64_t period_ns = ns_per_second / 70;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // with a GPU; otherwise the window surface is drawn
    SDL_Texture* texture = nullptr;

    std::array<uint32_t, picture_pixels> picture{};  // the frame through its colours
    std::vector<uint32_t> scaled_row;                // one row of the picture at the box's width
    std::vector<int> source_column;                  // the picture column of every box column
};

namespace {

void convert_picture(zw_window& w, const uint8_t* frame, const uint32_t* colours) {
    std::array<uint32_t, 256> opaque{};
    for (size_t i = 0; i < opaque.size(); ++i)
        opaque[i] = 0xFF000000u | colours[i];
    for (size_t i = 0; i < w.picture.size(); ++i)
        w.picture[i] = opaque[frame[i]];
}

// Nearest-neighbour scaling into the window surface: every window pixel takes the picture
// pixel under its centre. Rows of one picture row are scaled once and copied.
bool draw_surface(zw_window& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return false;
    const zandrel::fit::Box r = zandrel::fit::picture_box(surface->w, surface->h, w.square_pixels);
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (w.must_redraw) {
        for (int y = 0; y < surface->h; ++y) {
            std::memset(
                static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch,
                0, static_cast<size_t>(surface->w) * surface->format->BytesPerPixel);
        }
    }
    if (w.source_column.size() != static_cast<size_t>(r.w)) {
        w.source_column.resize(static_cast<size_t>(r.w));
        w.scaled_row.resize(static_cast<size_t>(r.w));
        for (int x = 0; x < r.w; ++x) {
            w.source_column[static_cast<size_t>(x)] =
                zandrel::fit::source_index(x, r.w, picture_width);
        }
    }
    int built_row = -1;
    for (int y = 0; y < r.h; ++y) {
        const int source_row = zandrel::fit::source_index(y, r.h, picture_height);
        if (source_row != built_row) {
            const uint32_t* from = &w.picture[static_cast<size_t>(source_row) * picture_width];
            for (int x = 0; x < r.w; ++x)
                w.scaled_row[static_cast<size_t>(x)] =
                    from[w.source_column[static_cast<size_t>(x)]];
            built_row = source_row;
        }
        uint8_t* to = static_cast<uint8_t*>(surface->pixels) +
                      static_cast<ptrdiff_t>(r.y + y) * surface->pitch +
                      static_cast<ptrdiff_t>(r.x) * surface->format->BytesPerPixel;
        if (direct) {
            std::memcpy(to, w.scaled_row.data(), w.scaled_row.size() * sizeof(uint32_t));
        } else {
            SDL_ConvertPixels(r.w, 1, SDL_PIXELFORMAT_ARGB8888, w.scaled_row.data(), r.w * 4,
                              surface->format->format, to, surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (w.must_redraw) return SDL_UpdateWindowSurface(w.window) == 0;
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    return SDL_UpdateWindowSurfaceRects(w.window, &rect, 1) == 0;
}

bool draw_renderer(zw_window& w) {
    if (SDL_UpdateTexture(w.texture, nullptr, w.picture.data(), picture_width * 4) != 0) {
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    const zandrel::fit::Box b = zandrel::fit::picture_box(width, height, w.square_pixels);
    const SDL_Rect r{b.x, b.y, b.w, b.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &r);
    SDL_RenderPresent(w.renderer);
    return true;
}

bool create_window(zw_window& w, bool fullscreen, char* error, size_t error_size) {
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
    const zandrel::fit::Size size = zandrel::fit::initial_size(w.square_pixels, usable.w, usable.h);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow("Zandrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                size.h, flags);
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
    if (w.renderer != nullptr) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderPresent(w.renderer);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(w.window); surface != nullptr) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(w.window);
    } else {
        const std::string reason = std::string("cannot draw in the window: ") + SDL_GetError();
        set_error(error, error_size, reason.c_str());
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        return false;
    }
    w.fullscreen = fullscreen;
    SDL_ShowCursor(w.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    // The desktop's saver waits while we are full screen, as for a video; not otherwise.
    if (w.fullscreen) SDL_DisableScreenSaver();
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
    bool no_such_window = false;
    std::string reason;
    w.window = zandrel::x11::open_foreign_window(id, no_such_window, reason);
    if (w.window == nullptr) {
        if (failure != nullptr)
            *failure = no_such_window ? ZW_OPEN_NO_SUCH_WINDOW : ZW_OPEN_NO_DISPLAY;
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
    const bool saver = settings->saver != 0;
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
              : create_window(*w, settings->fullscreen != 0, error, error_size);
    if (!opened) {
        close_window(w);
        return nullptr;
    }
    if (on_x) {
        if (!w->foreign) zandrel::x11::watch_window(zandrel::x11::window_id(w->window));
        w->x_fd = zandrel::x11::connection_fd(w->window);
    }
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    // Text input would set the input focus of windows; a foreign one takes no keys anyway.
    if (!w->foreign) SDL_StartTextInput();
    w->must_redraw = true;
    return w;
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours) {
    convert_picture(*w, frame, colours);
    const bool drawn = w->renderer != nullptr ? draw_renderer(*w) : draw_surface(*w);
    if (!drawn) return 1;
    w->must_redraw = false;
    return 0;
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

void wait_event(zw_window* w, uint32_t timeout_ms) {
    if (w->x_fd < 0) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX)));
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
    if (w->foreign) return;  // never ours to change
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
