// The floor of a Windows saver's cost: the least a program can do to show a changing picture
// full screen at 70 Hz. A topmost popup over the virtual screen, a high-resolution waitable
// timer, a 32-bit DIB section the size of the picture's 4:3 box, and each frame one column of
// the picture changed in it and sent to the window with one BitBlt, as a saver whose pattern
// changes one column a frame would. Nothing else: no scaling, no event ring, no pacing of its
// own. A key or a button ends it.
//   zandrel-bench-floor.exe
#include <windows.h>

#include <cstdint>

namespace {

constexpr int picture_width = 320;
constexpr LONGLONG period_100ns = 10'000'000 / 70;

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

int main() {
    WNDCLASSW c{};
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"ZandrelBenchFloor";
    RegisterClassW(&c);
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, c.lpszClassName, L"Zandrel",
                                WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                c.hInstance, nullptr);
    if (hwnd == nullptr) return 1;
    SetForegroundWindow(hwnd);
    const HDC dc = GetDC(hwnd);

    // The 4:3 box, as the saver fits it.
    int box_w = width;
    int box_h = box_w * 3 / 4;
    if (box_h > height) {
        box_h = height;
        box_w = box_h * 4 / 3;
    }
    const int box_x = (width - box_w) / 2;
    const int box_y = (height - box_h) / 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = box_w;
    info.bmiHeader.biHeight = -box_h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr) return 1;
    const HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, dib);
    auto* pixels = static_cast<uint32_t*>(bits);
    const RECT client{0, 0, width, height};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* high resolution */,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    LARGE_INTEGER frequency{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const LONGLONG start = now.QuadPart;

    // One picture column is box_w / 320 window columns, rounded up.
    const int column_w = (box_w + picture_width - 1) / picture_width;
    uint32_t frame = 0;
    for (;;) {
        const int column = static_cast<int>(frame % picture_width);
        const int left = column * box_w / picture_width;
        const uint32_t colour = 0xFF000000u | (frame * 0x010305u & 0xFFFFFFu);
        for (int row = 0; row < box_h; ++row) {
            for (int i = 0; i < column_w && left + i < box_w; ++i)
                pixels[static_cast<size_t>(row) * box_w + left + i] = colour;
        }
        BitBlt(dc, box_x + left, box_y, column_w, box_h, memory, left, 0, SRCCOPY);
        GdiFlush();
        ++frame;
        // The next frame's time, 70 a second from the start; messages meanwhile are taken.
        const LONGLONG next = start + frequency.QuadPart * frame / 70;
        for (;;) {
            QueryPerformanceCounter(&now);
            if (now.QuadPart >= next) break;
            LARGE_INTEGER due{};
            due.QuadPart = -((next - now.QuadPart) * period_100ns * 70 / frequency.QuadPart + 1);
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
            MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) return 0;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}
