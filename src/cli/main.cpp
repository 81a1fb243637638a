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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/system.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/window_module.h"
#include "realtime/realtime.h"
#include "realtime/saver.h"
#include "scripted/headless.h"

namespace {

// Standard output and error as streams, made only on the paths that print through streams.
// <iostream> would set up all the standard streams and their locale at every start, and keep
// half a megabyte more of the C++ library resident in a window run. The same unbuffered stdio
// buffers as those of std::cout and std::cerr, and like them the error stream flushes the
// output first.
// The stdio buffer, keeping the reason of the first write that failed for the final report.
// An unbuffered pass-through to a stdio stream, as std::cout's own buffer is, written with
// nothing but the standard library so that every C++ library we build with has it.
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

struct CheckedBuffer : StdioBuffer {
    using StdioBuffer::StdioBuffer;
    int failure = 0;

    // errno around one write: cleared for it, then the caller's again unless the write failed,
    // so that a message whose stream flushes this one first still tells its own reason.
    int begin() {
        const int caller_errno = errno;
        errno = 0;
        return caller_errno;
    }
    void end(bool failed, int caller_errno) {
        if (!failed) {
            errno = caller_errno;
        } else if (failure == 0) {
            failure = errno != 0 ? errno : EIO;
        }
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        const int caller_errno = begin();
        const std::streamsize done = StdioBuffer::xsputn(text, size);
        end(done != size, caller_errno);
        return done;
    }
    int sync() override {
        const int caller_errno = begin();
        const int result = StdioBuffer::sync();
        end(result != 0, caller_errno);
        return result;
    }
    int_type overflow(int_type c) override {
        const int caller_errno = begin();
        const int_type result = StdioBuffer::overflow(c);
        end(traits_type::eq_int_type(result, traits_type::eof()), caller_errno);
        return result;
    }
};

struct TextStreams {
    CheckedBuffer out_buffer{stdout};
    StdioBuffer err_buffer{stderr};
    std::ostream out{&out_buffer};
    std::ostream err{&err_buffer};
    TextStreams() { err.tie(&out); }
};

// The final flush of standard output and its error flag: the status, or 1 with the reason
// (that of an earlier failed write when the streams saw one).
int checked_output(int status, int earlier_failure = 0) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = earlier_failure != 0 ? earlier_failure : errno;
    if (flushed && std::ferror(stdout) == 0 && earlier_failure == 0) return status;
    std::fprintf(stderr, "zandrel: cannot write standard output: %s\n",
                 std::strerror(reason != 0 ? reason : EIO));
    return status != 0 ? status : 1;
}

// Wayland where a compositor is named, unless the window is an X one (a daemon's) or X11 is
// asked for; X11 asked for on a Wayland desktop runs through Xwayland.
bool wayland_chosen(const zandrel::Options& options) {
    if (options.backend == zandrel::Backend::x11 || options.saver()) {
        // SDL would take Wayland itself where both are there.
        if (options.backend == zandrel::Backend::x11) setenv("SDL_VIDEODRIVER", "x11", 0);
        return false;
    }
    if (options.backend == zandrel::Backend::wayland) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != 0;
}

int run_window(const zandrel::Options& options) {
    std::string error;
    std::optional<uint64_t> foreign_window = 0;
    if (options.saver()) {
        foreign_window = zandrel::saver_window(options, std::getenv("XSCREENSAVER_WINDOW"), error);
        if (!foreign_window) {
            std::fprintf(stderr, "zandrel: %s\n", error.c_str());
            return 2;
        }
    }
    zandrel::RealtimeSettings settings;
    settings.speed = options.speed;
    settings.unpaced = options.unpaced;
    settings.stats = options.stats;
    settings.no_vga = options.no_vga;
    settings.fullscreen = options.fullscreen;
    settings.square_pixels = options.square_pixels;
    settings.sharp_scaling = options.scaling == zandrel::Scaling::sharp;
    settings.whole_presents = options.whole_presents;
    settings.saver = options.saver() || options.idle_saver;
    settings.idle_saver = options.idle_saver;
    settings.foreign_window = *foreign_window;
    settings.cycle_seconds = options.cycle_seconds;
    settings.first_pattern = options.pattern;
    settings.record_file = options.record_file.value_or("");
    settings.capture_dir = options.capture_dir.value_or("");
    settings.capture_4x3 = options.capture_4x3;
    settings.arguments = options.tail;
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
    std::optional<zandrel::Options> options = zandrel::parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "zandrel: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(zandrel::usage_text().c_str(), stdout);
        return checked_output(0);
    }
    if (options->version) {
        std::fputs(zandrel::version_text().c_str(), stdout);
        return checked_output(0);
    }
    if (options->draw_file) {
        zandrel::default_stop_signals();
        TextStreams streams;
        const int status = zandrel::run_console(*options->draw_file, streams.out, streams.err);
        return checked_output(status, streams.out_buffer.failure);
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
        // --cycle as the command tail's SECONDS, --pattern after the first key, as in the window.
        settings.arguments = zandrel::cycle_tail(options->cycle_seconds, options->tail, false);
        settings.first_pattern = options->pattern.value_or(0);
        const zandrel::System system = zandrel::process_system();
        settings.system = &system;
        TextStreams streams;
        const int status = zandrel::run_headless(settings, streams.out, streams.err);
        return checked_output(status, streams.out_buffer.failure);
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
