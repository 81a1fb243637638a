// The Wayland module's own records and what its files share: the table and the connection's
// lifecycle (wayland_window.cpp), the buffers and the present path (wayland_present.cpp), the
// surfaces: the window, the saver's layer surfaces and the outputs they cover
// (wayland_surfaces.cpp), and input: the seat, keyboard and pointer (wayland_input.cpp).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "port/event_ring.h"
#include "port/present.h"
#include "port/window_table.h"
// The layer-shell header names an argument "namespace", a word C++ keeps for itself.
#define namespace namespace_name
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace zandrel::wayland {

struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    bool busy = false;    // the compositor has it
    bool framed = false;  // the black around the box is drawn
    uint64_t drawn = 0;   // the surface's draw that brought it up to the picture; 0: none yet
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
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    std::vector<Output*> shown_on;  // the outputs it is on (wl_surface.enter)

    int width = 0;  // its size in surface (logical) pixels
    int height = 0;
    // The buffers' size, in the output's own pixels: the surface's size at its scale.
    int buffer_w = 0;
    int buffer_h = 0;
    uint32_t scale = 0;            // the scale drawn at, in 120ths (0: none yet)
    uint32_t preferred_scale = 0;  // the compositor's, through fractional scale (0: none said)
    int wanted_w = 0;              // the size the compositor asked for (0: ours to choose)
    int wanted_h = 0;
    bool configured = false;
    bool fullscreen = false;  // the compositor says so
    bool closed = false;

    std::array<Buffer, 2> buffers;
    wl_callback* frame = nullptr;  // a commit waits for this
    // Each draw of a buffer is a commit. What changed since the last one (the damage), and
    // between the one before it and the last: what a buffer drawn before the last one lacks
    // beyond the damage, and the other buffer shows already.
    uint64_t draws = 0;
    zandrel::port::RectList damage;
    zandrel::port::RectList previous;

    zandrel::port::Scaling scaling;
    zandrel::port::Flush flush{};
};

struct Output {
    zw_window* owner = nullptr;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    uint32_t name = 0;
    int refresh_mhz = 0;
    // Its pixels and its size on the desktop, for its scale: a whole number from wl_output,
    // the true one from xdg-output's logical size over the mode.
    int mode_w = 0;
    int mode_h = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int whole_scale = 1;
    int logical_w = 0;
    int logical_h = 0;
    Surface* surface = nullptr;  // the saver's
};

}  // namespace zandrel::wayland

struct zw_window {
    zandrel::port::Look look;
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
    zxdg_output_manager_v1* output_manager = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractional_scale = nullptr;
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

    zandrel::port::Picture picture;
    zandrel::port::EventRing events;
    int saver_lock = -1;  // the idle daemon's saver's lock on this desktop, held until it ends
};

namespace zandrel::wayland {

// The compositor went away or refused us: nothing of the connection can be used after it.
[[noreturn]] void connection_lost(wl_display* display);

// The seat, keyboard and pointer, whose events go to w.events (wayland_input.cpp).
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
void destroy_surface(zw_window& w, Surface* s);
void cover_output(zw_window& w, Output& o);
void make_toplevel(zw_window& w, bool fullscreen);
// Outputs: their scale and refresh rate; a new output (its size on the desktop, once there
// is xdg-output), or one gone.
void watch_output(zw_window& w, Output& o);
void watch_logical_size(zw_window& w, Output& o);
void forget_output(zw_window& w, Output& o);
// The scale a surface should be drawn at, in 120ths, and every surface brought to its own.
uint32_t surface_scale(const zw_window& w, const Surface& s);
void rescale(zw_window& w);

}  // namespace zandrel::wayland
