// The window procedure: one message a line, each turned into the table's events or answered
// here. The saver over the whole screen ends as a Windows saver must end itself: on any input
// of the person in front of it (a key, a button, a wheel turn, a mouse move of more than a
// few pixels), and when it is no longer the active window (another program took the
// foreground), since the keys then go elsewhere.
#include <windows.h>

#include <cstdlib>

#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

// A move of the mouse farther than this from where it was at the start ends the saver.
constexpr int mouse_slack = 8;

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
            port::push_event(w->events, ZW_EVENT_QUIT);
            return 0;
        case WM_DESTROY:
            // The preview's parent went, and took its children with it.
            w->hwnd = nullptr;
            port::push_event(w->events, ZW_EVENT_QUIT);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            // What the last present drew, where each output still has its size; else the
            // host draws it all again.
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(hwnd, &paint);
            bool drawn = true;
            for (size_t i = 0; i < w->output_count; ++i) {
                const Output& o = w->outputs[i];
                drawn = drawn && o.bits != nullptr && o.area.w == o.scaling.output_w &&
                        o.area.h == o.scaling.output_h;
            }
            if (drawn) {
                paint_borders(*w, dc);
                paint_pictures(*w, dc);
            } else {
                port::push_event(w->events, ZW_EVENT_EXPOSE);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_SIZE:
            // The saver's outputs are its monitors; the others' the client area.
            if (!screen) w->outputs[0].area = zw_rect{0, 0, LOWORD(lparam), HIWORD(lparam)};
            w->must_redraw = true;
            port::push_event(w->events, ZW_EVENT_EXPOSE);
            return 0;
        case WM_KILLFOCUS:
            port::push_event(w->events, ZW_EVENT_FOCUS_LOST);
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
                port::push_event(w->events, ZW_EVENT_QUIT);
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
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            if (screen) port::push_event(w->events, ZW_EVENT_QUIT);
            return 0;
        case WM_MOUSEMOVE:
            if (screen) {
                POINT at{};
                GetCursorPos(&at);
                if (std::abs(at.x - w->mouse_start.x) > mouse_slack ||
                    std::abs(at.y - w->mouse_start.y) > mouse_slack)
                    port::push_event(w->events, ZW_EVENT_QUIT);
            }
            return 0;
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
            if (screen && wparam == FALSE) port::push_event(w->events, ZW_EVENT_QUIT);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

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

}  // namespace zandrel::win32
