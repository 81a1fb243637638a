// The window on Windows: plain Win32 and GDI behind the table of window_table.h, linked into
// the program (there are no modules here). The picture is scaled with the same arithmetic as
// on Linux into a 32-bit DIB section the size of the picture's box, and only the rectangles
// that changed are copied to the window.
//
// Three kinds of window: a normal one (resizable, 4:3 on black, Alt+Enter for full screen);
// in saver mode with no window named (and for the idle saver), a topmost one over the whole virtual
// screen that ends the run on a key, a button or a mouse move of more than a few pixels, as a
// Windows saver must do itself; in saver mode with a window named (the preview), a child covering
// that window's client area, which ends the run when that window goes.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "port/fit.h"
#include "port/scale.h"
#include "port/window_table.h"
#include "win32/scan_codes.h"

namespace {

constexpr int picture_width = zandrel::fit::picture_width;
constexpr int picture_height = zandrel::fit::picture_height;
constexpr size_t picture_pixels = size_t{picture_width} * picture_height;
constexpr uint64_t ns_per_second = 1'000'000'000;
constexpr wchar_t window_class[] = L"ZandrelWindow";
// A move of the mouse farther than this from where it was at the start ends the saver.
constexpr int mouse_slack = 8;

enum class Kind { normal, screen, preview };

void set_error(char* error, size_t size, const char* text) {
    if (error != nullptr && size > 0) std::snprintf(error, size, "%s", text);
}

}  // namespace

struct zw_window {
    Kind kind = Kind::normal;
    bool square_pixels = false;
    bool sharp = true;
    bool fullscreen = false;
    HWND hwnd = nullptr;
    HWND parent = nullptr;  // the preview's
    HDC dc = nullptr;       // the window's own (CS_OWNDC)
    HDC memory = nullptr;   // holds the DIB section
    HBITMAP dib = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    uint32_t* bits = nullptr;  // the DIB's pixels, top-down, box.w x box.h
    bool must_redraw = true;
    bool quit = false;
    bool moved_at_start = false;
    POINT mouse_start{};
    WINDOWPLACEMENT placement{};
    uint64_t period_ns = ns_per_second / 70;
    bool print_screen_down = false;
    // The client area's size, as WM_SIZE last told it: presenting asks the system nothing.
    int client_w = 0;
    int client_h = 0;

    std::array<uint32_t, picture_pixels> picture{};
    std::array<uint32_t, 256> colours{};

    int output_w = -1;
    int output_h = -1;
    zw_rect box{};
    zandrel::fit::AxisScale columns;
    zandrel::fit::AxisScale rows;
    std::vector<uint32_t> mixed_source;
    std::array<RECT, 64> updates{};

    // Events the window procedure produced, waiting for poll_event.
    std::array<zw_event, 64> queue{};
    size_t head = 0;
    size_t count = 0;
    WCHAR high_surrogate = 0;
};

namespace {

void push(zw_window& w, const zw_event& event) {
    if (w.count == w.queue.size()) return;  // a flood of keys: the rest are dropped
    w.queue[(w.head + w.count) % w.queue.size()] = event;
    ++w.count;
}

void push_type(zw_window& w, int type) {
    zw_event event{};
    event.type = type;
    push(w, event);
}

uint16_t modifiers() {
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    auto on = [](int key) { return (GetKeyState(key) & 1) != 0; };
    uint16_t mod = 0;
    if (down(VK_LSHIFT)) mod |= ZW_MOD_LSHIFT;
    if (down(VK_RSHIFT)) mod |= ZW_MOD_RSHIFT;
    if (down(VK_LCONTROL)) mod |= ZW_MOD_LCTRL;
    if (down(VK_RCONTROL)) mod |= ZW_MOD_RCTRL;
    if (down(VK_LMENU)) mod |= ZW_MOD_LALT;
    if (down(VK_RMENU)) mod |= ZW_MOD_RALT;
    if (down(VK_LWIN)) mod |= ZW_MOD_LGUI;
    if (down(VK_RWIN)) mod |= ZW_MOD_RGUI;
    if (on(VK_NUMLOCK)) mod |= ZW_MOD_NUM;
    if (on(VK_CAPITAL)) mod |= ZW_MOD_CAPS;
    if (on(VK_SCROLL)) mod |= ZW_MOD_SCROLL;
    return mod;
}

// The layout's key for a position: the character it types without modifiers, lower case, or
// the position itself for a key that types none (and for the keypad, as elsewhere).
zw_keycode key_of(zw_scancode usage, UINT vk) {
    if (usage == ZW_SCANCODE_DELETE) return ZW_KEY_DELETE;
    if (zandrel::win32::is_keypad(usage) || usage == ZW_SCANCODE_UNKNOWN)
        return ZW_KEY_FROM_SCANCODE(usage);
    const UINT c = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;  // dead keys too
    if (c == 0) return ZW_KEY_FROM_SCANCODE(usage);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
}

void key_down(zw_window& w, WPARAM vk, LPARAM lparam) {
    const unsigned code = (static_cast<unsigned>(lparam) >> 16) & 0xFFu;
    const bool extended = (lparam & (1 << 24)) != 0;
    zw_scancode usage = zandrel::win32::usage_of_scan_code(code, extended);
    if (vk == VK_SNAPSHOT) usage = ZW_SCANCODE_PRINTSCREEN;
    if (vk == VK_NUMLOCK) usage = ZW_SCANCODE_NUMLOCKCLEAR;
    if (vk == VK_PAUSE) usage = 72;
    zw_event event{};
    event.type = ZW_EVENT_KEY_DOWN;
    event.key.scancode = usage;
    event.key.sym = key_of(usage, static_cast<UINT>(vk));
    event.key.mod = modifiers();
    event.repeat = (lparam & (1 << 30)) != 0 ? 1 : 0;
    push(w, event);
}

// A character typed, as UTF-8; a pair of surrogates arrives as two messages.
void character(zw_window& w, WPARAM unit) {
    uint32_t c = static_cast<uint32_t>(unit) & 0xFFFFu;
    if (c >= 0xD800 && c < 0xDC00) {
        w.high_surrogate = static_cast<WCHAR>(c);
        return;
    }
    if (c >= 0xDC00 && c < 0xE000) {
        if (w.high_surrogate == 0) return;
        c = 0x10000 + ((static_cast<uint32_t>(w.high_surrogate) - 0xD800) << 10) + (c - 0xDC00);
    }
    w.high_surrogate = 0;
    zw_event event{};
    event.type = ZW_EVENT_TEXT;
    char* t = event.text;
    if (c < 0x80) {
        *t++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *t++ = static_cast<char>(0xC0 | (c >> 6));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *t++ = static_cast<char>(0xE0 | (c >> 12));
        *t++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *t++ = static_cast<char>(0xF0 | (c >> 18));
        *t++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *t++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    *t = 0;
    push(w, event);
}

// The full-screen saver ends on any input of the person in front of it.
void saver_input(zw_window& w) {
    if (!w.quit) push_type(w, ZW_EVENT_QUIT);
    w.quit = true;
}

void paint_borders(zw_window& w, HDC dc) {
    const RECT client{0, 0, w.client_w, w.client_h};
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bands[] = {
        {0, 0, client.right, w.box.y},
        {0, w.box.y + w.box.h, client.right, client.bottom},
        {0, w.box.y, w.box.x, w.box.y + w.box.h},
        {w.box.x + w.box.w, w.box.y, client.right, w.box.y + w.box.h},
    };
    for (const RECT& r : bands) {
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
    }
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* w = reinterpret_cast<zw_window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (w == nullptr) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    const bool screen = w->kind == Kind::screen;
    switch (message) {
        case WM_CLOSE:
            push_type(*w, ZW_EVENT_QUIT);
            return 0;
        case WM_DESTROY:
            // The preview's parent went, and took its children with it.
            w->hwnd = nullptr;
            if (!w->quit) push_type(*w, ZW_EVENT_QUIT);
            w->quit = true;
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(hwnd, &paint);
            RECT client{};
            GetClientRect(hwnd, &client);
            if (w->bits != nullptr && client.right == w->output_w && client.bottom == w->output_h) {
                paint_borders(*w, dc);
                BitBlt(dc, w->box.x, w->box.y, w->box.w, w->box.h, w->memory, 0, 0, SRCCOPY);
            } else {
                push_type(*w, ZW_EVENT_EXPOSE);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_SIZE:
            w->client_w = LOWORD(lparam);
            w->client_h = HIWORD(lparam);
            w->must_redraw = true;
            push_type(*w, ZW_EVENT_EXPOSE);
            return 0;
        case WM_KILLFOCUS:
            push_type(*w, ZW_EVENT_FOCUS_LOST);
            return 0;
        case WM_SETCURSOR:
            if (screen || w->fullscreen) {
                if (LOWORD(lparam) == HTCLIENT) {
                    SetCursor(nullptr);
                    return TRUE;
                }
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (screen) {
                saver_input(*w);
                return 0;
            }
            if (w->kind == Kind::preview) return 0;
            if (wparam == VK_SNAPSHOT) w->print_screen_down = true;
            key_down(*w, wparam, lparam);
            // Alt+F4 closes the window as everywhere; Alt and F10 alone open no menu.
            if (message == WM_SYSKEYDOWN && wparam == VK_F4)
                return DefWindowProcW(hwnd, message, wparam, lparam);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // The system keeps Print Screen's press to itself and sends only its release.
            if (!screen && w->kind == Kind::normal && wparam == VK_SNAPSHOT) {
                if (!w->print_screen_down) key_down(*w, wparam, lparam & ~(LPARAM{1} << 30));
                w->print_screen_down = false;
            }
            return 0;
        case WM_CHAR:
            if (w->kind == Kind::normal) character(*w, wparam);
            return 0;
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            if (screen) saver_input(*w);
            return 0;
        case WM_MOUSEMOVE:
            if (screen) {
                POINT at{};
                GetCursorPos(&at);
                if (std::abs(at.x - w->mouse_start.x) > mouse_slack ||
                    std::abs(at.y - w->mouse_start.y) > mouse_slack)
                    saver_input(*w);
            }
            return 0;
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = window_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = nullptr;
    c.lpszClassName = window_class;
    registered = RegisterClassExW(&c) != 0;
    return registered;
}

// The picture through its colours: all of it, or only the changed rectangles.
void convert_picture(zw_window& w, const uint8_t* frame, const uint32_t* colours,
                     const zw_rect* changed, size_t count) {
    zandrel::fit::colour_picture(w.picture.data(), w.colours.data(), frame, colours, changed,
                                 count);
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

// A new client size: the box, the scaling and a DIB of the box's size, made here once a size
// and never while presenting at it.
bool fit_output(zw_window& w, int width, int height) {
    if (width == w.output_w && height == w.output_h && w.bits != nullptr) return true;
    w.must_redraw = true;
    const zw_rect b =
        zandrel::fit::picture_box(std::max(width, 1), std::max(height, 1), w.square_pixels);
    if (b.w != w.box.w || b.h != w.box.h || w.bits == nullptr) {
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
        if (w.dib == nullptr) return false;
        w.memory = CreateCompatibleDC(w.dc);
        w.old_bitmap = SelectObject(w.memory, w.dib);
        w.bits = static_cast<uint32_t*>(bits);
        w.columns = zandrel::fit::axis_scale(b.w, picture_width, w.sharp);
        w.rows = zandrel::fit::axis_scale(b.h, picture_height, w.sharp);
        w.mixed_source.assign(picture_width, 0);
    }
    w.output_w = width;
    w.output_h = height;
    w.box = b;
    return true;
}

// Box rectangle [x0, x1] x [y0, y1] scaled into the DIB: each row a copy of one picture row
// or, across an edge, a mix of two.
void scale_rect(zw_window& w, int x0, int y0, int x1, int y1) {
    const size_t pitch = static_cast<size_t>(w.box.w);
    for (int y = y0; y <= y1; ++y) {
        const zandrel::fit::Tap tap = w.rows.taps[static_cast<size_t>(y)];
        const uint32_t* from = &w.picture[static_cast<size_t>(tap.source) * picture_width];
        if (tap.weight != zandrel::fit::weight_one) {
            const uint32_t* next = from + picture_width;
            for (int s = 0; s < picture_width; ++s)
                w.mixed_source[static_cast<size_t>(s)] =
                    zandrel::fit::mix(from[s], next[s], tap.weight);
            from = w.mixed_source.data();
        }
        zandrel::fit::scale_line(w.columns, from, w.bits + static_cast<size_t>(y) * pitch, x0, x1);
    }
}

int present(zw_window* w, const uint8_t* frame, const uint32_t* colours, const zw_rect* changed,
            size_t count) {
    if (w->hwnd == nullptr) return 1;
    convert_picture(*w, frame, colours, changed, count);
    if (!fit_output(*w, w->client_w, w->client_h)) return 1;
    const bool whole = changed == nullptr || w->must_redraw || count > w->updates.size();
    size_t n = 0;
    if (whole) {
        scale_rect(*w, 0, 0, w->box.w - 1, w->box.h - 1);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const zw_rect& c = changed[i];
            if (c.w <= 0 || c.h <= 0) continue;
            const zandrel::fit::Span xs = zandrel::fit::shown_span(w->columns, c.x, c.x + c.w - 1);
            const zandrel::fit::Span ys = zandrel::fit::shown_span(w->rows, c.y, c.y + c.h - 1);
            if (xs.first > xs.last || ys.first > ys.last) continue;
            scale_rect(*w, xs.first, ys.first, xs.last, ys.last);
            w->updates[n++] = RECT{xs.first, ys.first, xs.last + 1, ys.last + 1};
        }
    }
    if (whole) {
        paint_borders(*w, w->dc);
        BitBlt(w->dc, w->box.x, w->box.y, w->box.w, w->box.h, w->memory, 0, 0, SRCCOPY);
        w->must_redraw = false;
    } else {
        for (size_t i = 0; i < n; ++i) {
            const RECT& r = w->updates[i];
            BitBlt(w->dc, w->box.x + r.left, w->box.y + r.top, r.right - r.left, r.bottom - r.top,
                   w->memory, r.left, r.top, SRCCOPY);
        }
    }
    GdiFlush();
    return 0;
}

// The messages waiting, through the window procedure into the queue.
void pump(zw_window& w) {
    MSG message;
    while (w.count == 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            push_type(w, ZW_EVENT_QUIT);
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A preview whose window went in another process may hear nothing of it.
    if (w.count == 0 && w.kind == Kind::preview && !w.quit && !IsWindow(w.parent)) {
        push_type(w, ZW_EVENT_QUIT);
        w.quit = true;
    }
}

int poll_event(zw_window* w, zw_event* event) {
    if (w->count == 0) pump(*w);
    if (w->count == 0) return 0;
    *event = w->queue[w->head];
    w->head = (w->head + 1) % w->queue.size();
    --w->count;
    return 1;
}

void wait_event(zw_window* w, uint32_t timeout_ms) {
    if (w->count > 0) return;
    // The preview looks at its parent now and then, whatever the host waits for.
    DWORD timeout = timeout_ms == ZW_WAIT_FOR_EVENT ? INFINITE : timeout_ms;
    if (w->kind == Kind::preview) timeout = std::min<DWORD>(timeout, 250);
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT,
                                MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
}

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
    release_dib(*w);
    if (w->hwnd != nullptr) {
        SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
        // The full-screen saver's window goes with the process, which ends next: destroying
        // the active window can take the system seconds, and the screen must clear at once.
        if (w->kind != Kind::screen) DestroyWindow(w->hwnd);
    }
    delete w;
}

#if ZW_TABLE_VERSION >= 3
// Short notices in the title bar of our own window; the savers' windows have none.
void set_title(zw_window* w, const char* title) {
    if (w->kind != Kind::normal || w->hwnd == nullptr || title == nullptr) return;
    wchar_t text[256] = {};
    if (MultiByteToWideChar(CP_UTF8, 0, title, -1, text, static_cast<int>(std::size(text))) == 0)
        return;
    SetWindowTextW(w->hwnd, text);
}
#endif

uint64_t display_period_ns() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return ns_per_second / mode.dmDisplayFrequency;
    return ns_per_second / 70;
}

zw_window* open_window(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size) {
    *failure = ZW_OPEN_NO_DISPLAY;
    if (settings == nullptr || settings->size < sizeof(zw_open_settings)) {
        set_error(error, error_size, "the window settings are of another version");
        return nullptr;
    }
    if (!register_class()) {
        set_error(error, error_size, "cannot register the window class");
        return nullptr;
    }
    auto* w = new (std::nothrow) zw_window;
    if (w == nullptr) {
        set_error(error, error_size, "out of memory for the window");
        return nullptr;
    }
    w->square_pixels = settings->square_pixels != 0;
    w->sharp = settings->scaling != ZW_SCALING_NEAREST;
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
            *failure = ZW_OPEN_NO_SUCH_WINDOW;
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
        x = GetSystemMetrics(SM_XVIRTUALSCREEN);
        y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        GetCursorPos(&w->mouse_start);
    } else {
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{};
        const zandrel::fit::Size size = zandrel::fit::initial_size(
            w->square_pixels, work.right - work.left, work.bottom - work.top);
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
    w->client_w = client_area.right;
    w->client_h = client_area.bottom;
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
#if ZW_TABLE_VERSION >= 3
    .set_title = set_title,
#endif
};

}  // namespace

extern "C" const zw_table* zandrel_window_table(uint32_t version) {
    return version == ZW_TABLE_VERSION ? &table : nullptr;
}
