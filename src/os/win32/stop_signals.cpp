// Ending a real-time run on Windows: Ctrl+C, Ctrl+Break, closing the console and the session's
// end come to a console control handler, on a thread of the system's own. It sets the flag
// the host reads between its steps and wakes the main thread's wait. A call into the window
// system that is still running a fifth of a second after that is given up on. A run that was
// stopped so ends with the status Windows gives a process ended by Ctrl+C
// (STATUS_CONTROL_C_EXIT), as a POSIX run dies by its signal. (Windows has no SIGUSR1:
// nothing restarts the cycle.)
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
void (*watchdog_cleanup)() = nullptr;

void end_stopped() {
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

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
        if (in_window_call && calls == seen) {
            if (watchdog_cleanup != nullptr) watchdog_cleanup();
            end_stopped();
        }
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

void default_stop_signals() {
    SetConsoleCtrlHandler(on_control, FALSE);
}

int end_process(int status) {
    if (stop) end_stopped();
    return status;
}

void set_watchdog_cleanup(void (*cleanup)()) {
    watchdog_cleanup = cleanup;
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
