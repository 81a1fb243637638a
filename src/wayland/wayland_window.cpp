// The Wayland module: the window table on the compositor's own protocol, without a toolkit.
// Pictures go through two shared-memory buffers; only the changed rectangles are scaled into
// the free one and named to the compositor as damage. Commits wait for the frame callback, so
// the compositor sets the pace and a hidden window costs nothing. Keys come through
// xkbcommon.
//
// A window is an xdg_toplevel: 4:3 on black, resizable, full screen on request, with the
// compositor's decorations where it offers them. While it is full screen it holds the idle
// timer back, as a video player does, and lets it go on leaving full screen.
//
// The saver for idle daemons (idle_saver) covers every output with a surface of its own on
// the overlay layer, with the keyboard to itself, where the compositor has layer-shell, else
// one full-screen toplevel. It never holds the idle timer, and any key, button or pointer
// motion ends it.
//
// A compositor that goes away cannot be carried on from: one line and status 1, as for a lost
// X display.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"
#include "wayland/keys.h"
// The layer-shell header names an argument "namespace", a word C++ keeps for itself.
#define namespace namespace_name
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int picture_width = zandrel::fit::picture_width;
constexpr int picture_height = zandrel::fit::picture_height;
constexpr size_t picture_pixels = size_t{picture_width} * picture_height;
constexpr uint64_t ns_per_second = 1'000'000'000;
constexpr size_t most_rects = 64;  // more changed rectangles than this: the whole picture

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

}  // namespace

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

    std::vector<Output*> outputs;
    std::vector<Surface*> surfaces;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    uint16_t held_mods = 0;    // the ZW_MOD_* bits of the modifier keys held down
    wl_fixed_t pointer_x = 0;  // where the pointer entered our surface
    wl_fixed_t pointer_y = 0;

    std::array<uint32_t, picture_pixels> picture{};
    std::array<uint32_t, 256> colours{};

    // Events for poll_event, in order.
    std::array<zw_event, 256> events{};
    size_t event_head = 0;
    size_t event_count = 0;
    bool quit_queued = false;
};

namespace {

void set_error(char* error, size_t size, const std::string& text) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", text.c_str());
}

// The compositor went away or refused us: nothing of the connection can be used after it.
[[noreturn]] void connection_lost(wl_display* display) {
    const int code = wl_display_get_error(display);
    std::string line = "zandrel: lost the connection to the Wayland compositor";
    if (code != 0 && code != EPIPE && code != ECONNRESET) {
        line += std::string(": ") + std::strerror(code);
    }
    line += "\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    _exit(1);
}

void push_event(zw_window& w, const zw_event& event) {
    if (event.type == ZW_EVENT_QUIT) {
        if (w.quit_queued) return;
        w.quit_queued = true;
    }
    if (w.event_count == w.events.size()) {
        if (event.type != ZW_EVENT_QUIT) return;  // a full queue drops keys, never the end
        w.event_head = (w.event_head + 1) % w.events.size();
        --w.event_count;
    }
    w.events[(w.event_head + w.event_count) % w.events.size()] = event;
    ++w.event_count;
}

void push_simple(zw_window& w, int type) {
    zw_event event{};
    event.type = type;
    push_event(w, event);
}

// Shared memory for a buffer: an anonymous file, never a name in a folder.
int shared_memory(size_t bytes) {
    const int fd = memfd_create("zandrel", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void buffer_release(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
constexpr wl_buffer_listener buffer_listener{.release = buffer_release};

void drop_buffer(Buffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
    b = Buffer{};
}

bool make_buffer(zw_window& w, Buffer& b, int width, int height) {
    drop_buffer(b);
    const size_t stride = size_t{4} * static_cast<size_t>(width);
    b.bytes = stride * static_cast<size_t>(height);
    const int fd = shared_memory(b.bytes);
    if (fd < 0) return false;
    void* map = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        b.bytes = 0;
        return false;
    }
    b.pixels = static_cast<uint32_t*>(map);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    b.stale.add_all();
    return true;
}

// A new size: new buffers and scales, drawn whole.
bool fit_surface(zw_window& w, Surface& s, int width, int height) {
    if (width == s.width && height == s.height && s.buffers[0].buffer != nullptr) return true;
    s.width = width;
    s.height = height;
    for (Buffer& b : s.buffers) {
        if (!make_buffer(w, b, width, height)) return false;
    }
    const zw_rect b = zandrel::fit::picture_box(width, height, w.square_pixels);
    if (b.w != s.box.w || b.h != s.box.h || s.columns.taps.empty()) {
        s.columns = zandrel::fit::axis_scale(b.w, picture_width, w.sharp);
        s.rows = zandrel::fit::axis_scale(b.h, picture_height, w.sharp);
        s.mixed.assign(picture_width, 0);
    }
    s.box = b;
    s.damage.add_all();
    // All of it is opaque (black around the box): the compositor need draw nothing beneath.
    wl_region* opaque = wl_compositor_create_region(w.compositor);
    wl_region_add(opaque, 0, 0, width, height);
    wl_surface_set_opaque_region(s.surface, opaque);
    wl_region_destroy(opaque);
    return true;
}

// Scales box rectangle [x0, x1] x [y0, y1] (box pixels) of the picture into the buffer. A row
// that shows the same picture row as the one above it is a copy of that row.
void scale_into(zw_window& w, Surface& s, uint32_t* pixels, int x0, int x1, int y0, int y1) {
    const auto stride = static_cast<ptrdiff_t>(s.width);
    uint32_t* origin = pixels + static_cast<ptrdiff_t>(s.box.y) * stride + s.box.x;
    const size_t row_bytes = static_cast<size_t>(x1 - x0 + 1) * sizeof(uint32_t);
    zandrel::fit::Tap above{-1, 0};
    for (int y = y0; y <= y1; ++y) {
        const zandrel::fit::Tap tap = s.rows.taps[static_cast<size_t>(y)];
        uint32_t* to = origin + static_cast<ptrdiff_t>(y) * stride;
        if (y > y0 && tap == above) {
            std::memcpy(to + x0, to - stride + x0, row_bytes);
            continue;
        }
        above = tap;
        const uint32_t* from = &w.picture[static_cast<size_t>(tap.source) * picture_width];
        if (tap.weight != zandrel::fit::weight_one) {
            // Mix the two picture rows over the columns these box columns read.
            const zandrel::fit::Tap first = s.columns.taps[static_cast<size_t>(x0)];
            const zandrel::fit::Tap last = s.columns.taps[static_cast<size_t>(x1)];
            const int end = last.weight < zandrel::fit::weight_one ? last.source + 1 : last.source;
            for (int c = first.source; c <= end; ++c) {
                s.mixed[static_cast<size_t>(c)] =
                    zandrel::fit::mix(from[c], from[c + picture_width], tap.weight);
            }
            from = s.mixed.data();
        }
        zandrel::fit::scale_line(s.columns, from, to, x0, x1);
    }
}

// The buffer rectangle that shows picture rectangle r; false when it shows on no pixel.
bool shown_rect(const Surface& s, const zw_rect& r, zw_rect& out) {
    if (r.w <= 0 || r.h <= 0) return false;
    const zandrel::fit::Span xs = zandrel::fit::shown_span(s.columns, r.x, r.x + r.w - 1);
    const zandrel::fit::Span ys = zandrel::fit::shown_span(s.rows, r.y, r.y + r.h - 1);
    if (xs.first > xs.last || ys.first > ys.last) return false;
    out = zw_rect{xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1};
    return true;
}

// Copies buffer rectangle r from one buffer into the other.
void copy_rect(const Surface& s, const Buffer& from, Buffer& to, const zw_rect& r) {
    const auto stride = static_cast<ptrdiff_t>(s.width);
    const ptrdiff_t first = (s.box.y + r.y) * stride + s.box.x + r.x;
    for (int y = 0; y < r.h; ++y) {
        std::memcpy(to.pixels + first + y * stride, from.pixels + first + y * stride,
                    static_cast<size_t>(r.w) * sizeof(uint32_t));
    }
}

// Brings the buffer up to the picture. Both buffers are told of every change; the other one's
// list is then the end of this one's where it was drawn more recently, and what this one
// lacks before that, the other shows already: copied, not scaled again.
void draw_stale(zw_window& w, Surface& s, Buffer& b, const Buffer& other) {
    if (b.stale.whole) {
        if (!b.framed) std::memset(b.pixels, 0, b.bytes);  // the black around the box
        b.framed = true;
        scale_into(w, s, b.pixels, 0, s.box.w - 1, 0, s.box.h - 1);
        b.stale.clear();
        return;
    }
    const size_t copied = other.stale.whole || other.stale.count > b.stale.count
                              ? 0
                              : b.stale.count - other.stale.count;
    for (size_t i = 0; i < b.stale.count; ++i) {
        zw_rect r{};
        if (!shown_rect(s, b.stale.rects[i], r)) continue;
        if (i < copied) {
            copy_rect(s, other, b, r);
        } else {
            scale_into(w, s, b.pixels, r.x, r.x + r.w - 1, r.y, r.y + r.h - 1);
        }
    }
    b.stale.clear();
}

void frame_done(void* data, wl_callback* callback, uint32_t);
constexpr wl_callback_listener frame_listener{.done = frame_done};

// Damage in buffer pixels; a compositor older than wl_surface version 4 takes it in surface
// pixels, which are the buffer's here (the buffer's scale is 1).
void damage(const Surface& s, int x, int y, int width, int height) {
    if (wl_surface_get_version(s.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(s.surface, x, y, width, height);
    } else {
        wl_surface_damage(s.surface, x, y, width, height);
    }
}

// Commits what changed, unless the compositor has not yet shown the last commit (then the
// frame callback does it) or holds both buffers.
void flush_surface(zw_window& w, Surface& s) {
    if (s.closed || !s.configured || s.frame != nullptr || s.damage.empty()) return;
    Buffer* b = nullptr;
    for (Buffer& candidate : s.buffers) {
        if (!candidate.busy && candidate.buffer != nullptr) {
            b = &candidate;
            break;
        }
    }
    if (b == nullptr) return;
    draw_stale(w, s, *b, b == &s.buffers[0] ? s.buffers[1] : s.buffers[0]);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    if (s.damage.whole) {
        damage(s, 0, 0, s.width, s.height);
    } else {
        for (size_t i = 0; i < s.damage.count; ++i) {
            zw_rect r{};
            if (shown_rect(s, s.damage.rects[i], r))
                damage(s, s.box.x + r.x, s.box.y + r.y, r.w, r.h);
        }
    }
    s.damage.clear();
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &frame_listener, &s);
    wl_surface_commit(s.surface);
    b->busy = true;
}

void frame_done(void* data, wl_callback* callback, uint32_t) {
    auto& s = *static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    s.frame = nullptr;
    flush_surface(*s.owner, s);
}

// The picture whole on every surface, on its next commit.
void redraw_all(zw_window& w) {
    for (Surface* s : w.surfaces) {
        s->damage.add_all();
        for (Buffer& b : s->buffers)
            b.stale.add_all();
    }
}

// The size chosen and drawn at once: the first picture, a new size.
void apply_configure(zw_window& w, Surface& s) {
    int width = s.wanted_w;
    int height = s.wanted_h;
    if (width <= 0 || height <= 0) {
        const zandrel::fit::Size size = zandrel::fit::initial_size(w.square_pixels, 0, 0);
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
    push_simple(w, ZW_EVENT_EXPOSE);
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
    push_simple(*static_cast<Surface*>(data)->owner, ZW_EVENT_QUIT);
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
constexpr xdg_wm_base_listener wm_base_listener{.ping = wm_ping};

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

Surface* new_surface(zw_window& w) {
    auto* s = new (std::nothrow) Surface;
    if (s == nullptr) return nullptr;
    s->owner = &w;
    s->surface = wl_compositor_create_surface(w.compositor);
    w.surfaces.push_back(s);
    return s;
}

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
    xdg_toplevel_set_min_size(s->toplevel, picture_width / 2, picture_height / 2);
    if (w.decorations != nullptr) {
        s->decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(w.decorations, s->toplevel);
        zxdg_toplevel_decoration_v1_set_mode(s->decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (fullscreen) xdg_toplevel_set_fullscreen(s->toplevel, nullptr);
    wl_surface_commit(s->surface);
}

// Outputs: their refresh rate, for the pace.
void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}
void output_mode(void* data, wl_output*, uint32_t flags, int32_t, int32_t, int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) static_cast<Output*>(data)->refresh_mhz = refresh;
}
void output_done(void*, wl_output*) {}
void output_scale(void*, wl_output*, int32_t) {}
constexpr wl_output_listener output_listener{
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale,
    .name = nullptr,  // later versions than the one bound
    .description = nullptr,
};

// Keys.
uint16_t modifier_bit(zw_scancode scancode) {
    switch (scancode) {
        case ZW_SCANCODE_LSHIFT:
            return ZW_MOD_LSHIFT;
        case ZW_SCANCODE_RSHIFT:
            return ZW_MOD_RSHIFT;
        case ZW_SCANCODE_LCTRL:
            return ZW_MOD_LCTRL;
        case ZW_SCANCODE_RCTRL:
            return ZW_MOD_RCTRL;
        case ZW_SCANCODE_LALT:
            return ZW_MOD_LALT;
        case ZW_SCANCODE_RALT:
            return ZW_MOD_RALT;
        case ZW_SCANCODE_LGUI:
            return ZW_MOD_LGUI;
        case ZW_SCANCODE_RGUI:
            return ZW_MOD_RGUI;
        default:
            return 0;
    }
}

// The modifiers as the table has them: the side from the keys held, where the layout's state
// says a modifier is on that no held key explains (a virtual keyboard sets them directly),
// the left one.
uint16_t current_mods(const zw_window& w) {
    uint16_t mods = w.held_mods;
    if (w.state == nullptr) return mods;
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(w.state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    auto side = [&](const char* name, uint16_t both, uint16_t left) {
        if (active(name) && (mods & both) == 0) mods |= left;
    };
    side(XKB_MOD_NAME_SHIFT, ZW_MOD_SHIFT, ZW_MOD_LSHIFT);
    side(XKB_MOD_NAME_CTRL, ZW_MOD_CTRL, ZW_MOD_LCTRL);
    side(XKB_MOD_NAME_ALT, ZW_MOD_ALT, ZW_MOD_LALT);
    side(XKB_MOD_NAME_LOGO, ZW_MOD_GUI, ZW_MOD_LGUI);
    if (active(XKB_MOD_NAME_NUM)) mods |= ZW_MOD_NUM;
    if (active(XKB_MOD_NAME_CAPS)) mods |= ZW_MOD_CAPS;
    return mods;
}

void keyboard_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& w = *static_cast<zw_window*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        w.xkb, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    if (keymap == nullptr) return;  // keys stay with the last good keymap
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (w.state != nullptr) xkb_state_unref(w.state);
    if (w.keymap != nullptr) xkb_keymap_unref(w.keymap);
    w.keymap = keymap;
    w.state = state;
}

void keyboard_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}

void keyboard_leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    auto& w = *static_cast<zw_window*>(data);
    w.held_mods = 0;
    push_simple(w, ZW_EVENT_FOCUS_LOST);
}

void keyboard_key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver) {
        if (pressed == WL_KEYBOARD_KEY_STATE_PRESSED) push_simple(w, ZW_EVENT_QUIT);
        return;
    }
    if (w.keymap == nullptr || w.state == nullptr) return;
    const xkb_keycode_t code = key + 8;  // the protocol's codes are evdev's
    const xkb_layout_index_t layout = xkb_state_key_get_layout(w.state, code);
    const xkb_keysym_t* symbols = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(
        w.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &symbols);
    const xkb_keysym_t symbol = n > 0 ? symbols[0] : XKB_KEY_NoSymbol;
    zw_scancode scancode =
        zandrel::wayland::scancode_of_name(xkb_keymap_key_get_name(w.keymap, code));
    if (scancode == ZW_SCANCODE_UNKNOWN) scancode = zandrel::wayland::scancode_of_symbol(symbol);
    const uint16_t bit = modifier_bit(scancode);
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
        w.held_mods = static_cast<uint16_t>(w.held_mods & ~bit);
        return;
    }
    w.held_mods = static_cast<uint16_t>(w.held_mods | bit);
    zw_event event{};
    event.type = ZW_EVENT_KEY_DOWN;
    event.key.scancode = scancode;
    event.key.sym = zandrel::wayland::keycode_of(scancode, symbol);
    event.key.mod = current_mods(w);
    push_event(w, event);
    zw_event text{};
    text.type = ZW_EVENT_TEXT;
    const int length = xkb_state_key_get_utf8(w.state, code, text.text, sizeof text.text);
    if (length > 0 && static_cast<unsigned char>(text.text[0]) >= 0x20 && text.text[0] != 0x7F)
        push_event(w, text);
}

void keyboard_modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.state != nullptr) xkb_state_update_mask(w.state, depressed, latched, locked, 0, 0, group);
}

void keyboard_repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}

constexpr wl_keyboard_listener keyboard_listener{
    .keymap = keyboard_keymap,
    .enter = keyboard_enter,
    .leave = keyboard_leave,
    .key = keyboard_key,
    .modifiers = keyboard_modifiers,
    .repeat_info = keyboard_repeat_info,
};

// The pointer: hidden over a full-screen picture; in the saver, any motion or button ends it.
void pointer_enter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x,
                   wl_fixed_t y) {
    auto& w = *static_cast<zw_window*>(data);
    w.pointer_x = x;
    w.pointer_y = y;
    const bool full = w.idle_saver || (!w.surfaces.empty() && w.surfaces.front()->fullscreen);
    if (full) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
// A surface that appears under the pointer may be told of it as a motion to where it already
// was: only a pointer that moved counts.
void pointer_motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver && (x != w.pointer_x || y != w.pointer_y)) push_simple(w, ZW_EVENT_QUIT);
}
void pointer_button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver && state == WL_POINTER_BUTTON_STATE_PRESSED) push_simple(w, ZW_EVENT_QUIT);
}
void pointer_axis(void* data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver) push_simple(w, ZW_EVENT_QUIT);
}
void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, uint32_t) {}
void pointer_axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointer_axis_discrete(void*, wl_pointer*, uint32_t, int32_t) {}
constexpr wl_pointer_listener pointer_listener{
    .enter = pointer_enter,
    .leave = pointer_leave,
    .motion = pointer_motion,
    .button = pointer_button,
    .axis = pointer_axis,
    .frame = pointer_frame,
    .axis_source = pointer_axis_source,
    .axis_stop = pointer_axis_stop,
    .axis_discrete = pointer_axis_discrete,
    .axis_value120 = nullptr,  // a later version than the one bound
};

// The seat's keyboard and pointer come and go (a virtual keyboard is one).
void seat_capabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto& w = *static_cast<zw_window*>(data);
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && w.keyboard == nullptr) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &keyboard_listener, &w);
    } else if (!keyboard && w.keyboard != nullptr) {
        wl_keyboard_release(w.keyboard);
        w.keyboard = nullptr;
        w.held_mods = 0;
    }
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && w.pointer == nullptr) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &pointer_listener, &w);
    } else if (!pointer && w.pointer != nullptr) {
        wl_pointer_release(w.pointer);
        w.pointer = nullptr;
    }
}
void seat_name(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener seat_listener{.capabilities = seat_capabilities, .name = seat_name};

// The compositor's globals.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto& w = *static_cast<zw_window*>(data);
    const std::string_view id = interface;
    if (id == wl_compositor_interface.name) {
        w.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (id == wl_shm_interface.name) {
        w.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (id == xdg_wm_base_interface.name) {
        w.wm_base = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(w.wm_base, &wm_base_listener, &w);
    } else if (id == wl_seat_interface.name && w.seat == nullptr) {
        w.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(w.seat, &seat_listener, &w);
    } else if (id == zwlr_layer_shell_v1_interface.name) {
        w.layer_shell =
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 2);
    } else if (id == zxdg_decoration_manager_v1_interface.name) {
        w.decorations = bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (id == zwp_idle_inhibit_manager_v1_interface.name) {
        w.inhibit_manager = bind<zwp_idle_inhibit_manager_v1>(
            registry, name, &zwp_idle_inhibit_manager_v1_interface, version, 1);
    } else if (id == wl_output_interface.name) {
        auto* o = new (std::nothrow) Output;
        if (o == nullptr) return;
        o->owner = &w;
        o->name = name;
        o->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        wl_output_add_listener(o->output, &output_listener, o);
        w.outputs.push_back(o);
        // An output plugged in while the saver runs is covered too.
        if (w.idle_saver && !w.surfaces.empty()) cover_output(w, *o);
    }
}

void registry_global_remove(void* data, wl_registry*, uint32_t name) {
    auto& w = *static_cast<zw_window*>(data);
    for (auto it = w.outputs.begin(); it != w.outputs.end(); ++it) {
        Output* o = *it;
        if (o->name != name) continue;
        destroy_surface(w, o->surface);
        wl_output_destroy(o->output);
        w.outputs.erase(it);
        delete o;
        return;
    }
}

constexpr wl_registry_listener registry_listener{
    .global = registry_global,
    .global_remove = registry_global_remove,
};

// Reads and handles what the compositor sent, waiting up to timeout_ms (-1: for ever) for
// the first of it. A signal ends the wait; the host then sees its flag.
void dispatch(zw_window& w, int timeout_ms) {
    wl_display* d = w.display;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) connection_lost(d);
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        connection_lost(d);
    }
    pollfd fd{wl_display_get_fd(d), POLLIN, 0};
    const int ready = poll(&fd, 1, timeout_ms);
    if (ready > 0) {
        if (wl_display_read_events(d) < 0) connection_lost(d);
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) connection_lost(d);
    // Saver surfaces whose outputs went away.
    for (size_t i = w.surfaces.size(); i-- > 0;) {
        if (w.surfaces[i]->closed) destroy_surface(w, w.surfaces[i]);
    }
}

void close_window(zw_window* w) {
    if (w == nullptr) return;
    if (w->display != nullptr) {
        while (!w->surfaces.empty())
            destroy_surface(*w, w->surfaces.back());
        if (w->inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(w->inhibitor);
        for (Output* o : w->outputs) {
            wl_output_destroy(o->output);
            delete o;
        }
        if (w->keyboard != nullptr) wl_keyboard_release(w->keyboard);
        if (w->pointer != nullptr) wl_pointer_release(w->pointer);
        if (w->seat != nullptr) wl_seat_destroy(w->seat);
        if (w->inhibit_manager != nullptr) zwp_idle_inhibit_manager_v1_destroy(w->inhibit_manager);
        if (w->decorations != nullptr) zxdg_decoration_manager_v1_destroy(w->decorations);
        if (w->layer_shell != nullptr) zwlr_layer_shell_v1_destroy(w->layer_shell);
        if (w->wm_base != nullptr) xdg_wm_base_destroy(w->wm_base);
        if (w->shm != nullptr) wl_shm_destroy(w->shm);
        if (w->compositor != nullptr) wl_compositor_destroy(w->compositor);
        if (w->registry != nullptr) wl_registry_destroy(w->registry);
        wl_display_flush(w->display);
        wl_display_disconnect(w->display);
    }
    if (w->state != nullptr) xkb_state_unref(w->state);
    if (w->keymap != nullptr) xkb_keymap_unref(w->keymap);
    if (w->xkb != nullptr) xkb_context_unref(w->xkb);
    delete w;
}

// Where the compositor should have been, for the error line.
std::string compositor_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == 0) return "WAYLAND_DISPLAY is not set";
    return std::string("WAYLAND_DISPLAY=") + name;
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    if (failure != nullptr) *failure = ZW_OPEN_NO_DISPLAY;
    if (settings == nullptr || settings->size < sizeof(zw_open_settings)) {
        set_error(error, error_size, "the Wayland module was given settings it does not know");
        return nullptr;
    }
    if (settings->saver != 0) {
        set_error(error, error_size, "a window handed over by a saver daemon is an X window");
        return nullptr;
    }
    auto* w = new (std::nothrow) zw_window;
    if (w == nullptr) {
        set_error(error, error_size, "no memory for a window");
        return nullptr;
    }
    w->square_pixels = settings->square_pixels != 0;
    w->sharp = settings->scaling != ZW_SCALING_NEAREST;
    w->idle_saver = settings->idle_saver != 0;
    w->display = wl_display_connect(nullptr);
    if (w->display == nullptr) {
        set_error(error, error_size,
                  "no Wayland compositor (" + compositor_name() + "): " + std::strerror(errno));
        close_window(w);
        return nullptr;
    }
    w->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    w->registry = wl_display_get_registry(w->display);
    wl_registry_add_listener(w->registry, &registry_listener, w);
    if (wl_display_roundtrip(w->display) < 0) {
        set_error(error, error_size,
                  "the Wayland compositor (" + compositor_name() + ") does not answer");
        close_window(w);
        return nullptr;
    }
    const char* missing = w->compositor == nullptr ? "wl_compositor"
                          : w->shm == nullptr      ? "wl_shm"
                          : w->wm_base == nullptr && !(w->idle_saver && w->layer_shell != nullptr)
                              ? "xdg_wm_base"
                              : nullptr;
    if (missing != nullptr || w->xkb == nullptr) {
        set_error(error, error_size,
                  missing != nullptr ? std::string("the Wayland compositor offers no ") + missing
                                     : std::string("xkbcommon cannot start"));
        close_window(w);
        return nullptr;
    }
    if (w->idle_saver && w->layer_shell != nullptr) {
        for (Output* o : w->outputs)
            cover_output(*w, *o);
        if (w->outputs.empty()) {
            set_error(error, error_size, "the Wayland compositor has no output to cover");
            close_window(w);
            return nullptr;
        }
    } else {
        make_toplevel(*w, settings->fullscreen != 0 || w->idle_saver);
    }
    // Shown before the first picture: each surface is configured and committed, black.
    for (int round = 0; round < 4; ++round) {
        const bool all = std::all_of(w->surfaces.begin(), w->surfaces.end(),
                                     [](const Surface* s) { return s->configured; });
        if (all) break;
        if (wl_display_roundtrip(w->display) < 0) {
            set_error(error, error_size, "the Wayland compositor went away");
            close_window(w);
            return nullptr;
        }
    }
    return w;
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    zandrel::fit::colour_picture(w->picture.data(), w->colours.data(), frame, colours, changed,
                                 count);
    for (Surface* s : w->surfaces) {
        s->damage.add(changed, count);
        for (Buffer& b : s->buffers)
            b.stale.add(changed, count);
        flush_surface(*w, *s);
    }
    if (wl_display_flush(w->display) < 0 && errno != EAGAIN) connection_lost(w->display);
    return 0;
}

int poll_event(zw_window* w, zw_event* out) {
    if (w->event_count == 0) dispatch(*w, 0);
    if (w->event_count == 0) return 0;
    *out = w->events[w->event_head];
    w->event_head = (w->event_head + 1) % w->events.size();
    --w->event_count;
    return 1;
}

void wait_event(zw_window* w, uint32_t timeout_ms) {
    if (w->event_count > 0) return;
    dispatch(*w, timeout_ms == ZW_WAIT_FOR_EVENT
                     ? -1
                     : static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX)));
}

uint64_t refresh_period_ns(zw_window* w) {
    int mhz = 0;
    for (const Output* o : w->outputs)
        mhz = std::max(mhz, o->refresh_mhz);
    if (mhz <= 0) mhz = 60'000;
    return ns_per_second * 1000 / static_cast<uint64_t>(mhz);
}

void toggle_fullscreen(zw_window* w) {
    if (w->idle_saver || w->surfaces.empty() || w->surfaces.front()->toplevel == nullptr) return;
    Surface& s = *w->surfaces.front();
    if (s.fullscreen) {
        xdg_toplevel_unset_fullscreen(s.toplevel);
    } else {
        xdg_toplevel_set_fullscreen(s.toplevel, nullptr);
    }
    wl_display_flush(w->display);
    redraw_all(*w);
}

constexpr zw_table table{
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = open_window,
    .present = present,
    .poll_event = poll_event,
    .wait_event = wait_event,
    .refresh_period_ns = refresh_period_ns,
    .toggle_fullscreen = toggle_fullscreen,
    .close = close_window,
    .set_title = nullptr,  // no title notices yet
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zw_table* zandrel_window_table(
    uint32_t version) {
    return version == ZW_TABLE_VERSION ? &table : nullptr;
}
