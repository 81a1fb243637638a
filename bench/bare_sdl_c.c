/* The plainest window loop in C that shows what zandrel shows: a 320x200 picture of palette
 * indices turned into pixels through a 256-entry palette, scaled into the window's surface
 * and sent whole at 70 Hz, for S seconds. No C++ runtime: the yardstick of the window's
 * resident memory beside the C++ bare loop.
 *
 *   zandrel_bare_sdl_c SECONDS
 */
#include <SDL.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { picture_width = 320, picture_height = 200 };

static uint8_t frame[picture_width * picture_height];
static uint32_t palette[256];

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "zandrel_bare_sdl_c: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("zandrel bare loop in C", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 960, 720, 0);
    SDL_Surface* target = window != NULL ? SDL_GetWindowSurface(window) : NULL;
    SDL_Surface* picture = target != NULL
                               ? SDL_CreateRGBSurfaceWithFormat(0, picture_width, picture_height,
                                                                32, target->format->format)
                               : NULL;
    if (picture == NULL) {
        fprintf(stderr, "zandrel_bare_sdl_c: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            frame[y * picture_width + x] = (uint8_t)(x + y);
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | ((uint32_t)i << 16) | (((uint32_t)i * 3 & 0xFF) << 8) |
                     (uint32_t)(255 - i);

    const Uint64 period = SDL_GetPerformanceFrequency() / 70;
    const Uint64 start = SDL_GetPerformanceCounter();
    const Uint64 end = start + (Uint64)(seconds * (double)SDL_GetPerformanceFrequency());
    Uint64 deadline = start;
    int running = 1;
    unsigned turn = 0;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) running = 0;
        if (SDL_GetPerformanceCounter() >= end) running = 0;
        if (!running) break;
        /* The palette turns by one entry a frame, so every frame is a new picture. */
        ++turn;
        target = SDL_GetWindowSurface(window);
        if (target == NULL) break;
        for (int y = 0; y < picture_height; ++y) {
            uint32_t* row = (uint32_t*)((uint8_t*)picture->pixels + y * picture->pitch);
            for (int x = 0; x < picture_width; ++x)
                row[x] = palette[(uint8_t)(frame[y * picture_width + x] + turn)];
        }
        SDL_BlitScaled(picture, NULL, target, NULL);
        SDL_UpdateWindowSurface(window);
        deadline += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (deadline > now) {
            SDL_Delay((Uint32)((deadline - now) * 1000 / SDL_GetPerformanceFrequency()));
        } else if (now - deadline > period) {
            deadline = now; /* fell behind */
        }
    }
    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
