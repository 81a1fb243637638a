// The surfaces that show the picture: the window (an xdg_toplevel, with the idle inhibitor
// while it is full screen) and the saver's layer surfaces, one on each output it covers; the
// outputs, and the scale each surface is drawn at.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "wayland/wayland_window.h"

namespace zandrel::wayland {

namespace {

void fit_or_end(zw_window& w, Surface& s, int width, int height) {
    if (fit_surface(w, s, width, height)) return;
    std::fprintf(stderr, "zandrel: no memory for a %dx%d picture\n", s.buffer_w, s.buffer_h);
    std::fflush(stderr);
    _exit(1);
}

// The size chosen and drawn at once: the first picture, a new size.
void apply_configure(zw_window& w, Surface& s) {
    int width = s.wanted_w;
    int height = s.wanted_h;
    if (width <= 0 || height <= 0) {
        const zandrel::fit::Size size = zandrel::fit::initial_size(w.look.square_pixels, 0, 0);
        width = s.width > 0 ? s.width : size.w;
        height = s.height > 0 ? s.height : size.h;
    }
    fit_or_end(w, s, width, height);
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
    if (s->fractional != nullptr) wp_fractional_scale_v1_destroy(s->fractional);
    if (s->viewport != nullptr) wp_viewport_destroy(s->viewport);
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

// The outputs a surface is on, and the compositor's preferred scale for it.
void surface_enter(void* data, wl_surface*, wl_output* output) {
    auto& s = *static_cast<Surface*>(data);
    auto* o = static_cast<Output*>(wl_output_get_user_data(output));
    if (o == nullptr || std::find(s.shown_on.begin(), s.shown_on.end(), o) != s.shown_on.end())
        return;
    s.shown_on.push_back(o);
    rescale(*s.owner);
}
void surface_leave(void* data, wl_surface*, wl_output* output) {
    auto& s = *static_cast<Surface*>(data);
    auto* o = static_cast<Output*>(wl_output_get_user_data(output));
    s.shown_on.erase(std::remove(s.shown_on.begin(), s.shown_on.end(), o), s.shown_on.end());
    rescale(*s.owner);
}
constexpr wl_surface_listener surface_listener{.enter = surface_enter, .leave = surface_leave};

void preferred_scale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    auto& s = *static_cast<Surface*>(data);
    s.preferred_scale = scale;
    rescale(*s.owner);
}
constexpr wp_fractional_scale_v1_listener fractional_listener{.preferred_scale = preferred_scale};

Surface* new_surface(zw_window& w) {
    auto* s = new (std::nothrow) Surface;
    if (s == nullptr) return nullptr;
    s->owner = &w;
    s->scaling.look = w.look;
    s->surface = wl_compositor_create_surface(w.compositor);
    wl_surface_add_listener(s->surface, &surface_listener, s);
    if (w.fractional_scale != nullptr) {
        s->fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(w.fractional_scale, s->surface);
        wp_fractional_scale_v1_add_listener(s->fractional, &fractional_listener, s);
    }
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

// An output's scale in 120ths: the true one where xdg-output's logical size says it (its
// pixels over its size on the desktop) and it agrees with wl_output's whole number, which
// is the scale rounded up; else that whole number.
uint32_t output_scale(const Output& o) {
    const uint32_t whole = static_cast<uint32_t>(std::max(o.whole_scale, 1)) * 120;
    const bool turned = (o.transform & 1) != 0;  // 90 or 270 degrees: the mode's sides swap
    const int64_t pixels = turned ? o.mode_h : o.mode_w;
    if (o.logical_w > 0 && pixels > 0) {
        const int64_t scale = (pixels * 120 + o.logical_w / 2) / o.logical_w;
        if (scale > whole - 120 && scale <= whole) return static_cast<uint32_t>(scale);
    }
    return whole;
}

// wl_output: the mode (its pixels and refresh rate, for the pace), the transform and the whole
// scale; done, once a change is complete.
void output_geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                     const char*, const char*, int32_t transform) {
    static_cast<Output*>(data)->transform = transform;
}
void output_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                 int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto& o = *static_cast<Output*>(data);
    o.mode_w = width;
    o.mode_h = height;
    o.refresh_mhz = refresh;
}
void output_done(void* data, wl_output*) {
    rescale(*static_cast<Output*>(data)->owner);
}
void output_scale_event(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->whole_scale = factor;
}
constexpr wl_output_listener output_listener{
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale_event,
    .name = nullptr,  // later versions than the one bound
    .description = nullptr,
};

// xdg-output: the output's size on the desktop. From version 3 on, wl_output's done ends a
// change.
void xdg_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void xdg_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto& o = *static_cast<Output*>(data);
    o.logical_w = width;
    o.logical_h = height;
}
void xdg_done(void* data, zxdg_output_v1*) {
    rescale(*static_cast<Output*>(data)->owner);
}
void xdg_name(void*, zxdg_output_v1*, const char*) {}
void xdg_description(void*, zxdg_output_v1*, const char*) {}
constexpr zxdg_output_v1_listener xdg_output_listener{
    .logical_position = xdg_position,
    .logical_size = xdg_size,
    .done = xdg_done,
    .name = xdg_name,
    .description = xdg_description,
};

}  // namespace

void watch_output(zw_window& w, Output& o) {
    wl_output_add_listener(o.output, &output_listener, &o);
    watch_logical_size(w, o);
}

void watch_logical_size(zw_window& w, Output& o) {
    if (o.xdg == nullptr && w.output_manager != nullptr) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(w.output_manager, o.output);
        zxdg_output_v1_add_listener(o.xdg, &xdg_output_listener, &o);
    }
}

void forget_output(zw_window& w, Output& o) {
    destroy_surface(w, o.surface);
    for (Surface* s : w.surfaces)
        s->shown_on.erase(std::remove(s->shown_on.begin(), s->shown_on.end(), &o),
                          s->shown_on.end());
    if (o.xdg != nullptr) zxdg_output_v1_destroy(o.xdg);
    wl_output_destroy(o.output);
    w.outputs.erase(std::remove(w.outputs.begin(), w.outputs.end(), &o), w.outputs.end());
    delete &o;
}

uint32_t surface_scale(const zw_window& w, const Surface& s) {
    if (s.preferred_scale != 0) return s.preferred_scale;
    uint32_t scale = 0;
    if (s.output != nullptr) {
        scale = output_scale(*s.output);
    } else {
        for (const Output* o : s.shown_on)
            scale = std::max(scale, output_scale(*o));
    }
    // Not on an output yet: the largest there is, so that a single output's scale is right
    // from the first picture.
    if (scale == 0) {
        for (const Output* o : w.outputs)
            scale = std::max(scale, output_scale(*o));
    }
    return scale == 0 ? 120 : scale;
}

void rescale(zw_window& w) {
    for (Surface* s : w.surfaces) {
        if (!s->configured || s->closed || surface_scale(w, *s) == s->scale) continue;
        fit_or_end(w, *s, s->width, s->height);
        flush_surface(w, *s);
    }
}

}  // namespace zandrel::wayland
