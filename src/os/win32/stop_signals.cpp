// Ending a real-time run on Windows: Ctrl+C, Ctrl+Break, closing the console and the session's
// end come to a console control handler, on a thread of the system's own. It sets the flag
// the host reads between its steps and wakes the main thread's wait. A call into the window
// system that is still running a fifth of a second after that is given up on: the process
// ends with status 0, as on POSIX. (Windows has no SIGUSR1: nothing restarts the cycle.)
#include "os/win32/stop_signals.h"

#include "base/system.h"

#include <windows.h>

#include <atomic>

namespace zandrel {

namespace {

std::atomic<bool> stop{false};
std::atomic<bool> in_window_call{false};
std::atomic<unsigned> window_calls{0};
HANDLE main_thread = nullptr;

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    stop = true;
    // An empty call queued to the main thread ends its alertable wait at once.
    if (main_thread != nullptr) QueueUserAPC([](ULONG_PTR) {}, main_thread, 0);
    unsigned seen = window_calls.load();
    for (;;) {
        Sleep(200);
        const unsigned calls = window_calls.load();
        if (in_window_call && calls == seen) ExitProcess(0);
        if (!in_window_call) return TRUE;
        seen = calls;
    }
}

}  // namespace

void install_stop_signals() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_control, TRUE);
}

bool stop_requested() {
    return stop;
}

bool take_restart_request() {
    return false;
}

void window_call_begins() {
    window_calls.fetch_add(1);
    in_window_call = true;
}

void window_call_ends() {
    in_window_call = false;
}

}  // namespace zandrel
