// The window on Windows: plain Win32 and GDI behind the table of window_table.h, linked into
// the program (there are no modules here). The picture goes through the port's present path,
// as on Linux, into a DIB section (win32_present.cpp); the window procedure
// (win32_procedure.cpp) turns messages into the port's events, which the pump hands out
// (win32_events.cpp). This file holds the table and the window's life: open, full screen,
// title, close.
//
// Three kinds of window: a normal one (resizable, 4:3 on black, Alt+Enter for full screen);
// in saver mode with no window named (and for the idle saver), a topmost one over every
// monitor, each showing the picture in its own box, that ends the run on the person's input
// or on losing the foreground, as a Windows saver must do itself (win32_procedure.cpp); in
// saver mode with a window named (the preview), a child covering that window's client area,
// which ends the run when that window goes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "port/fit.h"
#include "port/open.h"
#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

using port::set_error;

uint64_t refresh_period_ns(zw_window* w) {
    return w->period_ns;
}

void toggle_fullscreen(zw_window* w) {
    if (w->kind != Kind::normal || w->hwnd == nullptr) return;
    if (!w->fullscreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        w->placement.length = sizeof w->placement;
        if (!GetWindowPlacement(w->hwnd, &w->placement) ||
            !GetMonitorInfoW(MonitorFromWindow(w->hwnd, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        SetWindowLongPtrW(w->hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(w->hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        w->fullscreen = true;
    } else {
        SetWindowLongPtrW(w->hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPlacement(w->hwnd, &w->placement);
        SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        w->fullscreen = false;
    }
    w->must_redraw = true;
}

void close_window(zw_window* w) {
    release_dibs(*w);
    if (w->hwnd != nullptr) {
        SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
        // The full-screen saver's window goes with the process, which ends next: destroying
        // the active window can take the system seconds, and the screen must clear at once.
        if (w->kind != Kind::screen) DestroyWindow(w->hwnd);
    }
    delete w;
}

// Short notices in the title bar of our own window; the savers' windows have none.
void set_title(zw_window* w, const char* title) {
    if (w->kind != Kind::normal || w->hwnd == nullptr || title == nullptr) return;
    wchar_t text[256] = {};
    if (MultiByteToWideChar(CP_UTF8, 0, title, -1, text, static_cast<int>(std::size(text))) == 0)
        return;
    SetWindowTextW(w->hwnd, text);
}

// The saver's monitors (EnumDisplayMonitors, in desktop pixels) as the outputs of the one
// window over them all, whose place it returns: each output shows the picture in its own box.
zw_rect place_on_monitors(zw_window& w) {
    struct Monitors {
        std::array<zw_rect, most_outputs> rects{};
        size_t count = 0;
    } monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM list) -> BOOL {
            auto& m = *reinterpret_cast<Monitors*>(list);
            if (m.count < m.rects.size()) {
                m.rects[m.count++] = zw_rect{rect->left, rect->top, rect->right - rect->left,
                                             rect->bottom - rect->top};
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    if (monitors.count == 0) {
        monitors.rects[0] =
            zw_rect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        monitors.count = 1;
    }
    const zw_rect window = fit::covering(monitors.rects.data(), monitors.count);
    for (size_t i = 0; i < monitors.count; ++i)
        w.outputs[i].area = fit::monitor_area(monitors.rects[i], window);
    w.output_count = monitors.count;
    return window;
}

uint64_t display_period_ns() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return port::ns_per_second / mode.dmDisplayFrequency;
    return port::ns_per_second / 70;
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    auto* w = port::open_prelude<zw_window>(settings, failure, error, error_size);
    if (w == nullptr) return nullptr;
    if (!register_class()) {
        set_error(error, error_size, "cannot register the window class");
        delete w;
        return nullptr;
    }
    for (Output& o : w->outputs)
        o.scaling.look = port::look_of(*settings);
    w->period_ns = display_period_ns();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    if (settings->saver != 0 && settings->foreign_window != 0) {
        w->kind = Kind::preview;
        parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(settings->foreign_window));
        RECT client{};
        if (!IsWindow(parent) || !GetClientRect(parent, &client)) {
            if (failure != nullptr) *failure = ZW_OPEN_NO_SUCH_WINDOW;
            char text[96];
            std::snprintf(text, sizeof text, "there is no window %llu",
                          static_cast<unsigned long long>(settings->foreign_window));
            set_error(error, error_size, text);
            delete w;
            return nullptr;
        }
        w->parent = parent;
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        width = client.right;
        height = client.bottom;
    } else if (settings->saver != 0 || settings->idle_saver != 0) {
        // /s, and the saver an idle program starts (--saver): the same here.
        w->kind = Kind::screen;
        style = WS_POPUP | WS_VISIBLE;
        ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
        const zw_rect desktop = place_on_monitors(*w);
        x = desktop.x;
        y = desktop.y;
        width = desktop.w;
        height = desktop.h;
        GetCursorPos(&w->mouse_start);
    } else {
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{};
        const zandrel::fit::Size size =
            zandrel::fit::initial_size(w->outputs[0].scaling.look.square_pixels,
                                       work.right - work.left, work.bottom - work.top);
        style = WS_OVERLAPPEDWINDOW;
        RECT frame{0, 0, size.w, size.h};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
        x = work.left + std::max(0L, (work.right - work.left - width) / 2);
        y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    }
    w->hwnd = CreateWindowExW(ex_style, window_class, L"Zandrel", style, x, y, width, height,
                              parent, nullptr, instance, w);
    if (w->hwnd == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "cannot open a window (system error %lu)",
                      static_cast<unsigned long>(GetLastError()));
        set_error(error, error_size, text);
        delete w;
        return nullptr;
    }
    w->dc = GetDC(w->hwnd);
    RECT client_area{};
    GetClientRect(w->hwnd, &client_area);
    if (w->kind != Kind::screen)
        w->outputs[0].area = zw_rect{0, 0, client_area.right, client_area.bottom};
    if (w->kind == Kind::normal) {
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        if (settings->fullscreen != 0) toggle_fullscreen(w);
    }
    if (w->kind == Kind::screen) SetForegroundWindow(w->hwnd);
    // Black at once, before the first picture.
    RECT client{};
    GetClientRect(w->hwnd, &client);
    FillRect(w->dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    w->must_redraw = true;
    return w;
}

constexpr zw_table table = {
    .version = ZW_TABLE_VERSION,
    .size = sizeof(zw_table),
    .open = open_window,
    .present = present,
    .poll_event = poll_event,
    .wait_event = wait_event,
    .refresh_period_ns = refresh_period_ns,
    .toggle_fullscreen = toggle_fullscreen,
    .close = close_window,
    .set_title = set_title,
    .rect_cost = nullptr,
};

}  // namespace

}  // namespace zandrel::win32

extern "C" const zw_table* zandrel_window_table(uint32_t version) {
    return version == ZW_TABLE_VERSION ? &zandrel::win32::table : nullptr;
}
