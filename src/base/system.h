// The operating system as the hosts see it: one record of plain calls, so that a host runs as
// well against a fake clock and fake streams in a test, and each platform gives its own
// implementation in a folder of src/os/ without touching the hosts.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/host.h"

struct zw_table;  // the port's window table (port/window_table.h)

namespace zandrel {

struct System {
    void* context = nullptr;
    uint64_t (*now_ns)(void* context) = nullptr;  // a monotonic clock
    void (*sleep_until_ns)(void* context, uint64_t wake_ns) = nullptr;
    TimeOfDay (*time_of_day)(void* context) = nullptr;
    void (*write_text)(void* context, std::string_view text) = nullptr;   // standard output
    void (*write_error)(void* context, std::string_view line) = nullptr;  // standard error
    double (*cpu_seconds)(void* context) = nullptr;  // the process's CPU time, for --stats
    // 0, or the errno of the first write to standard output that failed (nullptr: none fails).
    int (*text_failure)(void* context) = nullptr;
    std::tm (*local_time)(void* context) = nullptr;  // the local date and time, for captures
    // A signal asked the run to end (status 0, then death by it in end_process); none: never.
    bool (*stop_requested)(void* context) = nullptr;
    // A signal asked saver mode to start its cycle over, once each; none: never.
    bool (*take_restart)(void* context) = nullptr;
    // Around every call into the window system, which may block; none: nothing to do.
    void (*window_call)(void* context, bool begins) = nullptr;
    // Bits that differ from run to run, for saver mode's random first pattern.
    uint64_t (*entropy)(void* context) = nullptr;
    // Print Screen where there is no folder to save in: the 320x200 picture (a palette index a
    // pixel, the palette as 0x00RRGGBB) goes to the user under this name, as the page's
    // download. None: a PNG in the capture folder.
    void (*offer_picture)(void* context, const uint8_t* frame, const uint32_t* colours,
                          std::string_view name) = nullptr;
};

// The process's own clock, sleep, time of day, standard streams and signals.
System process_system();

// The web page's: performance.now(), timers that yield to the page, the local clock, the
// page's text screen (src/os/browser/, built into the page alone).
System page_system();

// Which window system shows the window.
enum class Backend {
    automatic,  // Wayland where WAYLAND_DISPLAY names a compositor, else X11
    x11,
    wayland,
};

// The window's table for the backend asked for; x_window: the window to draw in is an X one
// a daemon hands over, which only the X11 window can take. On Linux the window is a module
// loaded now, so that the runs that never open a window never load SDL and the libraries it
// brings (os/linux/window_module.h says where it is looked for); on Windows it is linked in.
// Nothing, with a one-line reason in error, when it cannot be had.
const zw_table* load_window(Backend backend, bool x_window, std::string& error);

// What the desktop around the process tells it in the environment, as UTF-8; nothing where
// unset, and where the platform has no such thing.
struct DesktopEnvironment {
    std::optional<std::string> home;           // HOME: where ~/.xscreensaver is
    std::optional<std::string> daemon_window;  // XSCREENSAVER_WINDOW: a saver daemon's window
};
DesktopEnvironment desktop_environment();

// The platform the program is built for, which decides the options it has (a desktop of X
// windows and XScreenSaver, or Windows with its own way of starting savers).
enum class Platform { posix, windows };
Platform this_platform();

// The words of the command line after the program's name, as UTF-8. POSIX hands them to main
// as they are; Windows hands main the ANSI code page's rendering of them (a name outside it
// in question marks, a full-width 5 as a 5), so there they come from its UTF-16 command line.
std::vector<std::string> command_line_words(int argc, char** argv);

// Before anything else runs: the standard descriptors held, a reader that went away a write
// error rather than death by signal.
void prepare_process();

// SIGTERM, SIGINT and SIGHUP ask a run to end, SIGUSR1 restarts saver mode's cycle (see
// process_system's stop_requested and take_restart). The first thing main does, so that no
// early signal finds the default action (SIGUSR1's would end the process); the signals are
// unblocked, whatever mask the parent left. One that the parent set to be ignored (nohup's
// SIGHUP, a shell's SIGINT for a job in the background) stays ignored.
void install_stop_signals();

// The stop signals' default action back, for a run that has nothing to clean up and reads
// nothing between its steps (the drawing console): a signal ends it at once. Those ignored
// at the start stay ignored.
void default_stop_signals();

// The last thing main does, once the run has cleaned up (text written, recording finished,
// window closed): after a stop signal the process dies by that same signal, as daemons and
// shells expect; otherwise the status is returned.
int end_process(int status);

// Called just before the process ends at once on a stop signal because the display server
// does not answer, with no cleanup run (nullptr: nothing). It runs in a signal handler, so it
// may make only async-signal-safe calls.
void set_watchdog_cleanup(void (*cleanup)());

}  // namespace zandrel
