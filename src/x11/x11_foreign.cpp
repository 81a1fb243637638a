#include "x11/x11_foreign.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "port/window_table.h"

namespace zandrel::x11 {

namespace {

// Written from inside Xlib's error callback, read by the event loop.
volatile sig_atomic_t window_lost = 0;
volatile Window watched = 0;
void (*host_last_words)() = nullptr;

int on_error(Display*, XErrorEvent* error) {
    // SDL's own handler redraws the desktop's video mode from here, calling into Xlib while
    // Xlib holds its lock: a process that hangs for ever. Only record what the loop needs.
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        error->resourceid == watched && watched != 0) {
        window_lost = 1;
    }
    return 0;
}

[[noreturn]] int on_io_error(Display*) {
    // Xlib cannot go on after this; one line, and no Xlib call on the way out.
    constexpr char line[] = "zandrel: lost the connection to the X display\n";
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    if (host_last_words != nullptr) host_last_words();
    _exit(1);
}

bool wm_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

std::string hex(uint64_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

}  // namespace

void install_error_handlers(void (*last_words)()) {
    host_last_words = last_words;
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

void watch_window(uint64_t window) {
    watched = static_cast<Window>(window);
    window_lost = 0;
}

bool watched_window_lost() {
    return window_lost != 0;
}

bool drawable_surface(const SDL_Surface* surface) {
    return surface != nullptr && surface->format->BytesPerPixel >= 2 &&
           !SDL_ISPIXELFORMAT_INDEXED(surface->format->format);
}

std::string undrawable_reason(SDL_Window* window) {
    const std::string reason = SDL_GetError();
    std::string depth = "its pixels are palette entries";
    SDL_SysWMinfo info;
    XWindowAttributes attributes{};
    if (wm_info(window, info) &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
        depth = "a visual " + std::to_string(attributes.depth) + " bits deep";
    }
    depth += "; the picture is drawn on true-colour visuals of 15 to 32 bits";
    return reason.empty() ? depth : reason + " (" + depth + ")";
}

SDL_Window* open_foreign_window(uint64_t requested, int& failure, std::string& error) {
    failure = ZW_OPEN_NO_DISPLAY;
    // Ask the server before SDL does: SDL reads the attributes of a window that does not
    // exist as if it did. A connection of our own, so that SDL's sees no error.
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr) {
        error = "cannot reach the X display to draw in its window";
        return nullptr;
    }
    const Window target =
        requested != 0 ? static_cast<Window>(requested) : DefaultRootWindow(probe);
    watch_window(target);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(probe, target, &attributes);
    XSync(probe, False);
    const bool exists = found != 0 && !watched_window_lost();
    XCloseDisplay(probe);
    watch_window(target);
    if (!exists) {
        failure = ZW_OPEN_NO_SUCH_WINDOW;
        error = "there is no window " + hex(target) + " on this X display";
        return nullptr;
    }
    // Every drawing call on it would be an X error: nothing could ever be shown.
    if (attributes.c_class == InputOnly) {
        failure = ZW_OPEN_NO_SUCH_WINDOW;
        error = "the window " + hex(target) + " is input-only: nothing can be drawn in it";
        return nullptr;
    }

    SDL_Window* window =
        SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(target)));
    if (window == nullptr) {
        error = "cannot draw in the window " + hex(target) + ": " + SDL_GetError();
        return nullptr;
    }
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) {
        error = "the window " + hex(target) + " is not an X window SDL can draw in";
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // What the window's owner selected is theirs; this is our connection's own mask.
    XSelectInput(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
    XSync(info.info.x11.display, False);
    if (watched_window_lost()) {
        failure = ZW_OPEN_NO_SUCH_WINDOW;
        error = "the window " + hex(target) + " went away as it was taken over";
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // A window larger than largest_drawn_side on a side is never given a surface of its own
    // size (at 32767x32767 SDL's arithmetic overflows): the picture goes to it as an image,
    // which takes the visual's pixels as ours.
    if (std::max(attributes.width, attributes.height) > largest_drawn_side) {
        if (takes_argb(window)) return window;
        failure = ZW_OPEN_CANNOT_DRAW;
        error = "cannot draw in the window " + hex(target) + ": it is " +
                std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                ", and a window larger than " + std::to_string(largest_drawn_side) +
                " on a side is drawn only on a true-colour visual of 24 or 32 bits (this one is " +
                std::to_string(attributes.depth) + " bits deep)";
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // The surface the picture goes to, asked for now: where SDL has no pixel format for the
    // window's visual, or only palette entries (8 bits), every present would fail or show
    // black for ever.
    SDL_ClearError();
    if (!drawable_surface(SDL_GetWindowSurface(window))) {
        failure = ZW_OPEN_CANNOT_DRAW;
        error = "cannot draw in the window " + hex(target) + ": " + undrawable_reason(window);
        SDL_DestroyWindow(window);
        return nullptr;
    }
    return window;
}

bool destroys_watched_window(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message.msg.x11.event;
    return event.type == DestroyNotify && event.xdestroywindow.window == watched;
}

bool takes_argb(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return false;
    const Visual* visual = attributes.visual;
    return (attributes.depth == 24 || attributes.depth == 32) && visual != nullptr &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF;
}

bool put_pixels(SDL_Window* window, const uint32_t* pixels, int image_w, int image_h, int x, int y,
                int width, int height, int to_x, int to_y) {
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return false;
    // The image only lends our pixels to Xlib, which splits a large put into requests itself.
    XImage* image = XCreateImage(
        display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
        reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(image_w),
        static_cast<unsigned>(image_h), 32, image_w * 4);
    if (image == nullptr) return false;
    image->byte_order = LSBFirst;
    GC gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
    XPutImage(display, info.info.x11.window, gc, image, x, y, to_x, to_y,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    image->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(image);
    XFlush(display);
    return true;
}

void black_outside(SDL_Window* window, int x, int y, int width, int height) {
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return;
    GC gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, XScreenNumberOfScreen(attributes.screen)));
    const int right = x + width;
    const int bottom = y + height;
    XRectangle strips[4] = {
        {0, 0, static_cast<unsigned short>(attributes.width), static_cast<unsigned short>(y)},
        {0, static_cast<short>(bottom), static_cast<unsigned short>(attributes.width),
         static_cast<unsigned short>(std::max(0, attributes.height - bottom))},
        {0, static_cast<short>(y), static_cast<unsigned short>(x),
         static_cast<unsigned short>(height)},
        {static_cast<short>(right), static_cast<short>(y),
         static_cast<unsigned short>(std::max(0, attributes.width - right)),
         static_cast<unsigned short>(height)},
    };
    XFillRectangles(display, info.info.x11.window, gc, strips, 4);
    XFreeGC(display, gc);
}

uint64_t window_id(SDL_Window* window) {
    SDL_SysWMinfo info;
    return wm_info(window, info) ? info.info.x11.window : 0;
}

int connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) return -1;
    return ConnectionNumber(info.info.x11.display);
}

void wait_readable(int fd, uint32_t timeout_ms) {
    pollfd wanted{fd, POLLIN, 0};
    const int timeout = static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX));
    // EINTR returns at once: the caller looks at its stop flag next.
    poll(&wanted, 1, timeout);
}

}  // namespace zandrel::x11
