// The entry: picks the console, the scripted run or the window from the command line.
//
// The window is a module loaded only here, when a window is asked for (see
// cli/window_module.h for where it is looked for). A module that is missing or cannot be
// loaded is one line on standard error naming the path and the loader's reason; the program
// then runs as it does where no display can show a picture (its two lines of text), and the
// status is 1, because unlike a missing display this is a broken installation.
#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/window_module.h"
#include "host/headless.h"
#include "host/realtime.h"

namespace {

// Standard output and error as streams, made only on the paths that print through streams.
// <iostream> would set up all the standard streams and their locale at every start, and keep
// half a megabyte more of the C++ library resident in a window run. The same unbuffered stdio
// buffers as those of std::cout and std::cerr, and like them the error stream flushes the
// output first.
struct TextStreams {
    __gnu_cxx::stdio_sync_filebuf<char> out_buffer{stdout};
    __gnu_cxx::stdio_sync_filebuf<char> err_buffer{stderr};
    std::ostream out{&out_buffer};
    std::ostream err{&err_buffer};
    TextStreams() { err.tie(&out); }
};

int run_window(const zandrel::Options& options) {
    zandrel::RealtimeSettings settings;
    settings.speed = options.speed;
    settings.unpaced = options.unpaced;
    settings.stats = options.stats;
    settings.no_vga = options.no_vga;
    settings.fullscreen = options.fullscreen;
    settings.square_pixels = options.square_pixels;
    settings.sharp_scaling = options.scaling == zandrel::Scaling::sharp;
    settings.whole_presents = options.whole_presents;
    settings.saver = options.saver();
    settings.foreign_window = options.window_id.value_or(0);
    settings.cycle_seconds = options.cycle_seconds;
    settings.first_pattern = options.pattern;
    settings.record_file = options.record_file.value_or("");
    settings.capture_dir = options.capture_dir.value_or("");
    settings.capture_4x3 = options.capture_4x3;
    settings.arguments = options.tail;
    const zandrel::RealtimeSystem system = zandrel::process_system();
    std::string error;
    const zw_table* window = zandrel::load_window_module(error);
    if (window == nullptr) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        const int status = zandrel::run_realtime(settings, nullptr, system);
        return status != 0 ? status : 1;
    }
    return zandrel::run_realtime(settings, window, system);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<zandrel::Options> options = zandrel::parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(zandrel::usage_text().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("zandrel %s\n", ZANDREL_VERSION);
        return 0;
    }
    if (options->draw_file) {
        TextStreams streams;
        return zandrel::run_console(*options->draw_file, streams.out, streams.err);
    }
    if (options->headless) {
        if (!options->script_file) {
            std::fprintf(stderr, "zandrel: --headless needs --script FILE\n");
            return 2;
        }
        zandrel::HeadlessSettings settings;
        settings.script_file = *options->script_file;
        settings.no_vga = options->no_vga;
        settings.record_file = options->record_file.value_or("");
        settings.capture_4x3 = options->capture_4x3;
        settings.arguments = options->tail;
        TextStreams streams;
        return zandrel::run_headless(settings, streams.out, streams.err);
    }
    return run_window(*options);
}
