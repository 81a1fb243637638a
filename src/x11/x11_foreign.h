// The X side of the window module: drawing in a window that is not ours (the one a
// screen-saver daemon hands over, a preview, the root window), X errors that must not take
// the process down, and waiting for the X connection in a way that a signal can cut short.
// Used only when SDL runs on its X11 driver.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace zandrel::x11 {

// Our own handlers in place of SDL's, installed after SDL_Init: neither calls back into Xlib.
// A BadWindow or BadDrawable on the watched window (destroyed under us) is recorded for the
// event loop; other errors are ignored. A lost connection writes one line, calls last_words
// (the host's, may be nullptr) and ends the process with status 1, since nothing of Xlib can
// be used after it.
void install_error_handlers(void (*last_words)());
void watch_window(uint64_t window);
bool watched_window_lost();

// Takes over an existing window (requested, or the root window for 0) without changing it:
// it is not shown, raised, resized, retitled, and its cursor is left alone. SDL selects no
// events on such a window, so its size changes and exposes are asked for here (never keys or
// buttons). nullptr with failure set to a zw_open_failure when the window does not exist or
// is input only (ZW_OPEN_NO_SUCH_WINDOW), when its visual cannot be drawn on
// (ZW_OPEN_CANNOT_DRAW), or when SDL refuses it.
SDL_Window* open_foreign_window(uint64_t requested, int& failure, std::string& error);

// Whether the picture can be drawn on a window surface: there is one, and its pixels are
// colours rather than entries of a palette.
bool drawable_surface(const SDL_Surface* surface);

// Why a window's surface cannot be drawn on: SDL's reason if it gave one, and the depth of
// the window's visual.
std::string undrawable_reason(SDL_Window* window);

// Whether an X event that SDL passed on says that the watched window is gone.
bool destroys_watched_window(const SDL_SysWMmsg& message);

// A window larger than this on a side (a daemon's window or a root window of any size) is
// not drawn through a surface of its own size: the picture box, at most this big, goes to it
// as an image of the box's size, and the server paints the rest black.
inline constexpr int largest_drawn_side = 8192;

// Whether the window's visual takes 0x00RRGGBB pixels as they are (24 or 32 bits, TrueColor).
bool takes_argb(SDL_Window* window);

// The rectangle (x, y, width, height) of pixels (an image of image_w pixels a row) put at
// (to_x, to_y) of the window.
bool put_pixels(SDL_Window* window, const uint32_t* pixels, int image_w, int image_h, int x, int y,
                int width, int height, int to_x, int to_y);

// The window painted black outside the rectangle (x, y, width, height).
void black_outside(SDL_Window* window, int x, int y, int width, int height);

// The window's X id; 0 when it has none.
uint64_t window_id(SDL_Window* window);

// The descriptor of the window's X connection; -1 when it has none.
int connection_fd(SDL_Window* window);

// Blocks until the descriptor is readable or timeout_ms have passed; a signal ends it early.
void wait_readable(int fd, uint32_t timeout_ms);

}  // namespace zandrel::x11
