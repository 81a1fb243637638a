// The Win32 window's own record and what its files share: the table, open, full screen and
// close (win32_window.cpp), the window procedure (win32_procedure.cpp), the keys
// (win32_keys.cpp), the DIB section and the present (win32_present.cpp), and the message pump
// behind poll_event and wait_event (win32_events.cpp).
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "port/event_ring.h"
#include "port/open.h"
#include "port/present.h"
#include "port/window_table.h"

namespace zandrel::win32 {

// A normal window (resizable, 4:3 on black, Alt+Enter for full screen); the saver over every
// monitor; the preview, a child of someone else's window.
enum class Kind { normal, screen, preview };

// Where the picture is shown in the window: the whole client area (as WM_SIZE last told it:
// presenting asks the system nothing), or for the saver each monitor, with its own box, its
// scaling to it and a DIB section of the box's size.
struct Output {
    zw_rect area{};  // in client pixels
    port::Scaling scaling;
    HDC memory = nullptr;  // holds the DIB section
    HBITMAP dib = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    uint32_t* bits = nullptr;  // the DIB's pixels, top-down, box.w x box.h
};
// The monitors the saver shows the picture on; any more show black.
inline constexpr size_t most_outputs = 16;

}  // namespace zandrel::win32

struct zw_window {
    zandrel::win32::Kind kind = zandrel::win32::Kind::normal;
    bool fullscreen = false;
    HWND hwnd = nullptr;
    HWND parent = nullptr;  // the preview's
    HDC dc = nullptr;       // the window's own (CS_OWNDC)
    bool must_redraw = true;
    POINT mouse_start{};
    WINDOWPLACEMENT placement{};
    uint64_t period_ns = zandrel::port::ns_per_second / 70;
    bool print_screen_down = false;

    // One picture, presented into each output's box.
    zandrel::port::Picture picture;
    std::array<zandrel::win32::Output, zandrel::win32::most_outputs> outputs;
    size_t output_count = 1;
    zandrel::port::Flush flush{};

    // Events the window procedure produced, waiting for poll_event.
    zandrel::port::EventRing events;
    WCHAR high_surrogate = 0;
};

namespace zandrel::win32 {

// The window class, registered once, and its procedure (win32_procedure.cpp).
bool register_class();
inline constexpr wchar_t window_class[] = L"ZandrelWindow";

// Keys and characters as the table's events (win32_keys.cpp).
void key_down(zw_window& w, WPARAM vk, LPARAM lparam);
void character(zw_window& w, WPARAM unit);

// The picture (win32_present.cpp): the black around each output's box, each output's picture
// as it stands, and the DIB sections given back.
void paint_borders(zw_window& w, HDC dc);
void paint_pictures(zw_window& w, HDC dc);
void release_dibs(zw_window& w);
int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count);

// Events (win32_events.cpp).
int poll_event(zw_window* w, zw_event* event);
void wait_event(zw_window* w, uint32_t timeout_ms);

}  // namespace zandrel::win32
