// What presenting a recorded run costs the window module and its X server, without the rest of
// the program: every frame of a recording (as the headless run makes it) against the one
// before through the change finder, then into the window module's present, over and over.
// The CPU of this process and of the X server (its process id given) is counted over the
// replay, so two builds of the module, or two ways of finding the changes, compare frame for
// frame on the same pictures.
//
//   zandrel_present_replay MODULE.so RECORDING.gif [--loops N] [--hz N] [--nearest] [--root]
//                          [--server-pid PID]
//
// --hz paces the frames (0, the default: as fast as they go). Prints frames, rectangles a
// frame, and microseconds of CPU a frame for the program and for the server.
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "port/window_table.h"
#include "realtime/changes.h"
#include "recorded_frames.h"

namespace {

using Frame = zandrel::bench::RecordedFrame;

double own_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of another process so far, from /proc (0 when it cannot be read).
double process_cpu_s(long pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double utime = 0;
    double stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double now_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleep_until(double t) {
    const auto whole = static_cast<time_t>(t);
    const timespec at{whole, static_cast<long>((t - static_cast<double>(whole)) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: zandrel_present_replay MODULE.so RECORDING.gif [--loops N] [--hz N] "
                     "[--nearest] [--root] [--server-pid PID]\n");
        return 2;
    }
    int loops = 1;
    int hz = 0;
    long server_pid = 0;
    zw_open_settings open_settings{};
    open_settings.size = sizeof open_settings;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--loops" && value != nullptr) {
            loops = std::atoi(value);
            ++i;
        } else if (arg == "--hz" && value != nullptr) {
            hz = std::atoi(value);
            ++i;
        } else if (arg == "--server-pid" && value != nullptr) {
            server_pid = std::atol(value);
            ++i;
        } else if (arg == "--nearest") {
            open_settings.scaling = ZW_SCALING_NEAREST;
        } else if (arg == "--root") {
            open_settings.saver = 1;
        } else {
            std::fprintf(stderr, "zandrel_present_replay: unknown or incomplete argument '%s'\n",
                         arg.c_str());
            return 2;
        }
    }
    std::vector<Frame> frames;
    if (!zandrel::bench::read_recorded_frames("zandrel_present_replay", argv[2], frames) ||
        frames.empty())
        return 1;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry = module != nullptr
                           ? reinterpret_cast<zw_table_entry>(dlsym(module, ZW_TABLE_ENTRY))
                           : nullptr;
    const zw_table* table = entry != nullptr ? entry(ZW_TABLE_VERSION) : nullptr;
    if (table == nullptr) {
        std::fprintf(stderr, "zandrel_present_replay: %s is no window module of this version\n",
                     argv[1]);
        return 1;
    }
    int failure = 0;
    char error[256] = "";
    zw_window* window = table->open(&open_settings, &failure, error, sizeof error);
    if (window == nullptr) {
        std::fprintf(stderr, "zandrel_present_replay: no window: %s\n", error);
        return 1;
    }
    zw_event event{};
    auto drain = [&] {
        while (table->poll_event(window, &event) != 0) {
        }
    };
    // Let the window be mapped and drawn once before counting.
    for (int i = 0; i < 20; ++i) {
        table->present(window, frames[0].pixels.data(), frames[0].colours.data(), nullptr, 0);
        drain();
        usleep(20000);
    }
    zandrel::ChangedRects rects{};
    uint64_t presented = 0;
    uint64_t rect_count = 0;
    const double cpu0 = own_cpu_s();
    const double server0 = process_cpu_s(server_pid);
    const double start = now_s();
    double due = start;
    const Frame* shown = &frames[0];
    for (int loop = 0; loop < loops; ++loop) {
        for (const Frame& f : frames) {
            const bool same_colours = f.colours == shown->colours;
            // The window's own cost of a rectangle, as the real-time host asks it.
            const int64_t rect_cost = zandrel::rect_cost_of(*table, window);
            const size_t n = same_colours ? zandrel::find_changes(shown->pixels.data(),
                                                                  f.pixels.data(), rects, rect_cost)
                                          : 0;
            if (same_colours && n == 0) {
                shown = &f;
                continue;
            }
            if (hz > 0) {
                due += 1.0 / hz;
                sleep_until(due);
            }
            table->present(window, f.pixels.data(), f.colours.data(),
                           same_colours ? rects.data() : nullptr, n);
            drain();
            rect_count += n;
            ++presented;
            shown = &f;
        }
    }
    const double wall = now_s() - start;
    const double cpu = own_cpu_s() - cpu0;
    const double server = process_cpu_s(server_pid) - server0;
    const double f = presented > 0 ? static_cast<double>(presented) : 1.0;
    std::printf("frames=%llu rects=%.2f program_us=%.2f server_us=%.2f total_us=%.2f wall_s=%.2f\n",
                static_cast<unsigned long long>(presented), static_cast<double>(rect_count) / f,
                cpu / f * 1e6, server / f * 1e6, (cpu + server) / f * 1e6, wall);
    table->close(window);
    return 0;
}
