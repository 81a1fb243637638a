#include "x11/x11_shm.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

namespace zandrel::x11 {

struct SharedImage {
    Display* display = nullptr;  // our own connection, not SDL's
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int shm_opcode = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;    // over the segment, while there is one
    unsigned long pending = 0;  // the last put, until the server has said it has read it
};

namespace {

// Set from inside Xlib's error callback while a segment is being attached: the server refused
// it (another machine, another user's memory). Every other error goes on to the handler that
// was there.
bool attach_refused = false;
int attaching_opcode = -1;
XErrorHandler earlier_handler = nullptr;

int on_attach_error(Display* display, XErrorEvent* error) {
    if (error->request_code == attaching_opcode) {
        attach_refused = true;
        return 0;
    }
    return earlier_handler != nullptr ? earlier_handler(display, error) : 0;
}

void drop_segment(SharedImage& s) {
    if (s.image == nullptr) return;
    // The server detaches after the puts before it; our mapping can go at once.
    XShmDetach(s.display, &s.segment);
    XDestroyImage(s.image);  // the structure only: a shared image's data is not Xlib's
    shmdt(s.segment.shmaddr);
    s.image = nullptr;
    s.segment = XShmSegmentInfo{};
    s.pending = 0;
}

bool make_segment(SharedImage& s, int width, int height) {
    drop_segment(s);
    XImage* image =
        XShmCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, nullptr,
                        &s.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    // The present path writes whole 32-bit pixels, a row of the box after another.
    if (image->bits_per_pixel != 32 || image->bytes_per_line != width * 4) {
        XDestroyImage(image);
        return false;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* memory = shmat(s.segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    s.segment.shmaddr = static_cast<char*>(memory);
    s.segment.readOnly = True;
    image->data = s.segment.shmaddr;
    attach_refused = false;
    attaching_opcode = s.shm_opcode;
    earlier_handler = XSetErrorHandler(on_attach_error);
    XShmAttach(s.display, &s.segment);
    XSync(s.display, False);
    XSetErrorHandler(earlier_handler);
    attaching_opcode = -1;
    // Freed with the last detach, ours or the server's, also if either dies first.
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (attach_refused) {
        XDestroyImage(image);
        shmdt(s.segment.shmaddr);
        s.segment = XShmSegmentInfo{};
        return false;
    }
    s.image = image;
    return true;
}

// Whether the server has answered the request, or one after it.
bool answered(Display* display, unsigned long request) {
    return static_cast<long>(LastKnownRequestProcessed(display) - request) >= 0;
}

// Until the server has read the last put's pixels. Its completion is there long before the
// next present (a frame later); only a server a whole frame behind is waited for.
void wait_read(SharedImage& s) {
    if (s.pending == 0) return;
    XEvent event;
    while (XPending(s.display) > 0)
        XNextEvent(s.display, &event);  // the completions: nothing else comes on this connection
    if (!answered(s.display, s.pending)) XSync(s.display, False);
    s.pending = 0;
}

}  // namespace

SharedImage* open_shared(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (display == nullptr) return nullptr;
    auto* s = new SharedImage;
    s->display = display;
    s->window = info.info.x11.window;
    int first_event = 0;
    int first_error = 0;
    XWindowAttributes attributes{};
    bool usable =
        XQueryExtension(display, "MIT-SHM", &s->shm_opcode, &first_event, &first_error) != 0 &&
        XShmQueryExtension(display) != 0 &&
        XGetWindowAttributes(display, s->window, &attributes) != 0;
    // The picture's pixels as they are: 0x00RRGGBB in a 32-bit word of this machine's order.
    const Visual* visual = attributes.visual;
    constexpr int native_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    usable = usable && (attributes.depth == 24 || attributes.depth == 32) && visual != nullptr &&
             visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
             visual->blue_mask == 0x0000FF && ImageByteOrder(display) == native_order;
    if (usable) {
        s->visual = attributes.visual;
        s->depth = attributes.depth;
        XGCValues values{};
        values.graphics_exposures = False;  // a put needs no word of what it could not copy
        s->gc = XCreateGC(display, s->window, GCGraphicsExposures, &values);
        // A first segment, at the size of the smallest window, to learn that the server
        // takes it; the first present makes the box's.
        usable = make_segment(*s, 1, 1);
    }
    if (!usable) {
        close_shared(s);
        return nullptr;
    }
    return s;
}

void close_shared(SharedImage* s) {
    if (s == nullptr) return;
    drop_segment(*s);
    if (s->gc != nullptr) XFreeGC(s->display, s->gc);
    XCloseDisplay(s->display);
    delete s;
}

uint32_t* shared_pixels(SharedImage& s, int width, int height, bool& fresh) {
    fresh = s.image == nullptr || s.image->width != width || s.image->height != height;
    if (fresh) {
        if (!make_segment(s, width, height)) return nullptr;
    } else {
        wait_read(s);
    }
    return reinterpret_cast<uint32_t*>(s.image->data);
}

void put_blocks(SharedImage& s, int x, int y, const zw_rect* rects, const size_t* at, size_t n) {
    if (s.image == nullptr) return;
    for (size_t i = 0; i < n; ++i) {
        // The same segment, seen as an image of the block's own size where the block begins.
        const zw_rect& r = rects[i];
        XImage block = *s.image;
        block.width = r.w;
        block.height = r.h;
        block.bytes_per_line = r.w * 4;
        block.data = s.image->data + at[i] * sizeof(uint32_t);
        // The server's word comes after the last, and says that it has read them all.
        XShmPutImage(s.display, s.window, s.gc, &block, 0, 0, x + r.x, y + r.y,
                     static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), i + 1 == n);
    }
    if (n == 0) return;
    s.pending = NextRequest(s.display) - 1;
    XFlush(s.display);
}

}  // namespace zandrel::x11
