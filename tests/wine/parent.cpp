// A window for the preview test: the small picture a saver's preview is drawn into. Prints
// its handle in decimal, then the client size of the first child window that appears in it,
// then, a second later, goes away and says so:
//   hwnd N / child W H / gone
// Usage: zandrel-test-parent WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    WNDCLASSW c{};
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = L"ZandrelTestParent";
    RegisterClassW(&c);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowW(c.lpszClassName, L"Preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              40, 40, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, c.hInstance, nullptr);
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
