// Which of SDL's video drivers serves the display there is, and whether a GPU draws.
#include <SDL.h>
#include <SDL_opengl.h>
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "x11/sdl_window.h"

namespace zandrel::sdl {

namespace {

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

}  // namespace

bool start_video(bool saver, char* error, size_t error_size) {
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
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing and calls that success.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !names_driver(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
        const std::string reason =
            std::string("no display for a window (SDL offers only its ") + driver + " driver)";
        set_error(error, error_size, reason.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

bool gpu_renderer_wanted() {
    // The accelerated renderer where a GPU draws, the window surface (framebuffer
    // acceleration off) where the CPU would. A renderer the user names through SDL's own
    // setting (SDL_RENDER_DRIVER) is used as named. Otherwise no render node means no GPU,
    // decided without OpenGL: a probe context would load the whole software GL stack (tens of
    // megabytes, tens of milliseconds) only to learn that. Where a node exists, the probe
    // reads the renderer's name, since a node alone does not mean that this display renders
    // on it (Xvfb on a machine with a GPU, a virtual GPU without 3D).
    const bool renderer_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    return renderer_named || (render_node_present() && !gl_is_software());
}

}  // namespace zandrel::sdl
