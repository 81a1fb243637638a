// The cheapest window loops that show what zandrel shows: a 320x200 picture of palette indices,
// turned into pixels through a 256-entry palette, uploaded, scaled to the window and presented
// at a fixed rate, without framebuffer acceleration. The benchmark holds zandrel's window to
// the cheaper of its two ways for CPU time, start-up and memory:
//   renderer (default)  SDL's software renderer: a streaming texture, copied scaled, presented
//   --surface           the window's own surface: a scaled blit into it, then an update
//   --changed           the window's own surface, but each frame changes one column of the
//                       picture (as H does) and only that column is scaled, by hand, and sent
//   --split N           with --changed: the column sent as N rectangles one above the other,
//                       the same pixels in N requests (what a request costs the X server)
//
//   zandrel_bare_sdl [--surface|--changed [--split N]] [--seconds S] [--hz N] [--size WxH]
//   [--stats]
//
// Runs until the window is closed, a key is pressed, or S seconds have passed.
#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int picture_width = 320;
constexpr int picture_height = 200;

struct Settings {
    double seconds = 0;  // 0: until a key or the window closes
    int hz = 70;
    int width = 960;
    int height = 720;
    bool stats = false;
    bool surface = false;
    bool changed = false;
    int split = 1;
};

bool read_settings(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--stats") {
            s.stats = true;
        } else if (arg == "--surface") {
            s.surface = true;
        } else if (arg == "--changed") {
            s.surface = true;
            s.changed = true;

        } else if (arg == "--split" && value != nullptr) {
            s.split = std::atoi(value);
            ++i;
        } else if (arg == "--seconds" && value != nullptr) {
            s.seconds = std::atof(value);
            ++i;
        } else if (arg == "--hz" && value != nullptr) {
            s.hz = std::atoi(value);
            ++i;
        } else if (arg == "--size" && value != nullptr &&
                   std::sscanf(value, "%dx%d", &s.width, &s.height) == 2) {
            ++i;
        } else {
            std::fprintf(stderr, "zandrel_bare_sdl: unknown or incomplete argument '%s'\n",
                         arg.c_str());
            return false;
        }
    }
    if (s.hz < 1 || s.hz > 1000 || s.width < 1 || s.height < 1 || s.split < 1 || s.split > 200) {
        std::fprintf(stderr,
                     "zandrel_bare_sdl: --hz needs 1 to 1000, --size positive sizes, --split 1 "
                     "to 200\n");
        return false;
    }
    return true;
}

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void sleep_until(int64_t deadline_ns) {
    timespec t{static_cast<time_t>(deadline_ns / 1'000'000'000),
               static_cast<long>(deadline_ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where the picture goes: a texture of the software renderer, or a picture surface of the
// window surface's own format (so that the scaled blit is a plain stretch).
struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* picture = nullptr;
};

bool open_screen(SDL_Window* window, bool surface, Screen& screen) {
    screen.window = window;
    if (surface) {
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (target == nullptr) return false;
        screen.picture = SDL_CreateRGBSurfaceWithFormat(0, picture_width, picture_height, 32,
                                                        target->format->format);
        return screen.picture != nullptr;
    }
    screen.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (screen.renderer == nullptr) return false;
    screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, picture_width, picture_height);
    return screen.texture != nullptr;
}

void convert(const uint8_t* frame, const std::array<uint32_t, 256>& palette, void* pixels,
             int pitch) {
    for (int y = 0; y < picture_height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* source = frame + y * picture_width;
        for (int x = 0; x < picture_width; ++x)
            row[x] = palette[source[x]];
    }
}

void show(Screen& screen, const uint8_t* frame, const std::array<uint32_t, 256>& palette) {
    if (screen.picture != nullptr) {
        SDL_Surface* target = SDL_GetWindowSurface(screen.window);
        if (target == nullptr) return;
        convert(frame, palette, screen.picture->pixels, screen.picture->pitch);
        SDL_BlitScaled(screen.picture, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(screen.window);
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(screen.texture, nullptr, &pixels, &pitch) == 0) {
        convert(frame, palette, pixels, pitch);
        SDL_UnlockTexture(screen.texture);
    }
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
    SDL_RenderPresent(screen.renderer);
}

// One column of the picture changed: its colours scaled to the window's columns and rows by
// hand, and only that rectangle sent.
void show_column(Screen& screen, const uint8_t* frame, const std::array<uint32_t, 256>& palette,
                 int column, int split) {
    SDL_Surface* target = SDL_GetWindowSurface(screen.window);
    if (target == nullptr || target->format->BytesPerPixel != 4) return;
    const int x0 = column * target->w / picture_width;
    const int x1 = (column + 1) * target->w / picture_width;
    for (int y = 0; y < target->h; ++y) {
        const uint32_t colour =
            palette[frame[y * picture_height / target->h * picture_width + column]];
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch);
        for (int x = x0; x < x1; ++x)
            row[x] = colour;
    }
    std::array<SDL_Rect, 200> rects{};
    for (int k = 0; k < split; ++k) {
        const int y0 = k * target->h / split;
        const int y1 = (k + 1) * target->h / split;
        rects[static_cast<size_t>(k)] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), split);
}

void close_screen(Screen& screen) {
    if (screen.picture != nullptr) SDL_FreeSurface(screen.picture);
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!read_settings(argc, argv, settings)) return 2;

    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "zandrel_bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("zandrel bare loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         settings.width, settings.height, 0);
    Screen screen;
    if (window == nullptr || !open_screen(window, settings.surface, screen)) {
        std::fprintf(stderr, "zandrel_bare_sdl: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    // Diagonal bands of every palette entry; the palette turns by one entry a frame, so every
    // frame is a new picture, as the patterns' are.
    std::vector<uint8_t> frame(picture_width * picture_height);
    for (int y = 0; y < picture_height; ++y) {
        for (int x = 0; x < picture_width; ++x) {
            frame[y * picture_width + x] = static_cast<uint8_t>(x + y);
        }
    }
    std::array<uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<uint32_t>(i);
        palette[i] = 0xFF000000u | (c << 16) | (((c * 3) & 0xFF) << 8) | ((255 - c) & 0xFF);
    }

    const int64_t period_ns = 1'000'000'000 / settings.hz;
    const int64_t start_ns = now_ns();
    const int64_t end_ns =
        settings.seconds > 0 ? start_ns + static_cast<int64_t>(settings.seconds * 1e9) : 0;
    std::vector<int64_t> intervals;
    int64_t last_present_ns = 0;
    int64_t deadline_ns = start_ns;
    long frames = 0;
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) running = false;
        }
        if (end_ns != 0 && now_ns() >= end_ns) running = false;
        if (!running) break;

        if (settings.changed) {
            // A new colour down one column a frame, sweeping across as H does.
            const int column = static_cast<int>(frames % picture_width);
            for (int y = 0; y < picture_height; ++y)
                frame[y * picture_width + column] =
                    static_cast<uint8_t>(frames / picture_width + 1);
            if (frames == 0) {
                show(screen, frame.data(), palette);
            } else {
                show_column(screen, frame.data(), palette, column, settings.split);
            }
        } else {
            std::rotate(palette.begin(), palette.begin() + 1, palette.end());
            show(screen, frame.data(), palette);
        }
        const int64_t presented_ns = now_ns();
        if (settings.stats && frames > 0) intervals.push_back(presented_ns - last_present_ns);
        last_present_ns = presented_ns;
        ++frames;

        deadline_ns += period_ns;
        if (deadline_ns < presented_ns - period_ns) deadline_ns = presented_ns;  // fell behind
        sleep_until(deadline_ns);
    }

    if (settings.stats) {
        double mean_ms = 0;
        double p99_ms = 0;
        if (!intervals.empty()) {
            int64_t sum = 0;
            for (int64_t i : intervals)
                sum += i;
            mean_ms = static_cast<double>(sum) / static_cast<double>(intervals.size()) / 1e6;
            std::sort(intervals.begin(), intervals.end());
            p99_ms = static_cast<double>(intervals[(intervals.size() - 1) * 99 / 100]) / 1e6;
        }
        std::printf("frames %ld, mean interval %.3f ms, p99 interval %.3f ms, cpu %.3f s\n", frames,
                    mean_ms, p99_ms, cpu_seconds());
    }
    close_screen(screen);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
