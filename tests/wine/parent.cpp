// A window of another program for the saver tests.
//   zandrel-test-parent WIDTH HEIGHT
// The small picture a saver's preview is drawn into: prints its handle in decimal, then the
// client size of the first child window that appears in it, then, a second later, goes away
// and says so:  hwnd N / child W H / gone
//   zandrel-test-parent foreground
// A window that takes the foreground from whatever has it (SetForegroundWindow), as a program
// that pops up over a running saver does; prints "foreground" once it has it, and goes away
// after ten seconds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND child_found = nullptr;
UINT_PTR looks = 0;

BOOL CALLBACK first_child(HWND child, LPARAM) {
    child_found = child;
    return FALSE;
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == 1) {
        child_found = nullptr;
        EnumChildWindows(hwnd, first_child, 0);
        if (child_found != nullptr) {
            RECT r{};
            GetClientRect(child_found, &r);
            std::printf("child %ld %ld\n", r.right, r.bottom);
            std::fflush(stdout);
            KillTimer(hwnd, 1);
            SetTimer(hwnd, 2, 1000, nullptr);
        } else if (++looks > 300) {
            std::printf("no child\n");
            std::fflush(stdout);
            DestroyWindow(hwnd);
        }
        return 0;
    }
    if (message == WM_TIMER && wparam == 2) {
        KillTimer(hwnd, 2);
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY) {
        std::printf("gone\n");
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A white window of its own class at x, y with a client area of width x height.
HWND open_window(const wchar_t* name, WNDPROC window_procedure, DWORD ex_style, int x, int y,
                 int width, int height) {
    WNDCLASSW c{};
    c.lpfnWndProc = window_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = name;
    RegisterClassW(&c);
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, ex_style);
    return CreateWindowExW(ex_style, name, name, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           c.hInstance, nullptr);
}

int take_foreground() {
    HWND hwnd = open_window(L"Foreground", DefWindowProcW, WS_EX_TOPMOST, 100, 100, 300, 200);
    if (hwnd == nullptr) return 1;
    const DWORD start = GetTickCount();
    bool said = false;
    MSG message;
    while (GetTickCount() - start < 10000) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!said) {
            SetForegroundWindow(hwnd);
            if (GetForegroundWindow() == hwnd) {
                std::printf("foreground\n");
                std::fflush(stdout);
                said = true;
            }
        }
        Sleep(20);
    }
    return said ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "foreground") == 0) return take_foreground();
    if (argc != 3) return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    HWND hwnd = open_window(L"Preview parent", procedure, 0, 40, 40, width, height);
    if (hwnd == nullptr) return 1;
    std::printf("hwnd %llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    std::fflush(stdout);
    SetTimer(hwnd, 1, 100, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
