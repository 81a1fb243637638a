// The Wayland module's own records and what its files share: the table and the connection's
// lifecycle (wayland_window.cpp), the buffers and the present path (wayland_present.cpp), the
// surfaces: the window, the saver's layer surfaces and the outputs they cover
// (wayland_surfaces.cpp), and input: the event queue, the seat, keyboard and pointer
// (wayland_input.cpp).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"
// The layer-shell header names an argument "namespace", a word C++ keeps for itself.
#define namespace namespace_name
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace zandrel::wayland {

inline constexpr int picture_width = zandrel::fit::picture_width;
inline constexpr int picture_height = zandrel::fit::picture_height;
inline constexpr size_t picture_pixels = size_t{picture_width} * picture_height;
inline constexpr uint64_t ns_per_second = 1'000'000'000;
inline constexpr size_t most_rects = 64;  // more changed rectangles than this: the whole picture

// Rectangles of the picture (its pixels) not yet in some place; past most_rects, all of it.
struct RectList {
    std::array<zw_rect, most_rects> rects{};
    size_t count = 0;
    bool whole = true;

    void add_all() { whole = true; }
    void add(const zw_rect* changed, size_t n) {
        if (whole) return;
        if (changed == nullptr || count + n > rects.size()) {
            whole = true;
            return;
        }
        std::copy(changed, changed + n, rects.begin() + static_cast<ptrdiff_t>(count));
        count += n;
    }
    void clear() {
        whole = false;
        count = 0;
    }
    bool empty() const { return !whole && count == 0; }
};

struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    bool busy = false;    // the compositor has it
    bool framed = false;  // the black around the box is drawn
    RectList stale;       // what of the picture this buffer does not show yet
};

struct Output;

// One surface that shows the picture: the window, or the saver's surface on one output.
struct Surface {
    zw_window* owner = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    Output* output = nullptr;  // the saver's output; nullptr for a window

    int width = 0;  // the size drawn at, in surface pixels
    int height = 0;
    int wanted_w = 0;  // the size the compositor asked for (0: ours to choose)
    int wanted_h = 0;
    bool configured = false;
    bool fullscreen = false;  // the compositor says so
    bool closed = false;

    std::array<Buffer, 2> buffers;
    wl_callback* frame = nullptr;  // a commit waits for this
    RectList damage;               // what changed since the last commit

    zw_rect box{};
    zandrel::fit::AxisScale columns;
    zandrel::fit::AxisScale rows;
    std::vector<uint32_t> mixed;  // two picture rows mixed, for the rows across an edge
};

struct Output {
    zw_window* owner = nullptr;
    wl_output* output = nullptr;
    uint32_t name = 0;
    int refresh_mhz = 0;
    Surface* surface = nullptr;  // the saver's
};

}  // namespace zandrel::wayland

struct zw_window {
    bool square_pixels = false;
    bool sharp = true;
    bool idle_saver = false;
    bool want_fullscreen = false;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm_base = nullptr;
    zwlr_layer_shell_v1* layer_shell = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    zwp_idle_inhibit_manager_v1* inhibit_manager = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;

    std::vector<zandrel::wayland::Output*> outputs;
    std::vector<zandrel::wayland::Surface*> surfaces;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    uint16_t held_mods = 0;    // the ZW_MOD_* bits of the modifier keys held down
    wl_fixed_t pointer_x = 0;  // where the pointer entered our surface
    wl_fixed_t pointer_y = 0;

    std::array<uint32_t, zandrel::wayland::picture_pixels> picture{};
    std::array<uint32_t, 256> colours{};

    // Events for poll_event, in order.
    std::array<zw_event, 256> events{};
    size_t event_head = 0;
    size_t event_count = 0;
    bool quit_queued = false;
};

namespace zandrel::wayland {

// The compositor went away or refused us: nothing of the connection can be used after it.
[[noreturn]] void connection_lost(wl_display* display);

// The event queue poll_event empties (wayland_input.cpp).
void push_event(zw_window& w, const zw_event& event);
void push_simple(zw_window& w, int type);
extern const wl_seat_listener seat_listener;

// Buffers and presenting (wayland_present.cpp).
void drop_buffer(Buffer& b);
bool fit_surface(zw_window& w, Surface& s, int width, int height);
void flush_surface(zw_window& w, Surface& s);
void redraw_all(zw_window& w);
int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count);

// Surfaces and outputs (wayland_surfaces.cpp).
extern const xdg_wm_base_listener wm_base_listener;
extern const wl_output_listener output_listener;
void destroy_surface(zw_window& w, Surface* s);
void cover_output(zw_window& w, Output& o);
void make_toplevel(zw_window& w, bool fullscreen);

}  // namespace zandrel::wayland
