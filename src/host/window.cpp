// The window host. The program runs on this thread and calls in only through the Host
// record: when a frame's worth of modelled work is spent (attend) and when it only waits for
// a key (wait). Both show the picture if it changed, keep the pace against the monotonic
// clock, turn window events into keys and count the timer ticks that have passed.
//
// The window's close button, SIGINT and SIGTERM all arrive as SDL's quit event and end the
// run with status 0.
#include "host/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "display/cost.h"
#include "display/display_state.h"
#include "display/input.h"
#include "host/guarded_run.h"
#include "host/host.h"
#include "host/keymap.h"
#include "host/pace.h"

namespace zandrel {

namespace {

uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * ns_per_second + static_cast<uint64_t>(ts.tv_nsec);
}

void sleep_until(uint64_t wake_ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(wake_ns / ns_per_second);
    ts.tv_nsec = static_cast<long>(wake_ns % ns_per_second);
    // A signal cuts the sleep short; the caller looks at the events next, so that is fine.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A 6-bit intensity as the nearest 8-bit one.
constexpr uint32_t eight_bit(uint8_t v) {
    return (static_cast<uint32_t>(v & 0x3F) * 255 + 31) / 63;
}

// The largest rectangle of the monitor's shape that fits the output, centred.
SDL_Rect picture_rect(int width, int height, bool square_pixels) {
    // 320x200 filled a 4:3 tube; square pixels keep 320:200 = 8:5.
    const int64_t shape_w = square_pixels ? 8 : 4;
    const int64_t shape_h = square_pixels ? 5 : 3;
    int64_t w = width;
    int64_t h = (w * shape_h + shape_w / 2) / shape_w;
    if (h > height) {
        h = height;
        w = (h * shape_w + shape_h / 2) / shape_h;
    }
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    return SDL_Rect{static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
                    static_cast<int>(w), static_cast<int>(h)};
}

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

struct WindowHost {
    const Options* options = nullptr;
    DisplayState* ds = nullptr;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // with a GPU; otherwise the window surface is drawn
    SDL_Texture* texture = nullptr;
    bool video_started = false;
    bool fullscreen = false;
    bool must_redraw = true;  // the window lost its picture: a new size, an expose

    // The picture last shown, to see whether anything changed, and it as 32-bit colours.
    bool shown_any = false;
    std::array<uint8_t, frame_bytes> shown_frame{};
    std::array<DacEntry, 256> shown_palette{};
    std::array<uint32_t, frame_bytes> picture{};
    std::vector<uint32_t> scaled_row;  // one row of the picture at the window's width
    std::vector<int> source_column;    // the picture column of every scaled column

    uint64_t start_ns = 0;
    uint64_t ticks_delivered = 0;
    Pacer pacer;
    FrameClock frames;
    FrameStats stats;
    uint64_t look_work_ns = 0;  // unpaced: the work and the time at the last look
    uint64_t look_wall_ns = 0;
    KeyPairing keys;
    uint64_t waited_at_work_ns = UINT64_MAX;  // work_ns when the program last only waited
};

void deliver_ticks(WindowHost& w, DisplayState& ds, uint64_t now) {
    uint64_t total = ticks_in(now - w.start_ns);
    while (w.ticks_delivered < total) {
        auto n = static_cast<uint32_t>(std::min<uint64_t>(total - w.ticks_delivered, UINT32_MAX));
        clock_ticks(ds, n);
        w.ticks_delivered += n;
    }
}

void convert_picture(WindowHost& w) {
    std::array<uint32_t, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const DacEntry& e = w.shown_palette[i];
        colours[i] =
            0xFF000000u | eight_bit(e.red) << 16 | eight_bit(e.green) << 8 | eight_bit(e.blue);
    }
    for (size_t i = 0; i < w.picture.size(); ++i)
        w.picture[i] = colours[w.shown_frame[i]];
}

// Nearest-neighbour scaling into the window surface: every window pixel takes the picture
// pixel under its centre. Rows of one picture row are scaled once and copied.
bool draw_surface(WindowHost& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return false;
    const SDL_Rect r = picture_rect(surface->w, surface->h, w.options->square_pixels);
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
    }
    for (int x = 0; x < r.w; ++x) {
        w.source_column[static_cast<size_t>(x)] =
            static_cast<int>((int64_t{2} * x + 1) * screen_width / (int64_t{2} * r.w));
    }
    int built_row = -1;
    for (int y = 0; y < r.h; ++y) {
        const int source_row =
            static_cast<int>((int64_t{2} * y + 1) * screen_height / (int64_t{2} * r.h));
        if (source_row != built_row) {
            const uint32_t* from = &w.picture[static_cast<size_t>(source_row) * screen_width];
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
    return SDL_UpdateWindowSurfaceRects(w.window, &r, 1) == 0;
}

bool draw_renderer(WindowHost& w, bool changed) {
    if (changed && SDL_UpdateTexture(w.texture, nullptr, w.picture.data(), screen_width * 4) != 0) {
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    const SDL_Rect r = picture_rect(width, height, w.options->square_pixels);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &r);
    SDL_RenderPresent(w.renderer);
    return true;
}

// Shows the picture when a frame may be shown and it changed (or the window lost it).
void show_if_due(WindowHost& w, const DisplayState& ds, uint64_t now) {
    if (w.window == nullptr || !frame_due(w.frames, now)) return;
    const bool changed = !w.shown_any || w.shown_palette != ds.palette ||
                         std::memcmp(w.shown_frame.data(), ds.frame.data(), frame_bytes) != 0;
    if (!changed && !w.must_redraw) {
        frame_shown(w.frames, now);  // the beat goes on: a change waits for the next frame
        record_still(w.stats);
        return;
    }
    if (changed) {
        w.shown_frame = ds.frame;
        w.shown_palette = ds.palette;
        w.shown_any = true;
        convert_picture(w);
    }
    const bool drawn = w.renderer != nullptr ? draw_renderer(w, changed) : draw_surface(w);
    if (drawn) w.must_redraw = false;
    frame_shown(w.frames, now);
    record_frame(w.stats, now);
}

bool picture_pending(const WindowHost& w, const DisplayState& ds) {
    return w.must_redraw || !w.shown_any || w.shown_palette != ds.palette ||
           std::memcmp(w.shown_frame.data(), ds.frame.data(), frame_bytes) != 0;
}

void toggle_fullscreen(WindowHost& w) {
    const bool on = !w.fullscreen;
    if (SDL_SetWindowFullscreen(w.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    w.fullscreen = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    w.must_redraw = true;
}

// Window events to keys; the quit event ends the run from wherever the program is.
void pump_events(WindowHost& w, DisplayState& ds) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                throw ProgramEnded{0};
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        throw ProgramEnded{0};
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        w.must_redraw = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        w.keys = KeyPairing{};
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
                if (is_fullscreen_toggle(event.key.keysym)) {
                    w.keys.expected = TextExpected::swallow;
                    if (event.key.repeat == 0) toggle_fullscreen(w);
                } else if (KeyText key = key_down(w.keys, event.key.keysym); !key.empty()) {
                    push_key(ds, key);  // a full buffer drops the key, as on the PC
                }
                break;
            case SDL_TEXTINPUT: {
                std::array<KeyText, SDL_TEXTINPUTEVENT_TEXT_SIZE> texts;
                size_t n = text_input(w.keys, event.text.text, texts.data(), texts.size());
                for (size_t i = 0; i < n; ++i)
                    push_key(ds, texts[i]);
                break;
            }
            default:
                break;
        }
    }
}

void set_next_attend(WindowHost& w, DisplayState& ds, uint64_t now) {
    if (w.options->unpaced) {
        const uint64_t chunk =
            next_look_chunk_ns(ds.work_ns - w.look_work_ns, now - w.look_wall_ns);
        w.look_work_ns = ds.work_ns;
        w.look_wall_ns = now;
        ds.work_due_ns = ds.work_ns + chunk;
    } else {
        ds.work_due_ns = frame_work_due_ns(w.pacer, w.frames, now, ds.work_ns);
    }
}

void attend(void* context, DisplayState& ds) {
    WindowHost& w = *static_cast<WindowHost*>(context);
    if (w.window == nullptr) {
        ds.work_due_ns = UINT64_MAX;  // nothing to show, nothing to pace
        return;
    }
    uint64_t now = monotonic_ns();
    show_if_due(w, ds, now);
    pump_events(w, ds);
    if (!w.options->unpaced) {
        // Sleep off what the work is ahead of the clock, waking for every frame on the way
        // (which also keeps the window alive through a long sleep).
        while (std::optional<uint64_t> wake = paced_wake_ns(w.pacer, w.frames, now, ds.work_ns)) {
            sleep_until(*wake);
            now = monotonic_ns();
            pump_events(w, ds);
            show_if_due(w, ds, now);
        }
    }
    deliver_ticks(w, ds, now);
    set_next_attend(w, ds, now);
}

void wait(void* context, DisplayState& ds) {
    WindowHost& w = *static_cast<WindowHost*>(context);
    if (w.window == nullptr) {
        // Nothing can deliver a key without a window; do not spin meanwhile.
        sleep_until(monotonic_ns() + frame_ns);
        return;
    }
    // One poll with nothing done since the last one may be a turn that only chose what to
    // draw next (the first H); the second in a row is a program that waits.
    const bool still_waiting =
        w.waited_at_work_ns != UINT64_MAX && ds.work_ns == w.waited_at_work_ns + cost::poll_ns;
    uint64_t now = monotonic_ns();
    show_if_due(w, ds, now);
    pump_events(w, ds);
    deliver_ticks(w, ds, now);
    auto ready = [&] {
        return ds.keyboard.count > 0 || (ds.event.pending && ds.event.state == EventState::armed);
    };
    if (still_waiting && !ready()) {
        uint64_t timeout = ns_per_second;  // a bound, so nothing can hang on a lost wake-up
        if (ds.event.state != EventState::off) {
            const uint64_t next_tick = w.start_ns + tick_time_ns(w.ticks_delivered + 1);
            timeout = std::min(timeout, next_tick > now ? next_tick - now : 0);
        }
        if (picture_pending(w, ds)) timeout = std::min(timeout, until_frame_ns(w.frames, now));
        const auto ms = static_cast<int>((timeout + 999'999) / 1'000'000);
        if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
        now = monotonic_ns();
        pump_events(w, ds);
        show_if_due(w, ds, now);
        deliver_ticks(w, ds, now);
        // Time spent waiting is not owed to the pace.
        rebase(w.pacer, now, ds.work_ns);
        set_next_attend(w, ds, now);
    }
    w.waited_at_work_ns = ds.work_ns;
}

void close_graphics(void* context) {
    WindowHost& w = *static_cast<WindowHost*>(context);
    if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
    if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    w.texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    if (w.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    w.video_started = false;
    if (w.ds != nullptr) w.ds->work_due_ns = UINT64_MAX;
}

// The window's first size: 960x720 (the 4:3 shape at three times the width) where the
// desktop has room for it, else the largest of that shape that fits.
void initial_size(bool square_pixels, int& width, int& height) {
    const int shape_w = square_pixels ? 8 : 4;
    const int shape_h = square_pixels ? 5 : 3;
    width = 960;
    height = 960 * shape_h / shape_w;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    // Leave room for the window's frame and title bar.
    const int room_w = usable.w - 16;
    const int room_h = usable.h - 48;
    if (width <= room_w && height <= room_h) return;
    width = std::min(room_w, room_h * shape_w / shape_h);
    width = std::max(width, screen_width);
    height = width * shape_h / shape_w;
}

bool open_window(WindowHost& w) {
    const bool square = w.options->square_pixels;
    // The accelerated renderer where a GPU draws, the window surface (framebuffer
    // acceleration off) where the CPU would. A renderer the user names through SDL's own
    // setting (SDL_RENDER_DRIVER) is used as named. Otherwise no render node means no GPU,
    // decided without OpenGL: a probe context would load the whole software GL stack (tens of
    // megabytes, tens of milliseconds) only to learn that. Where a node exists, the probe
    // reads the renderer's name, since a node alone does not mean that this display renders
    // on it (Xvfb on a machine with a GPU, a virtual GPU without 3D).
    const bool renderer_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool use_renderer = renderer_named || (render_node_present() && !gl_is_software());

    int width = 0;
    int height = 0;
    initial_size(square, width, height);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (w.options->fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow("Zandrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, flags);
    if (w.window == nullptr) {
        std::fprintf(stderr, "zandrel: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(w.window, screen_width / 2, screen_height / 2);
    w.frames.period_ns = frame_ns;
    if (use_renderer) {
        constexpr Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                                    SDL_RENDERER_ACCELERATED, 0};
        for (Uint32 renderer_flags : tries) {
            w.renderer = SDL_CreateRenderer(w.window, -1, renderer_flags);
            if (w.renderer != nullptr) break;
        }
        if (w.renderer != nullptr) {
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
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
            w.frames.period_ns = ns_per_second / static_cast<uint64_t>(hz);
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
        std::fprintf(stderr, "zandrel: cannot draw in the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        return false;
    }
    w.fullscreen = w.options->fullscreen;
    SDL_ShowCursor(w.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    SDL_ShowWindow(w.window);
    SDL_RaiseWindow(w.window);
    return true;
}

bool open_graphics(void* context) {
    WindowHost& w = *static_cast<WindowHost*>(context);
    if (w.window != nullptr) return true;
    if (w.options->no_vga) return false;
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
    if (!named("SDL_VIDEODRIVER") && !wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (x11 || wayland) {
            std::fprintf(stderr, "zandrel: no display for a window: %s\n", SDL_GetError());
        } else {
            std::fprintf(stderr, "zandrel: no display for a window (DISPLAY is not set)\n");
        }
        return false;
    }
    w.video_started = true;
    // Without a display SDL falls back to drivers that show nothing and calls that success.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !names_driver(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        std::fprintf(stderr, "zandrel: no display for a window (SDL offers only its %s driver)\n",
                     driver);
        close_graphics(context);
        return false;
    }
    if (!open_window(w)) {
        close_graphics(context);
        return false;
    }
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_StartTextInput();
    w.keys = KeyPairing{};
    w.shown_any = false;
    w.must_redraw = true;
    const uint64_t now = monotonic_ns();
    w.frames.next_ns = now;
    if (w.ds != nullptr) {
        rebase(w.pacer, now, w.ds->work_ns);
        w.look_work_ns = w.ds->work_ns;
        w.look_wall_ns = now;
        w.ds->work_due_ns = w.options->unpaced
                                ? w.ds->work_ns + min_look_chunk_ns
                                : frame_work_due_ns(w.pacer, w.frames, now, w.ds->work_ns);
    }
    return true;
}

void write_text(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

TimeOfDay time_of_day(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

void print_stats(const WindowHost& w, uint64_t wall_ns) {
    std::fprintf(stderr,
                 "zandrel: %llu frames presented; frame interval mean %.1f ms, 99th percentile "
                 "%.1f ms; CPU time %.2f s in %.2f s\n",
                 static_cast<unsigned long long>(w.stats.frames), mean_interval_ms(w.stats),
                 interval_percentile_ms(w.stats, 0.99), cpu_seconds(),
                 static_cast<double>(wall_ns) / 1e9);
}

// SDL_Quit on every way out, also when the program throws.
struct SdlSession {
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    ~SdlSession() { SDL_Quit(); }
};

}  // namespace

int run_window(const Options& options) {
    SdlSession session;
    auto w = std::make_unique<WindowHost>();
    auto ds = std::make_unique<DisplayState>();
    w->options = &options;
    w->ds = ds.get();
    w->pacer.speed = options.speed;
    w->start_ns = monotonic_ns();

    Host host{w.get(), open_graphics, close_graphics, write_text, attend, wait, time_of_day};
    ds->host = &host;
    ds->arguments = options.tail;

    const int status = run_program_reported(*ds);
    close_graphics(w.get());
    std::fflush(stdout);
    if (options.stats) print_stats(*w, monotonic_ns() - w->start_ns);
    return status;
}

}  // namespace zandrel

extern "C" __attribute__((visibility("default"))) bool zandrel_window_main(
    const zandrel::Options* options, size_t options_size, const char* version, int* status) {
    if (options == nullptr || status == nullptr || version == nullptr ||
        options_size != sizeof(zandrel::Options) || std::strcmp(version, ZANDREL_VERSION) != 0) {
        return false;
    }
    try {
        *status = zandrel::run_window(*options);
    } catch (...) {
        // Nothing may unwind into the binary through the C entry.
        std::fprintf(stderr, "zandrel: the window stopped on an unexpected error\n");
        *status = 1;
    }
    return true;
}
