// The present: two shared-memory buffers a surface, the changed rectangles scaled into the free
// one by the port's present path (or copied from the other where it shows them already), named
// as damage and committed when the compositor has shown the last commit.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "wayland/wayland_window.h"

namespace zandrel::wayland {

namespace {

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

}  // namespace

void drop_buffer(Buffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
    b = Buffer{};
}

namespace {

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
    return true;
}

}  // namespace

namespace {

// A side of the surface at the scale (in 120ths), rounded half away from zero as fractional
// scale has it.
int64_t scaled(int side, uint32_t scale) {
    return (int64_t{side} * scale + 60) / 120;
}

}  // namespace

// A new size or scale: new buffers and scales, drawn whole. The buffers are drawn at the
// output's own pixels: a whole scale through the surface's buffer scale, any other through a
// viewport that shows the buffer at the surface's size, where the compositor has viewports
// (fractional scale asks for one always).
bool fit_surface(zw_window& w, Surface& s, int width, int height) {
    const uint32_t scale = surface_scale(w, s);
    if (width == s.width && height == s.height && scale == s.scale &&
        s.buffers[0].buffer != nullptr)
        return true;
    const bool scalable =
        wl_surface_get_version(s.surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    const bool viewport = w.viewporter != nullptr && (s.fractional != nullptr || scale % 120 != 0);
    const int whole = viewport || !scalable ? 1 : static_cast<int>((scale + 119) / 120);
    const int64_t buffer_w = viewport ? scaled(width, scale) : int64_t{width} * whole;
    const int64_t buffer_h = viewport ? scaled(height, scale) : int64_t{height} * whole;
    s.width = width;
    s.height = height;
    s.scale = scale;
    // A pool of shared memory is at most INT32_MAX bytes.
    if (buffer_w < 1 || buffer_h < 1 || buffer_w * buffer_h > INT32_MAX / 4) return false;
    s.buffer_w = static_cast<int>(buffer_w);
    s.buffer_h = static_cast<int>(buffer_h);
    for (Buffer& b : s.buffers) {
        if (!make_buffer(w, b, s.buffer_w, s.buffer_h)) return false;
    }
    // Both apply with the next commit, which brings a buffer of this size.
    if (viewport) {
        if (s.viewport == nullptr) s.viewport = wp_viewporter_get_viewport(w.viewporter, s.surface);
        wp_viewport_set_destination(s.viewport, width, height);
    } else if (s.viewport != nullptr) {
        wp_viewport_set_destination(s.viewport, -1, -1);
    }
    if (scalable) wl_surface_set_buffer_scale(s.surface, whole);
    port::fit_output(s.scaling, s.buffer_w, s.buffer_h);
    s.damage.add_all();
    // All of it is opaque (black around the box): the compositor need draw nothing beneath.
    wl_region* opaque = wl_compositor_create_region(w.compositor);
    wl_region_add(opaque, 0, 0, width, height);
    wl_surface_set_opaque_region(s.surface, opaque);
    wl_region_destroy(opaque);
    return true;
}

namespace {

// Damage in buffer pixels; a compositor older than wl_surface version 4 takes it in surface
// pixels, which are the buffer's only when it is not scaled (else all of it is named).
void damage(const Surface& s, int x, int y, int width, int height) {
    if (wl_surface_get_version(s.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(s.surface, x, y, width, height);
    } else if (s.buffer_w == s.width && s.buffer_h == s.height) {
        wl_surface_damage(s.surface, x, y, width, height);
    } else {
        wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
}

// The buffer as the present path's target: the box inside it.
port::Target target(const Surface& s, const Buffer& b) {
    const zw_rect& box = s.scaling.box;
    return port::Target{b.pixels + static_cast<ptrdiff_t>(box.y) * s.buffer_w + box.x, s.buffer_w};
}

// Brings the buffer up to the picture, and names what changed since the last commit as
// damage. A buffer that was the last drawn lacks only that; one drawn the draw before lacks
// the changes of the last draw too, which the other buffer shows: copied, not scaled again.
// Any other is drawn whole.
void draw(zw_window& w, Surface& s, Buffer& b, const Buffer& other) {
    namespace port = zandrel::port;
    const bool current = b.drawn != 0 && b.drawn == s.draws;
    const bool one_behind =
        b.drawn != 0 && b.drawn + 1 == s.draws && other.drawn == s.draws && !s.previous.whole;
    const bool whole = s.damage.whole || !(current || one_behind);
    if (whole && !b.framed) {
        std::memset(b.pixels, 0, b.bytes);  // the black around the box
        b.framed = true;
    }
    if (!whole && one_behind) {
        const size_t n =
            port::shown_rects(s.scaling, s.previous.rects.data(), s.previous.count, s.flush);
        port::copy_rects(target(s, other), target(s, b), s.flush.data(), n);
    }
    size_t n = port::scale_changes(w.picture, s.scaling, target(s, b), whole, s.damage.rects.data(),
                                   s.damage.count, s.flush);
    // The last commit shows the picture but for the damage, however much of this buffer was
    // drawn.
    if (s.damage.whole) {
        damage(s, 0, 0, s.buffer_w, s.buffer_h);
    } else {
        if (whole) n = port::shown_rects(s.scaling, s.damage.rects.data(), s.damage.count, s.flush);
        const zw_rect& box = s.scaling.box;
        for (size_t i = 0; i < n; ++i) {
            const zw_rect& r = s.flush[i];
            damage(s, box.x + r.x, box.y + r.y, r.w, r.h);
        }
    }
    port::copy_list(s.damage, s.previous);
    s.damage.clear();
    b.drawn = ++s.draws;
}

void frame_done(void* data, wl_callback* callback, uint32_t);
constexpr wl_callback_listener frame_listener{.done = frame_done};

}  // namespace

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
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    draw(w, s, *b, b == &s.buffers[0] ? s.buffers[1] : s.buffers[0]);
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &frame_listener, &s);
    wl_surface_commit(s.surface);
    b->busy = true;
}

namespace {

void frame_done(void* data, wl_callback* callback, uint32_t) {
    auto& s = *static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    s.frame = nullptr;
    flush_surface(*s.owner, s);
}

}  // namespace

// The picture whole on every surface, on its next commit.
void redraw_all(zw_window& w) {
    for (Surface* s : w.surfaces)
        s->damage.add_all();
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    port::take_frame(w->picture, frame, colours, changed, count);
    for (Surface* s : w->surfaces) {
        s->damage.add(changed, count);
        flush_surface(*w, *s);
    }
    if (wl_display_flush(w->display) < 0 && errno != EAGAIN) connection_lost(w->display);
    return 0;
}

}  // namespace zandrel::wayland
