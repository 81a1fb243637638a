// The present: the port's present path scales what changed into a 32-bit DIB section the size
// of the picture's box, made once a size, and GDI copies only the rectangles it drew to the
// window; the borders around the box are painted black.
#include <windows.h>

#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

// A new client size: the box, the scaling and a DIB of the box's size, made here once a size
// and never while presenting at it.
bool fit_output(zw_window& w, int width, int height) {
    const zw_rect before = w.scaling.box;
    if (!port::fit_output(w.scaling, width, height) && w.bits != nullptr) return true;
    w.must_redraw = true;
    const zw_rect& b = w.scaling.box;
    if (b.w == before.w && b.h == before.h && w.bits != nullptr) return true;
    release_dib(w);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = b.w;
    info.bmiHeader.biHeight = -b.h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    w.dib = CreateDIBSection(w.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (w.dib == nullptr) {
        w.scaling.output_w = -1;  // tried again at the next present
        return false;
    }
    w.memory = CreateCompatibleDC(w.dc);
    w.old_bitmap = SelectObject(w.memory, w.dib);
    w.bits = static_cast<uint32_t*>(bits);
    return true;
}

}  // namespace

void paint_borders(zw_window& w, HDC dc) {
    const RECT client{0, 0, w.client_w, w.client_h};
    const zw_rect& box = w.scaling.box;
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bands[] = {
        {0, 0, client.right, box.y},
        {0, box.y + box.h, client.right, client.bottom},
        {0, box.y, box.x, box.y + box.h},
        {box.x + box.w, box.y, client.right, box.y + box.h},
    };
    for (const RECT& r : bands) {
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
    }
}

void release_dib(zw_window& w) {
    if (w.memory != nullptr) {
        SelectObject(w.memory, w.old_bitmap);
        DeleteDC(w.memory);
        w.memory = nullptr;
    }
    if (w.dib != nullptr) DeleteObject(w.dib);
    w.dib = nullptr;
    w.bits = nullptr;
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    if (w->hwnd == nullptr) return 1;
    port::take_frame(w->picture, frame, colours, changed, count);
    if (!fit_output(*w, w->client_w, w->client_h)) return 1;
    const zw_rect& box = w->scaling.box;
    const bool whole = changed == nullptr || w->must_redraw;
    const size_t n = port::scale_changes(w->picture, w->scaling, port::Target{w->bits, box.w},
                                         whole, changed, count, w->flush);
    if (whole) {
        paint_borders(*w, w->dc);
        BitBlt(w->dc, box.x, box.y, box.w, box.h, w->memory, 0, 0, SRCCOPY);
        w->must_redraw = false;
    } else {
        for (size_t i = 0; i < n; ++i) {
            const zw_rect& r = w->flush[i];
            BitBlt(w->dc, box.x + r.x, box.y + r.y, r.w, r.h, w->memory, r.x, r.y, SRCCOPY);
        }
    }
    GdiFlush();
    return 0;
}

}  // namespace zandrel::win32
