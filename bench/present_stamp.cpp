// Preloaded into a program that shows its pictures through SDL, this logs the monotonic time of
// every present to a visible window, in nanoseconds, one a line, to the file named by
// ZANDREL_PRESENT_LOG. It wraps the calls that put a frame on the screen, so zandrel and the
// bare loop are timed by the same code, from outside, without a marker of their own. Presents
// to a window not yet shown (a black first frame drawn before showing it) are not frames the
// user sees, and are left out.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A preloaded library has nowhere else to keep its file: opened at the first present.
int log_file = -2;

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool shown(SDL_Window* window) {
    static const auto flags = next_definition<Uint32 (*)(SDL_Window*)>("SDL_GetWindowFlags");
    if (window == nullptr || flags == nullptr) return true;
    const Uint32 f = flags(window);
    return (f & SDL_WINDOW_SHOWN) != 0 && (f & SDL_WINDOW_HIDDEN) == 0;
}

void stamp(SDL_Window* window) {
    if (!shown(window)) return;
    if (log_file == -2) {
        const char* path = std::getenv("ZANDREL_PRESENT_LOG");
        log_file =
            path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_file < 0) return;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[32];
    const int n = std::snprintf(
        line, sizeof line, "%lld\n",
        static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec));
    if (write(log_file, line, static_cast<size_t>(n)) != n) log_file = -1;
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = next_definition<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    static const auto window_of =
        next_definition<SDL_Window* (*)(SDL_Renderer*)>("SDL_RenderGetWindow");
    real(renderer);
    stamp(window_of != nullptr ? window_of(renderer) : nullptr);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = next_definition<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    stamp(window);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto real =
        next_definition<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    stamp(window);
    return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static const auto real = next_definition<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    real(window);
    stamp(window);
}

}  // extern "C"
