// The Wayland module: the window table on the compositor's own protocol, without a toolkit.
// Pictures go through two shared-memory buffers; only the changed rectangles are scaled into
// the free one and named to the compositor as damage. Commits wait for the frame callback, so
// the compositor sets the pace and a hidden window costs nothing. Keys come through
// xkbcommon.
//
// A window is an xdg_toplevel: 4:3 on black, resizable, full screen on request, with the
// compositor's decorations where it offers them. While it is full screen it holds the idle
// timer back, as a video player does, and lets it go on leaving full screen.
//
// The saver for idle daemons (idle_saver) covers every output with a surface of its own on
// the overlay layer, with the keyboard to itself, where the compositor has layer-shell, else
// one full-screen toplevel. It never holds the idle timer, and any key, button or pointer
// motion ends it.
//
// A compositor that goes away cannot be carried on from: one line and status 1, as for a lost
// X display. One that does not answer at the start (a socket that is not a compositor) is
// given up on after a few seconds, so that neither the window nor an idle daemon waiting for
// the saver hangs on it.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "port/open.h"
#include "wayland/wayland_window.h"

namespace zandrel::wayland {

// The compositor went away or refused us: nothing of the connection can be used after it.
[[noreturn]] void connection_lost(wl_display* display) {
    const int code = wl_display_get_error(display);
    std::string line = "zandrel: lost the connection to the Wayland compositor";
    if (code != 0 && code != EPIPE && code != ECONNRESET) {
        line += std::string(": ") + std::strerror(code);
    }
    line += "\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    _exit(1);
}

namespace {

using port::set_error;

// The compositor's globals.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto& w = *static_cast<zw_window*>(data);
    const std::string_view id = interface;
    if (id == wl_compositor_interface.name) {
        w.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (id == wl_shm_interface.name) {
        w.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (id == xdg_wm_base_interface.name) {
        w.wm_base = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(w.wm_base, &wm_base_listener, &w);
    } else if (id == wl_seat_interface.name && w.seat == nullptr) {
        w.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(w.seat, &seat_listener, &w);
    } else if (id == zwlr_layer_shell_v1_interface.name) {
        w.layer_shell =
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 2);
    } else if (id == zxdg_decoration_manager_v1_interface.name) {
        w.decorations = bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (id == zwp_idle_inhibit_manager_v1_interface.name) {
        w.inhibit_manager = bind<zwp_idle_inhibit_manager_v1>(
            registry, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
    } else if (id == zxdg_output_manager_v1_interface.name) {
        w.output_manager = bind<zxdg_output_manager_v1>(
            registry, name, &zxdg_output_manager_v1_interface, version, 3);
        for (Output* o : w.outputs)
            watch_logical_size(w, *o);
    } else if (id == wp_viewporter_interface.name) {
        w.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (id == wp_fractional_scale_manager_v1_interface.name) {
        w.fractional_scale = bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (id == wl_output_interface.name) {
        auto* o = new (std::nothrow) Output;
        if (o == nullptr) return;
        o->owner = &w;
        o->name = name;
        o->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        w.outputs.push_back(o);
        watch_output(w, *o);
        // An output plugged in while the saver runs is covered too.
        if (w.idle_saver && !w.surfaces.empty()) cover_output(w, *o);
    }
}

void registry_global_remove(void* data, wl_registry*, uint32_t name) {
    auto& w = *static_cast<zw_window*>(data);
    for (Output* o : w.outputs) {
        if (o->name != name) continue;
        forget_output(w, *o);
        rescale(w);
        return;
    }
}

constexpr wl_registry_listener registry_listener{
    .global = registry_global,
    .global_remove = registry_global_remove,
};

// Reads and handles what the compositor sent, waiting up to timeout_ms (-1: for ever) for
// the first of it. A signal ends the wait; the host then sees its flag.
void dispatch(zw_window& w, int timeout_ms) {
    wl_display* d = w.display;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) connection_lost(d);
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        connection_lost(d);
    }
    pollfd fd{wl_display_get_fd(d), POLLIN, 0};
    const int ready = poll(&fd, 1, timeout_ms);
    if (ready > 0) {
        if (wl_display_read_events(d) < 0) connection_lost(d);
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) connection_lost(d);
    // Saver surfaces whose outputs went away.
    for (size_t i = w.surfaces.size(); i-- > 0;) {
        if (w.surfaces[i]->closed) destroy_surface(w, w.surfaces[i]);
    }
}

// A round trip that ends after timeout_ms at the latest: true once the compositor has
// answered everything asked so far, false when it did not in time or the connection failed.
bool roundtrip_within(wl_display* d, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    bool answered = false;
    static constexpr wl_callback_listener sync_listener{
        .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; },
    };
    wl_callback* sync = wl_display_sync(d);
    wl_callback_add_listener(sync, &sync_listener, &answered);
    while (!answered) {
        if (wl_display_prepare_read(d) != 0) {
            if (wl_display_dispatch_pending(d) < 0) break;
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if ((wl_display_flush(d) < 0 && errno != EAGAIN) || left.count() <= 0) {
            wl_display_cancel_read(d);
            break;
        }
        pollfd fd{wl_display_get_fd(d), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            if (wl_display_read_events(d) < 0) break;
        } else {
            wl_display_cancel_read(d);  // the time is up, or a signal: looked at again above
        }
        if (wl_display_dispatch_pending(d) < 0) break;
    }
    wl_callback_destroy(sync);
    return answered;
}

// How long the compositor has to answer a round trip while the window opens.
constexpr int answer_ms = 5000;

// One idle daemon's saver a desktop: the first holds a lock named after the compositor's
// socket in the runtime folder until it ends; a second that finds it held ends at once,
// rather than stack a second picture that only the first key of two ends. The holder's
// process id is in the file, for the line that says so. Where no lock can be had (no runtime
// folder, a socket handed over by descriptor), the saver runs without one.
enum class SaverLock { ours, held, none };
SaverLock lock_saver(zw_window& w, std::string& holder) {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (folder == nullptr || *folder == 0 || std::getenv("WAYLAND_SOCKET") != nullptr)
        return SaverLock::none;
    std::string name = display != nullptr && *display != 0 ? display : "wayland-0";
    name = name.substr(name.rfind('/') + 1);
    const std::string path = std::string(folder) + "/zandrel-saver-" + name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return SaverLock::none;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return SaverLock::none;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        char pid[24] = {};
        const ssize_t n = held ? pread(fd, pid, sizeof pid - 1, 0) : -1;
        close(fd);
        if (!held) return SaverLock::none;
        holder = n > 0 ? std::string(pid, strnlen(pid, static_cast<size_t>(n))) : "";
        return SaverLock::held;
    }
    const std::string pid = std::to_string(getpid());
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds all the same; only the line of a second saver lacks the number.
    }
    w.saver_lock = fd;
    return SaverLock::ours;
}

void close_window(zw_window* w) {
    if (w == nullptr) return;
    if (w->display != nullptr) {
        while (!w->surfaces.empty())
            destroy_surface(*w, w->surfaces.back());
        if (w->inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(w->inhibitor);
        while (!w->outputs.empty())
            forget_output(*w, *w->outputs.back());
        if (w->keyboard != nullptr) wl_keyboard_release(w->keyboard);
        if (w->pointer != nullptr) wl_pointer_release(w->pointer);
        if (w->seat != nullptr) wl_seat_destroy(w->seat);
        if (w->inhibit_manager != nullptr) zwp_idle_inhibit_manager_v1_destroy(w->inhibit_manager);
        if (w->fractional_scale != nullptr)
            wp_fractional_scale_manager_v1_destroy(w->fractional_scale);
        if (w->viewporter != nullptr) wp_viewporter_destroy(w->viewporter);
        if (w->output_manager != nullptr) zxdg_output_manager_v1_destroy(w->output_manager);
        if (w->decorations != nullptr) zxdg_decoration_manager_v1_destroy(w->decorations);
        if (w->layer_shell != nullptr) zwlr_layer_shell_v1_destroy(w->layer_shell);
        if (w->wm_base != nullptr) xdg_wm_base_destroy(w->wm_base);
        if (w->shm != nullptr) wl_shm_destroy(w->shm);
        if (w->compositor != nullptr) wl_compositor_destroy(w->compositor);
        if (w->registry != nullptr) wl_registry_destroy(w->registry);
        wl_display_flush(w->display);
        wl_display_disconnect(w->display);
    }
    if (w->state != nullptr) xkb_state_unref(w->state);
    if (w->keymap != nullptr) xkb_keymap_unref(w->keymap);
    if (w->xkb != nullptr) xkb_context_unref(w->xkb);
    if (w->saver_lock >= 0) close(w->saver_lock);
    delete w;
}

// Where the compositor should have been, for the error line.
std::string compositor_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == 0) return "WAYLAND_DISPLAY is not set";
    // Quoted; the host escapes whatever in it would steer a terminal.
    return std::string("WAYLAND_DISPLAY='") + name + "'";
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    auto* w = port::open_prelude<zw_window>(settings, failure, error, error_size);
    if (w == nullptr) return nullptr;
    if (settings->saver != 0) {
        set_error(error, error_size, "a window handed over by a saver daemon is an X window");
        delete w;
        return nullptr;
    }
    w->look = port::look_of(*settings);
    w->idle_saver = settings->idle_saver != 0;
    w->display = wl_display_connect(nullptr);
    if (w->display == nullptr) {
        set_error(error, error_size,
                  "no Wayland compositor (" + compositor_name() + "): " + std::strerror(errno));
        close_window(w);
        return nullptr;
    }
    w->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    w->registry = wl_display_get_registry(w->display);
    wl_registry_add_listener(w->registry, &registry_listener, w);
    const std::string silent = "the Wayland compositor (" + compositor_name() + ") does not answer";
    if (!roundtrip_within(w->display, answer_ms)) {
        set_error(error, error_size, silent);
        close_window(w);
        return nullptr;
    }
    for (Output* o : w->outputs)  // their sizes on the desktop, for their scales
        watch_logical_size(*w, *o);
    if (w->idle_saver) {
        std::string holder;
        if (lock_saver(*w, holder) == SaverLock::held) {
            if (failure != nullptr) *failure = ZW_OPEN_ALREADY_COVERED;
            set_error(error, error_size,
                      "another zandrel --saver" +
                          (holder.empty() ? std::string() : " (process " + holder + ")") +
                          " covers this desktop already; this one ends");
            close_window(w);
            return nullptr;
        }
    }
    const char* missing = w->compositor == nullptr ? "wl_compositor"
                          : w->shm == nullptr      ? "wl_shm"
                          : w->wm_base == nullptr && !(w->idle_saver && w->layer_shell != nullptr)
                              ? "xdg_wm_base"
                              : nullptr;
    if (missing != nullptr || w->xkb == nullptr) {
        set_error(error, error_size,
                  missing != nullptr ? std::string("the Wayland compositor offers no ") + missing
                                     : std::string("xkbcommon cannot start"));
        close_window(w);
        return nullptr;
    }
    if (w->idle_saver && w->layer_shell != nullptr) {
        for (Output* o : w->outputs)
            cover_output(*w, *o);
        if (w->outputs.empty()) {
            set_error(error, error_size, "the Wayland compositor has no output to cover");
            close_window(w);
            return nullptr;
        }
    } else {
        make_toplevel(*w, settings->fullscreen != 0 || w->idle_saver);
    }
    // Shown before the first picture: each surface is configured and committed, black.
    for (int round = 0; round < 4; ++round) {
        const bool all = std::all_of(w->surfaces.begin(), w->surfaces.end(),
                                     [](const Surface* s) { return s->configured; });
        if (all) break;
        if (!roundtrip_within(w->display, answer_ms)) {
            set_error(error, error_size,
                      wl_display_get_error(w->display) != 0 ? "the Wayland compositor went away"
                                                            : silent);
            close_window(w);
            return nullptr;
        }
    }
    return w;
}

int poll_event(zw_window* w, zw_event* out) {
    if (!port::waiting(w->events)) dispatch(*w, 0);
    return port::pop_event(w->events, out) ? 1 : 0;
}

void wait_event(zw_window* w, uint32_t timeout_ms) {
    if (port::waiting(w->events)) return;
    dispatch(*w, timeout_ms == ZW_WAIT_FOR_EVENT
                     ? -1
                     : static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX)));
}

uint64_t refresh_period_ns(zw_window* w) {
    int mhz = 0;
    for (const Output* o : w->outputs)
        mhz = std::max(mhz, o->refresh_mhz);
    if (mhz <= 0) mhz = 60'000;
    return port::ns_per_second * 1000 / static_cast<uint64_t>(mhz);
}

void toggle_fullscreen(zw_window* w) {
    if (w->idle_saver || w->surfaces.empty() || w->surfaces.front()->toplevel == nullptr) return;
    Surface& s = *w->surfaces.front();
    if (s.fullscreen) {
        xdg_toplevel_unset_fullscreen(s.toplevel);
    } else {
        xdg_toplevel_set_fullscreen(s.toplevel, nullptr);
    }
    wl_display_flush(w->display);
    redraw_all(*w);
}

// The title's notices, on our own window only.
void set_title(zw_window* w, const char* title) {
    if (w->idle_saver || w->surfaces.empty() || w->surfaces.front()->toplevel == nullptr) return;
    xdg_toplevel_set_title(w->surfaces.front()->toplevel, title);
    wl_display_flush(w->display);  // a picture that stands still sends nothing else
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
    .rect_cost = nullptr,
};

}  // namespace
}  // namespace zandrel::wayland

extern "C" __attribute__((visibility("default"))) const zw_table* zandrel_window_table(
    uint32_t version) {
    return version == ZW_TABLE_VERSION ? &zandrel::wayland::table : nullptr;
}
