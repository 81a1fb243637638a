/* The floor of a Wayland present: a bare wl_shm client that covers its output with a layer
 * surface, as zandrel's saver does, shows a 320x200 picture of palette indices scaled to it,
 * and then changes one column of the picture at each of the compositor's frame callbacks (the
 * output's refresh rate), drawing only that column into the free one of two buffers and
 * naming only it as damage. What is left is what any present at that rate costs the client
 * and the compositor: the wake-ups, the commit and the compositing of one column.
 *
 *   zandrel_bare_wayland [--seconds S]
 *
 * Prints "frames N in S s" on standard output at the end, also when stopped by SIGTERM or
 * SIGINT.
 */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

enum { picture_width = 320, picture_height = 200 };

struct buffer {
    struct wl_buffer* buffer;
    uint32_t* pixels;
    int busy;
    int drawn_to; /* the picture's columns 0 .. drawn_to - 1 of this turn are in it */
};

struct client {
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct zwlr_layer_shell_v1* layer_shell;
    struct wl_output* output;
    struct wl_surface* surface;
    struct zwlr_layer_surface_v1* layer;
    int width, height, configured, closed;
    struct buffer buffers[2];
    uint8_t frame[picture_width * picture_height];
    uint32_t palette[256];
    long frames;
    int frame_due;
};

static volatile sig_atomic_t stopped;

static void stop(int signal) {
    (void)signal;
    stopped = 1;
}

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void registry_global(void* data, struct wl_registry* registry, uint32_t name,
                            const char* interface, uint32_t version) {
    struct client* c = data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        c->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        c->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        c->layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
    else if (strcmp(interface, wl_output_interface.name) == 0 && c->output == NULL)
        c->output = wl_registry_bind(registry, name, &wl_output_interface, 1);
}

static void registry_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {registry_global, registry_remove};

static void layer_configure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                            uint32_t width, uint32_t height) {
    struct client* c = data;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    c->width = (int)width;
    c->height = (int)height;
    c->configured = 1;
}

static void layer_closed(void* data, struct zwlr_layer_surface_v1* layer) {
    (void)layer;
    ((struct client*)data)->closed = 1;
}

static const struct zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

static void buffer_release(void* data, struct wl_buffer* buffer) {
    (void)buffer;
    ((struct buffer*)data)->busy = 0;
}

static const struct wl_buffer_listener buffer_listener = {buffer_release};

static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
    (void)time;
    wl_callback_destroy(callback);
    ((struct client*)data)->frame_due = 1;
}

static const struct wl_callback_listener frame_listener = {frame_done};

static int make_buffers(struct client* c) {
    const size_t stride = (size_t)c->width * 4;
    const size_t bytes = stride * (size_t)c->height;
    for (int i = 0; i < 2; ++i) {
        const int fd = memfd_create("zandrel-bare", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) return 0;
        void* map = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return 0;
        struct wl_shm_pool* pool = wl_shm_create_pool(c->shm, fd, (int32_t)bytes);
        c->buffers[i].buffer = wl_shm_pool_create_buffer(pool, 0, c->width, c->height,
                                                         (int32_t)stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        c->buffers[i].pixels = map;
        wl_buffer_add_listener(c->buffers[i].buffer, &buffer_listener, &c->buffers[i]);
    }
    return 1;
}

/* Columns [first, last] of the picture, scaled to the whole output, into the buffer. */
static void draw_columns(const struct client* c, uint32_t* pixels, int first, int last) {
    const int x0 = first * c->width / picture_width;
    const int x1 = (last + 1) * c->width / picture_width;
    for (int y = 0; y < c->height; ++y) {
        const uint8_t* source = c->frame + y * picture_height / c->height * picture_width;
        uint32_t* row = pixels + (size_t)y * (size_t)c->width;
        for (int x = x0; x < x1; ++x)
            row[x] = c->palette[source[x * picture_width / c->width]];
    }
}

static void present(struct client* c, struct buffer* b, int x, int width) {
    wl_surface_attach(c->surface, b->buffer, 0, 0);
    wl_surface_damage_buffer(c->surface, x, 0, width, c->height);
    wl_callback_add_listener(wl_surface_frame(c->surface), &frame_listener, c);
    wl_surface_commit(c->surface);
    b->busy = 1;
    c->frame_due = 0;
    ++c->frames;
}

int main(int argc, char** argv) {
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else {
            fprintf(stderr, "zandrel_bare_wayland: unknown argument '%s' (--seconds S)\n", argv[i]);
            return 2;
        }
    }
    static struct client c;
    struct sigaction on_stop;
    memset(&on_stop, 0, sizeof on_stop);
    on_stop.sa_handler = stop;
    sigaction(SIGTERM, &on_stop, NULL);
    sigaction(SIGINT, &on_stop, NULL);
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "zandrel_bare_wayland: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    wl_display_roundtrip(display);
    if (c.compositor == NULL || c.shm == NULL || c.layer_shell == NULL) {
        fprintf(stderr, "zandrel_bare_wayland: the compositor lacks wl_shm or the layer shell\n");
        return 1;
    }
    c.surface = wl_compositor_create_surface(c.compositor);
    c.layer = zwlr_layer_shell_v1_get_layer_surface(c.layer_shell, c.surface, c.output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "bare");
    zwlr_layer_surface_v1_add_listener(c.layer, &layer_listener, &c);
    zwlr_layer_surface_v1_set_anchor(
        c.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(c.layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(c.layer, -1);
    wl_surface_commit(c.surface);
    while (!c.configured && wl_display_dispatch(display) >= 0) {
    }
    if (!c.configured || c.width <= 0 || c.height <= 0 || !make_buffers(&c)) {
        fprintf(stderr, "zandrel_bare_wayland: no surface to draw on\n");
        return 1;
    }
    struct wl_region* opaque = wl_compositor_create_region(c.compositor);
    wl_region_add(opaque, 0, 0, c.width, c.height);
    wl_surface_set_opaque_region(c.surface, opaque);
    wl_region_destroy(opaque);

    /* Diagonal bands of every palette entry, as the X11 floor loop shows. */
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            c.frame[y * picture_width + x] = (uint8_t)(x + y);
    for (int i = 0; i < 256; ++i)
        c.palette[i] = ((uint32_t)i << 16) | (((uint32_t)i * 3 & 0xFF) << 8) | (uint32_t)(255 - i);
    for (int i = 0; i < 2; ++i)
        draw_columns(&c, c.buffers[i].pixels, 0, picture_width - 1);
    present(&c, &c.buffers[0], 0, c.width);

    const double start = now_s();
    const double end = seconds > 0 ? start + seconds : 0;
    long changes = 0;
    int last_column = -1;
    while (!c.closed && !stopped && (end == 0 || now_s() < end)) {
        wl_display_flush(display);
        struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        const int timeout_ms = end == 0 ? -1 : (int)((end - now_s()) * 1000) + 1;
        const int ready = poll(&fd, 1, timeout_ms);
        if (ready > 0 && wl_display_dispatch(display) < 0) break;
        if (ready < 0) continue; /* a signal: looked at above */
        wl_display_dispatch_pending(display);
        if (!c.frame_due) continue;
        struct buffer* b = !c.buffers[0].busy ? &c.buffers[0] : &c.buffers[1];
        if (b->busy) continue; /* both still shown: wait for a release */
        /* A new colour down one column a frame, sweeping across. The free buffer lacks the
         * last frame's column too, which the other buffer got. */
        const int column = (int)(changes % picture_width);
        for (int y = 0; y < picture_height; ++y)
            c.frame[y * picture_width + column] = (uint8_t)(changes / picture_width + 1);
        if (last_column >= 0) draw_columns(&c, b->pixels, last_column, last_column);
        draw_columns(&c, b->pixels, column, column);
        const int x0 = column * c.width / picture_width;
        present(&c, b, x0, (column + 1) * c.width / picture_width - x0);
        last_column = column;
        ++changes;
    }
    printf("frames %ld in %.3f s\n", c.frames, now_s() - start);
    wl_display_disconnect(display);
    return 0;
}
