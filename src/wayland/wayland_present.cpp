// The present path: two shared-memory buffers a surface, the changed rectangles scaled into
// the free one (or copied from the other where it shows them already), named as damage and
// committed when the compositor has shown the last commit.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    b.stale.add_all();
    return true;
}

}  // namespace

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

namespace {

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
    for (Surface* s : w.surfaces) {
        s->damage.add_all();
        for (Buffer& b : s->buffers)
            b.stale.add_all();
    }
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

}  // namespace zandrel::wayland
