// The window system's events as the port's, and the wait for the next one.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "x11/sdl_window.h"
#include "x11/x11_foreign.h"

namespace zandrel::sdl {

namespace {

constexpr bool same(long ours, long sdl) {
    return ours == sdl;
}
static_assert(same(ZW_SCANCODE_A, SDL_SCANCODE_A) &&
                  same(ZW_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_PERIOD) &&
                  same(ZW_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT) && same(ZW_KEY_F1, SDLK_F1) &&
                  same(ZW_KEY_DELETE, SDLK_DELETE) && same(ZW_MOD_NUM, KMOD_NUM) &&
                  same(ZW_MOD_RALT, KMOD_RALT) && same(ZW_MOD_CAPS, KMOD_CAPS),
              "the table's key codes are SDL's");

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

}  // namespace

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

}  // namespace zandrel::sdl
