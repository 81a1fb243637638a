// The entry: picks the console, the scripted run or the window from the command line.
//
// The window is a module loaded only here, when a window is asked for (see
// cli/window_module.h for where it is looked for). A module that is missing or cannot be
// loaded is one line on standard error naming the path and the loader's reason; the program
// then runs as it does where no display can show a picture (its two lines of text), and the
// status is 1, because unlike a missing display this is a broken installation.
#if __has_include(<ext/stdio_sync_filebuf.h>)
#include <ext/stdio_sync_filebuf.h>
#endif

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/window_module.h"
#include "host/headless.h"
#include "host/realtime.h"

namespace {

#if __has_include(<ext/stdio_sync_filebuf.h>)
using StdioBuffer = __gnu_cxx::stdio_sync_filebuf<char>;
#else
// The same unbuffered pass-through to a stdio stream, for C++ libraries without that one.
class StdioBuffer : public std::streambuf {
  public:
    explicit StdioBuffer(std::FILE* file) : file_(file) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

  private:
    std::FILE* file_;
};
#endif

// Standard output and error as streams, made only on the paths that print through streams.
// <iostream> would set up all the standard streams and their locale at every start, and keep
// half a megabyte more of the C++ library resident in a window run. The same unbuffered stdio
// buffers as those of std::cout and std::cerr, and like them the error stream flushes the
// output first.
struct TextStreams {
    StdioBuffer out_buffer{stdout};
    StdioBuffer err_buffer{stderr};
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
