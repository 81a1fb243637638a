// The entry: picks the console, the scripted run or the window from the command line.
//
// The window comes from the system (base/system.h's load_window), only when a window is asked
// for. One that cannot be had (a module missing or broken) is one line on standard error
// naming every place searched, or the file and what is wrong with it; the program then runs
// as it does where no display can show a picture (its two lines of text), and the status is
// 1, because unlike a missing display this is a broken installation.
//
// Text the program prints is checked to the last flush: standard output that cannot be
// written (a full disk, a closed descriptor, a reader that went away) is one line on standard
// error and status 1, never a silent success, and never death by SIGPIPE.
#include <cstdio>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/system.h"
#include "cli/options.h"
#include "console/console.h"
#include "desktop/saver_command.h"
#include "desktop/xscreensaver_list.h"
#include "realtime/realtime.h"
#include "scripted/headless.h"

namespace {

int run_window(zandrel::Options& options) {
    std::string error;
    if (options.saver()) {
        const std::optional<std::string> daemon_window =
            zandrel::desktop_environment().daemon_window;
        const std::optional<uint64_t> window =
            zandrel::saver_window(options, daemon_window ? daemon_window->c_str() : nullptr, error);
        if (!window) {
            std::fprintf(stderr, "zandrel: %s\n", error.c_str());
            return 2;
        }
        options.realtime.window.foreign_window = *window;
    }
    const zandrel::System system = zandrel::process_system();
    const zw_table* window = zandrel::load_window(options.backend, options.saver(), error);
    if (window == nullptr) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        const int status = zandrel::run_realtime(options.run, options.realtime, nullptr, system);
        return status != 0 ? status : 1;
    }
    return zandrel::run_realtime(options.run, options.realtime, window, system);
}

int run(std::vector<std::string> args) {
    // Started by the desktop as its screen saver, with a command line of its own.
    if (const std::optional<int> status = zandrel::take_desktop_saver_command(args)) return *status;
    std::string error;
    std::optional<zandrel::Options> options = zandrel::parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        return 2;
    }
    // Through the checked buffer, which keeps the reason of a write that fails part way: a
    // text longer than stdio's buffer is partly written before the final flush.
    if (!options->notice.empty()) std::fprintf(stderr, "zandrel: %s\n", options->notice.c_str());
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
        const std::optional<std::string> home = zandrel::desktop_environment().home;
        const int status = zandrel::add_to_xscreensaver(home ? home->c_str() : nullptr,
                                                        zandrel::xscreensaver_defaults_files(),
                                                        streams.out, streams.err);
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
        const zandrel::System system = zandrel::process_system();
        const zandrel::HeadlessSettings settings{options->run, *options->script_file, &system};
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
    return zandrel::end_process(run(zandrel::command_line_words(argc, argv)));
}
