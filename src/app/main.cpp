// The entry: picks the console, the scripted run or the window from the command line.
//
// The window host is a module loaded only here, when a window is asked for (see
// host/window.h for where it is looked for). A module that is missing or cannot be loaded is
// one line on standard error naming the path and the loader's reason; the program then runs
// as it does where no display can show a picture (its two lines of text), and the status is
// 1, because unlike a missing display this is a broken installation.
#include <dlfcn.h>
#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "host/headless.h"
#include "host/text_only.h"
#include "host/window.h"

namespace {

// The folder of the running binary, empty when it cannot be told.
std::string binary_dir() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    std::string text(path.data(), static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash);
}

std::string window_module_path() {
    using zandrel::window_module_file;
    const std::string dir = binary_dir();
    if (dir.empty()) return window_module_file;  // left to the loader's search
    const std::string beside = dir + "/" + window_module_file;
    const std::string installed =
        dir + "/" + zandrel::window_module_installed_dir + "/" + window_module_file;
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
    return beside;
}

int without_window(const zandrel::Options& options) {
    const int status = zandrel::run_text_only(options);
    return status != 0 ? status : 1;
}

int open_window_module(const zandrel::Options& options) {
    const std::string path = window_module_path();
    // Global, as if linked: a preloaded tool that wraps SDL calls (a present logger, a
    // tracer) then finds SDL's own definitions behind its own.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr) {
        std::fprintf(stderr, "zandrel: cannot load the window module %s: %s\n", path.c_str(),
                     dlerror());
        return without_window(options);
    }
    auto entry = reinterpret_cast<zandrel::WindowEntry>(dlsym(module, zandrel::window_entry_name));
    if (entry == nullptr) {
        std::fprintf(stderr, "zandrel: cannot load the window module %s: %s\n", path.c_str(),
                     dlerror());
        return without_window(options);
    }
    int status = 0;
    if (!entry(&options, sizeof(zandrel::Options), ZANDREL_VERSION, &status)) {
        std::fprintf(stderr, "zandrel: the window module %s is not from zandrel %s\n", path.c_str(),
                     ZANDREL_VERSION);
        return without_window(options);
    }
    // The module stays loaded: what SDL registered to run at exit lives in it.
    return status;
}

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
        TextStreams streams;
        return zandrel::run_headless(*options, streams.out, streams.err);
    }
    return open_window_module(*options);
}
