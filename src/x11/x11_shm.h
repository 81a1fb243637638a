// The picture's box in memory shared with the X server (MIT-SHM), put to the window from there:
// the present path scales each changed rectangle into a block of its own in that memory
// (port::scale_packed) and the server copies the blocks straight to the window. The module's
// own connection carries the puts, so that the server's word that it has read them (a
// completion event) waits on a socket the event loop does not watch, and a present never
// waits for a round trip: the next one reads that word before it writes into the memory
// again. Used where SDL runs on X, the window has no GPU renderer, and the server shares
// memory with us; otherwise SDL's window surface is drawn.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "port/window_table.h"

namespace zandrel::x11 {

struct SharedImage;

// The window's shared image, on a connection of its own: nullptr where the window is not on
// X, its visual does not take 0x00RRGGBB pixels as they are, or the server cannot share
// memory with this process (no MIT-SHM, another machine, refused).
SharedImage* open_shared(SDL_Window* window);
void close_shared(SharedImage* s);

// Pixels for a box of width x height, a row of width pixels after another, once the server
// has read what the last put sent; nullptr when the memory cannot be had. A new size makes a
// new segment (fresh: nothing of it is drawn), the only allocation.
uint32_t* shared_pixels(SharedImage& s, int width, int height, bool& fresh);

// Puts the n box rectangles (in box pixels) to the window with the box at (x, y), each from its
// block of the pixels, at[i] pixels in, its rows one after another (port::scale_packed), and
// sends them.
void put_blocks(SharedImage& s, int x, int y, const zw_rect* rects, const size_t* at, size_t n);

}  // namespace zandrel::x11
