// The message pump behind poll_event and wait_event: the messages waiting go through the
// window procedure into the port's event ring.
#include <windows.h>

#include <algorithm>

#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

void pump(zw_window& w) {
    MSG message;
    while (!port::waiting(w.events) && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            port::push_event(w.events, ZW_EVENT_QUIT);
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A preview whose window went in another process may hear nothing of it.
    if (!port::waiting(w.events) && w.kind == Kind::preview && !w.events.quit_queued &&
        !IsWindow(w.parent))
        port::push_event(w.events, ZW_EVENT_QUIT);
}

}  // namespace

int poll_event(zw_window* w, zw_event* event) {
    if (!port::waiting(w->events)) pump(*w);
    return port::pop_event(w->events, event) ? 1 : 0;
}

void wait_event(zw_window* w, uint32_t timeout_ms) {
    if (port::waiting(w->events)) return;
    // The preview looks at its parent now and then, whatever the host waits for.
    DWORD timeout = timeout_ms == ZW_WAIT_FOR_EVENT ? INFINITE : timeout_ms;
    if (w->kind == Kind::preview) timeout = std::min<DWORD>(timeout, 250);
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT,
                                MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
}

}  // namespace zandrel::win32
