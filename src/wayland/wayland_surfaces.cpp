// The surfaces that show the picture: the window (an xdg_toplevel, with the idle inhibitor
// while it is full screen) and the saver's layer surfaces, one on each output it covers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "wayland/wayland_window.h"

namespace zandrel::wayland {

namespace {

// The size chosen and drawn at once: the first picture, a new size.
void apply_configure(zw_window& w, Surface& s) {
    int width = s.wanted_w;
    int height = s.wanted_h;
    if (width <= 0 || height <= 0) {
        const zandrel::fit::Size size = zandrel::fit::initial_size(w.look.square_pixels, 0, 0);
        width = s.width > 0 ? s.width : size.w;
        height = s.height > 0 ? s.height : size.h;
    }
    if (!fit_surface(w, s, width, height)) {
        std::fprintf(stderr, "zandrel: no memory for a %dx%d picture\n", width, height);
        std::fflush(stderr);
        _exit(1);
    }
    s.configured = true;
    // Now, unless a commit still waits for its frame callback, which then commits this too
    // (the first commit shows the surface).
    flush_surface(w, s);
    port::push_event(w.events, ZW_EVENT_EXPOSE);
}

// The idle timer is held back while the window is full screen, and only then.
void update_inhibitor(zw_window& w) {
    if (w.idle_saver || w.inhibit_manager == nullptr || w.surfaces.empty()) return;
    Surface& s = *w.surfaces.front();
    if (s.fullscreen && w.inhibitor == nullptr) {
        w.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(w.inhibit_manager, s.surface);
    } else if (!s.fullscreen && w.inhibitor != nullptr) {
        zwp_idle_inhibitor_v1_destroy(w.inhibitor);
        w.inhibitor = nullptr;
    }
}

// xdg_toplevel and xdg_surface.
void toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                        wl_array* states) {
    auto& s = *static_cast<Surface*>(data);
    s.wanted_w = width;
    s.wanted_h = height;
    bool fullscreen = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        fullscreen = fullscreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
    s.fullscreen = fullscreen;
}
void toplevel_close(void* data, xdg_toplevel*) {
    port::push_event(static_cast<Surface*>(data)->owner->events, ZW_EVENT_QUIT);
}
constexpr xdg_toplevel_listener toplevel_listener{
    .configure = toplevel_configure,
    .close = toplevel_close,
    .configure_bounds = nullptr,  // later versions than the one bound
    .wm_capabilities = nullptr,
};

void xdg_surface_configure(void* data, xdg_surface* xdg, uint32_t serial) {
    auto& s = *static_cast<Surface*>(data);
    xdg_surface_ack_configure(xdg, serial);
    apply_configure(*s.owner, s);
    update_inhibitor(*s.owner);
}
constexpr xdg_surface_listener xdg_surface_listener_{.configure = xdg_surface_configure};

void wm_ping(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
}  // namespace

extern constexpr xdg_wm_base_listener wm_base_listener{.ping = wm_ping};

namespace {

// The saver's layer surfaces.
void layer_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                     uint32_t height) {
    auto& s = *static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s.wanted_w = static_cast<int>(width);
    s.wanted_h = static_cast<int>(height);
    apply_configure(*s.owner, s);
}
void layer_closed(void* data, zwlr_layer_surface_v1*) {
    // Its output went away: the picture goes on on the others.
    static_cast<Surface*>(data)->closed = true;
}
constexpr zwlr_layer_surface_v1_listener layer_listener{
    .configure = layer_configure,
    .closed = layer_closed,
};

}  // namespace

void destroy_surface(zw_window& w, Surface* s) {
    if (s == nullptr) return;
    if (s->frame != nullptr) wl_callback_destroy(s->frame);
    if (s->decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(s->decoration);
    if (s->toplevel != nullptr) xdg_toplevel_destroy(s->toplevel);
    if (s->xdg != nullptr) xdg_surface_destroy(s->xdg);
    if (s->layer != nullptr) zwlr_layer_surface_v1_destroy(s->layer);
    if (s->surface != nullptr) wl_surface_destroy(s->surface);
    for (Buffer& b : s->buffers)
        drop_buffer(b);
    if (s->output != nullptr) s->output->surface = nullptr;
    w.surfaces.erase(std::remove(w.surfaces.begin(), w.surfaces.end(), s), w.surfaces.end());
    delete s;
}

namespace {

Surface* new_surface(zw_window& w) {
    auto* s = new (std::nothrow) Surface;
    if (s == nullptr) return nullptr;
    s->owner = &w;
    s->scaling.look = w.look;
    s->surface = wl_compositor_create_surface(w.compositor);
    w.surfaces.push_back(s);
    return s;
}

}  // namespace

// The saver on one output: the overlay layer, all of it, the keyboard to itself.
void cover_output(zw_window& w, Output& o) {
    if (o.surface != nullptr || w.layer_shell == nullptr) return;
    Surface* s = new_surface(w);
    if (s == nullptr) return;
    s->output = &o;
    o.surface = s;
    s->layer = zwlr_layer_shell_v1_get_layer_surface(w.layer_shell, s->surface, o.output,
                                                     ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zandrel");
    zwlr_layer_surface_v1_add_listener(s->layer, &layer_listener, s);
    zwlr_layer_surface_v1_set_anchor(
        s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(s->layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, 1);
    wl_surface_commit(s->surface);
}

void make_toplevel(zw_window& w, bool fullscreen) {
    Surface* s = new_surface(w);
    if (s == nullptr) return;
    s->xdg = xdg_wm_base_get_xdg_surface(w.wm_base, s->surface);
    xdg_surface_add_listener(s->xdg, &xdg_surface_listener_, s);
    s->toplevel = xdg_surface_get_toplevel(s->xdg);
    xdg_toplevel_add_listener(s->toplevel, &toplevel_listener, s);
    xdg_toplevel_set_app_id(s->toplevel, "zandrel");
    if (!w.idle_saver) xdg_toplevel_set_title(s->toplevel, "Zandrel");
    xdg_toplevel_set_min_size(s->toplevel, port::picture_width / 2, port::picture_height / 2);
    if (w.decorations != nullptr) {
        s->decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(w.decorations, s->toplevel);
        zxdg_toplevel_decoration_v1_set_mode(s->decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (fullscreen) xdg_toplevel_set_fullscreen(s->toplevel, nullptr);
    wl_surface_commit(s->surface);
}

namespace {

// Outputs: their refresh rate, for the pace.
void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void* data, wl_output*, uint32_t flags, int32_t, int32_t, int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) static_cast<Output*>(data)->refresh_mhz = refresh;
}
void output_done(void*, wl_output*) {}
void output_scale(void*, wl_output*, int32_t) {}
}  // namespace

extern constexpr wl_output_listener output_listener{
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale,
    .name = nullptr,  // later versions than the one bound
    .description = nullptr,
};

}  // namespace zandrel::wayland
