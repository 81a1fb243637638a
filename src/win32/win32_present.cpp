// The present: the frame is taken once, and for each output (the client area, or each
// monitor of the saver) the port's present path scales what changed into a 32-bit DIB section
// the size of that output's box, made once a size, and GDI copies only the rectangles it drew
// to the window, in groups sent to the screen one by one; the bands around each box are painted
// black.
#include <windows.h>

#include <array>

#include "port/rects.h"
#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

// wine sends a window to the X server as the one rectangle around all that was drawn in it
// since the last time (when its thread next looks for a message and finds none), so the four
// sides of B's boxes went as all of the box, and the X server's work was four times the floor
// loop's. The rectangles of a present go in up to most_groups groups instead, each sent on its
// own, where the pixels that saves outweigh what one more sending costs (about as much as
// sending flush_pixels pixels, measured under wine on Xvfb; 8 groups did better than 4 on the
// rings of C and E, 16 worse). One group is one sending, as before.
constexpr size_t most_groups = 8;
constexpr long long flush_pixels = 50'000;
using Groups = std::array<zw_rect, most_groups>;

// The groups that cost least: each is the box around the rectangles it takes (add_rect).
size_t group_rects(const zw_rect* rects, size_t n, Groups& groups) {
    size_t best = 0;
    long long least = -1;
    for (size_t k = 1; k <= most_groups; ++k) {
        Groups trial{};
        size_t count = 0;
        for (size_t i = 0; i < n; ++i)
            add_rect(trial.data(), count, k, rects[i]);
        long long cost = static_cast<long long>(count > 0 ? count - 1 : 0) * flush_pixels;
        for (size_t i = 0; i < count; ++i)
            cost += area(trial[i]);
        if (least < 0 || cost < least) {
            least = cost;
            groups = trial;
            best = count;
        }
        if (count < k) break;  // as many groups as rectangles: no more to try
    }
    return best;
}

constexpr bool inside(const zw_rect& r, const zw_rect& group) {
    return r.x >= group.x && r.y >= group.y && r.x + r.w <= group.x + group.w &&
           r.y + r.h <= group.y + group.h;
}

// What was drawn so far goes to the screen now: the look for a message that never comes
// (a number no one sends) finds none, and wine then sends the window's surface.
void send_drawn() {
    constexpr UINT never_sent = WM_APP + 0x3FFF;
    MSG message;
    PeekMessageW(&message, nullptr, never_sent, never_sent, PM_NOREMOVE);
}

void release_dib(Output& o) {
    if (o.memory != nullptr) {
        SelectObject(o.memory, o.old_bitmap);
        DeleteDC(o.memory);
        o.memory = nullptr;
    }
    if (o.dib != nullptr) DeleteObject(o.dib);
    o.dib = nullptr;
    o.bits = nullptr;
}

// A new size of the output's area: the box, the scaling and a DIB of the box's size, made
// here once a size and never while presenting at it. True when all of it must be drawn.
bool fit_output(zw_window& w, Output& o, bool& failed) {
    const zw_rect before = o.scaling.box;
    if (!port::fit_output(o.scaling, o.area.w, o.area.h) && o.bits != nullptr) return false;
    const zw_rect& b = o.scaling.box;
    if (b.w == before.w && b.h == before.h && o.bits != nullptr) return true;
    release_dib(o);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = b.w;
    info.bmiHeader.biHeight = -b.h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    o.dib = CreateDIBSection(w.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (o.dib == nullptr) {
        o.scaling.output_w = -1;  // tried again at the next present
        failed = true;
        return true;
    }
    o.memory = CreateCompatibleDC(w.dc);
    o.old_bitmap = SelectObject(o.memory, o.dib);
    o.bits = static_cast<uint32_t*>(bits);
    return true;
}

// The output's box, in client pixels.
zw_rect box_in_client(const Output& o) {
    const zw_rect& b = o.scaling.box;
    return zw_rect{o.area.x + b.x, o.area.y + b.y, b.w, b.h};
}

}  // namespace

void paint_borders(zw_window& w, HDC dc) {
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (size_t i = 0; i < w.output_count; ++i) {
        const Output& o = w.outputs[i];
        const zw_rect& a = o.area;
        const zw_rect box = box_in_client(o);
        const RECT bands[] = {
            {a.x, a.y, a.x + a.w, box.y},
            {a.x, box.y + box.h, a.x + a.w, a.y + a.h},
            {a.x, box.y, box.x, box.y + box.h},
            {box.x + box.w, box.y, a.x + a.w, box.y + box.h},
        };
        for (const RECT& r : bands) {
            if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
        }
    }
}

void paint_pictures(zw_window& w, HDC dc) {
    for (size_t i = 0; i < w.output_count; ++i) {
        const Output& o = w.outputs[i];
        if (o.bits == nullptr) continue;
        const zw_rect box = box_in_client(o);
        BitBlt(dc, box.x, box.y, box.w, box.h, o.memory, 0, 0, SRCCOPY);
    }
}

void release_dibs(zw_window& w) {
    for (Output& o : w.outputs)
        release_dib(o);
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    if (w->hwnd == nullptr) return 1;
    port::take_frame(w->picture, frame, colours, changed, count);
    bool failed = false;
    bool whole = changed == nullptr || w->must_redraw;
    for (size_t i = 0; i < w->output_count; ++i)
        whole = fit_output(*w, w->outputs[i], failed) || whole;
    if (failed) return 1;
    if (whole) paint_borders(*w, w->dc);
    for (size_t i = 0; i < w->output_count; ++i) {
        Output& o = w->outputs[i];
        const zw_rect box = box_in_client(o);
        const size_t n = port::scale_changes(w->picture, o.scaling, port::Target{o.bits, box.w},
                                             whole, changed, count, w->flush);
        Groups groups;
        const size_t group_count = group_rects(w->flush.data(), n, groups);
        for (size_t g = 0; g < group_count; ++g) {
            if (g > 0) send_drawn();
            for (size_t k = 0; k < n; ++k) {
                const zw_rect& r = w->flush[k];
                bool earlier = !inside(r, groups[g]);
                for (size_t e = 0; e < g && !earlier; ++e)
                    earlier = inside(r, groups[e]);
                if (!earlier)
                    BitBlt(w->dc, box.x + r.x, box.y + r.y, r.w, r.h, o.memory, r.x, r.y, SRCCOPY);
            }
        }
    }
    w->must_redraw = false;
    GdiFlush();
    return 0;
}

}  // namespace zandrel::win32
