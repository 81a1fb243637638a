/* Preloaded into a program that shows its pictures through SDL, this logs the monotonic time of
 * every present to a visible window, in nanoseconds, one a line, to the file named by
 * ZANDREL_PRESENT_LOG. It wraps the calls that put a frame on the screen, so zandrel and the
 * bare loops are timed by the same code, from outside, without a marker of their own. Presents
 * to a window not yet shown (a black first frame drawn before showing it) are not frames the
 * user sees, and are left out. zandrel's X11 module puts its pictures from shared memory
 * itself, the last request of each present asking for the server's word: that put is the
 * present there (SDL's own puts of the bare loops go through its own look-ups, not this). It
 * is C, with no runtime of its own: preloaded into the plain C loop, it adds no C++ runtime to
 * the memory it is the floor of. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* A preloaded library has nowhere else to keep its file: opened at the first present. */
static int log_file = -2;

static int shown(SDL_Window* window) {
    static Uint32 (*flags)(SDL_Window*) = NULL;
    if (flags == NULL) *(void**)&flags = dlsym(RTLD_NEXT, "SDL_GetWindowFlags");
    if (window == NULL || flags == NULL) return 1;
    const Uint32 f = flags(window);
    return (f & SDL_WINDOW_SHOWN) != 0 && (f & SDL_WINDOW_HIDDEN) == 0;
}

static void stamp(SDL_Window* window) {
    if (!shown(window)) return;
    if (log_file == -2) {
        const char* path = getenv("ZANDREL_PRESENT_LOG");
        log_file = path != NULL ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_file < 0) return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n",
                           (long long)t.tv_sec * 1000000000LL + (long long)t.tv_nsec);
    if (write(log_file, line, (size_t)n) != n) log_file = -1;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    static SDL_Window* (*window_of)(SDL_Renderer*) = NULL;
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_RenderPresent");
        *(void**)&window_of = dlsym(RTLD_NEXT, "SDL_RenderGetWindow");
    }
    real(renderer);
    stamp(window_of != NULL ? window_of(renderer) : NULL);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*) = NULL;
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real(window);
    stamp(window);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static int (*real)(SDL_Window*, const SDL_Rect*, int) = NULL;
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    stamp(window);
    return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*real)(SDL_Window*) = NULL;
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    stamp(window);
}

/* XShmPutImage(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height,
 * send_event), declared by its types' sizes: this file includes no X header. */
int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y,
                 int dst_x, int dst_y, unsigned width, unsigned height, int send_event) {
    static int (*real)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned,
                       int) = NULL;
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "XShmPutImage");
    const int result =
        real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
    if (send_event) stamp(NULL);
    return result;
}
