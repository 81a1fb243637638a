// The entry: picks the console, the scripted run or the window from the command line.
//
// The window is a module loaded only here, when a window is asked for (see
// cli/window_module.h for where it is looked for). A module that is missing or cannot be
// loaded is one line on standard error naming every place searched, or the file and what is
// wrong with it; the program then runs as it does where no display can show a picture (its
// two lines of text), and the status is 1, because unlike a missing display this is a broken
// installation.
//
// Text the program prints is checked to the last flush: standard output that cannot be
// written (a full disk, a closed descriptor, a reader that went away) is one line on standard
// error and status 1, never a silent success, and never death by SIGPIPE.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/system.h"
#include "console/console.h"
#include "cli/options.h"
#include "os/linux/window_module.h"
#include "desktop/xscreensaver_list.h"
#include "realtime/realtime.h"
#include "realtime/saver.h"
#include "scripted/headless.h"
#ifdef _WIN32
#include "desktop/win32/saver_entry.h"
#endif

namespace {

// Wayland where a compositor is named, unless the window is an X one (a daemon's) or X11 is
// asked for; X11 asked for on a Wayland desktop runs through Xwayland.
bool wayland_chosen(const zandrel::Options& options) {
#ifdef _WIN32
    (void)options;
    return false;  // one window here, linked in
#else
    if (options.backend == zandrel::Backend::x11 || options.saver()) {
        // SDL would take Wayland itself where both are there.
        if (options.backend == zandrel::Backend::x11) setenv("SDL_VIDEODRIVER", "x11", 0);
        return false;
    }
    if (options.backend == zandrel::Backend::wayland) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != 0;
#endif
}

int run_window(const zandrel::Options& options) {
    std::string error;
    std::optional<uint64_t> foreign_window = 0;
    if (options.saver()) {
#ifdef _WIN32
        const char* daemon_window = nullptr;  // no daemon hands a window over here
#else
        const char* daemon_window = std::getenv("XSCREENSAVER_WINDOW");
#endif
        foreign_window = zandrel::saver_window(options, daemon_window, error);
        if (!foreign_window) {
            std::fprintf(stderr, "zandrel: %s\n", error.c_str());
            return 2;
        }
    }
    zandrel::RealtimeSettings settings = options.window;
    settings.saver = options.saver() || settings.idle_saver;
    settings.foreign_window = *foreign_window;
    const zandrel::System system = zandrel::process_system();
    const zw_table* window =
        zandrel::load_window_module(error, wayland_chosen(options) ? zandrel::wayland_module_file
                                                                   : zandrel::window_module_file);
    if (window == nullptr) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        const int status = zandrel::run_realtime(settings, nullptr, system);
        return status != 0 ? status : 1;
    }
    return zandrel::run_realtime(settings, window, system);
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
#ifdef _WIN32
    // zandrel.scr: the command line Windows starts a saver with, and its settings.
    if (zandrel::win32::running_as_saver()) {
        const std::optional<zandrel::SaverCommand> command =
            zandrel::parse_saver_command(args, error);
        if (!command) {
            zandrel::win32::show_error(error);
            return 2;
        }
        if (command->action == zandrel::SaverAction::settings)
            return zandrel::win32::run_settings_dialog(command->window);
        args = zandrel::saver_options(*command, zandrel::win32::load_saver_settings());
    }
#endif
    std::optional<zandrel::Options> options = zandrel::parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        return 2;
    }
    // Through the checked buffer, which keeps the reason of a write that fails part way: a
    // text longer than stdio's buffer is partly written before the final flush.
    if (options->help) {
        zandrel::standard_output().write_through(zandrel::usage_text());
        return zandrel::checked_exit(0);
    }
    if (options->version) {
        zandrel::standard_output().write_through(zandrel::version_text());
        return zandrel::checked_exit(0);
    }
    if (options->add_to_xscreensaver) {
        zandrel::default_stop_signals();
        zandrel::TextStreams streams;
        const int status = zandrel::add_to_xscreensaver(
            std::getenv("HOME"), zandrel::xscreensaver_defaults_files(), streams.out, streams.err);
        return zandrel::checked_exit(status);
    }
    if (options->draw_file) {
        zandrel::default_stop_signals();
        zandrel::TextStreams streams;
        const int status = zandrel::run_console(*options->draw_file, streams.out, streams.err);
        return zandrel::checked_exit(status);
    }
    if (options->headless) {
        if (!options->script_file) {
            std::fprintf(stderr, "zandrel: --headless needs --script FILE\n");
            return 2;
        }
        const zandrel::RealtimeSettings& given = options->window;
        zandrel::HeadlessSettings settings{given.run, *options->script_file};
        // --cycle as the command tail's SECONDS, --pattern after the first key, as in the window.
        settings.run.arguments =
            zandrel::cycle_tail(given.cycle_seconds, given.run.arguments, false);
        settings.first_pattern = given.first_pattern.value_or(0);
        const zandrel::System system = zandrel::process_system();
        settings.system = &system;
        zandrel::TextStreams streams;
        const int status = zandrel::run_headless(settings, streams.out, streams.err);
        return zandrel::checked_exit(status);
    }
    // The real-time host checks each of its writes and says so itself.
    return run_window(*options);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a signal that comes early must find our handlers.
    zandrel::install_stop_signals();
    zandrel::prepare_process();
    // The run has cleaned up after a stop signal too; then it ends as the signal ends a process.
    return zandrel::end_process(run(argc, argv));
}
