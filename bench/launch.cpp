// Starts a program and measures it from outside, as its user would see it:
//
//   zandrel_launch [OPTIONS] -- PROGRAM [ARGS...]
//     --cpu-from S --cpu-to S  its CPU time between these seconds after the start
//     --rss-at S,S,...         its resident memory at these seconds after the start
//     --limit S                stop it S seconds after the start if it still runs
//     --preload LIB            preload the present logger into it ...
//     --present-log FILE       ... writing there; then the first present and the frame
//                              intervals are reported (within the CPU window, if one is given)
//     --stop-at-first-present  stop it as soon as it has presented a frame
//     --first-picture Y        watch row Y of the X server's screen (read back from the
//                              server every millisecond) and stop the program as soon as a pixel
//                              of it is not black: the first picture that shows something
//     --pid-file FILE          write its process id there once it runs
//     --server-pid PID         also count this process's CPU time over the --cpu window (the
//                              X server the program draws on)
//
// Prints key=value lines on stdout. Times are from just before the exec.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Settings {
    double cpu_from = -1;
    double cpu_to = -1;
    std::vector<double> rss_at;
    double limit = 0;
    std::string preload;
    std::string present_log;
    bool stop_at_first_present = false;
    int first_picture_row = -1;
    std::string pid_file;
    long server_pid = 0;
    std::vector<char*> command;
};

// Status 2 marks a failure of the launcher itself. The launched program's own status is printed,
// not passed on.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zandrel_launch: %s\n", what.c_str());
    std::exit(2);
}

// The whole text has to be a number: "1.5" passes, while "1.5s", "" and "-1" end the launcher.
// Refusing negatives keeps -1 free to mean "not given".
double number(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value < 0) {
        fail(std::string(option) + " needs a number of seconds, not '" + text + "'");
    }
    return value;
}

Settings read_settings(int argc, char** argv) {
    Settings s;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--stop-at-first-present") {
            s.stop_at_first_present = true;
            continue;
        }
        if (i + 1 >= argc) fail(arg + " needs a value (or unknown option)");
        const char* value = argv[++i];
        if (arg == "--cpu-from") {
            s.cpu_from = number(value, "--cpu-from");
        } else if (arg == "--server-pid") {
            s.server_pid = std::atol(value);
            if (s.server_pid <= 0)
                fail(std::string("--server-pid needs a process id, not '") + value + "'");
        } else if (arg == "--cpu-to") {
            s.cpu_to = number(value, "--cpu-to");
        } else if (arg == "--rss-at") {
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                s.rss_at.push_back(number(item.c_str(), arg.c_str()));
        } else if (arg == "--limit") {
            s.limit = number(value, "--limit");
        } else if (arg == "--preload") {
            s.preload = value;
        } else if (arg == "--present-log") {
            s.present_log = value;
        } else if (arg == "--first-picture") {
            s.first_picture_row = static_cast<int>(number(value, "--first-picture"));
        } else if (arg == "--pid-file") {
            s.pid_file = value;
        } else {
            fail("unknown option '" + arg + "'");
        }
    }
    for (; i < argc; ++i)
        s.command.push_back(argv[i]);
    if (s.command.empty()) fail("no program given after --");
    if ((s.cpu_from < 0) != (s.cpu_to < 0) || s.cpu_to < s.cpu_from) {
        fail("--cpu-from and --cpu-to go together, the first not after the second");
    }
    if (s.stop_at_first_present && s.present_log.empty()) {
        fail("--stop-at-first-present needs --present-log");
    }
    s.command.push_back(nullptr);
    return s;
}

// The present times in the log are compared with this clock's values, so the logger has to write
// monotonic nanoseconds too.
int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The CPU time of every thread of the process, to the nanosecond; with others_only, of every
// thread but the first (a recording's coder, say).
int64_t process_cpu_ns(pid_t pid, bool others_only = false) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int64_t total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (others_only && std::atol(entry->d_name) == pid) continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        int64_t on_cpu = 0;
        if (stat >> on_cpu) total += on_cpu;
    }
    closedir(dir);
    return total;
}

// Reads the VmRSS line, which the kernel gives in kB; atol skips the blanks after the
// six-character label and stops at the unit. Without such a line, as for a process that has ended
// but is not yet reaped, the result is -1.
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::vector<int64_t> read_presents(const std::string& path) {
    std::vector<int64_t> times;
    std::ifstream log(path);
    int64_t t = 0;
    while (log >> t)
        times.push_back(t);
    return times;
}

// A descriptor that becomes readable when the process ends, so that the launcher sleeps until
// its next reading is due instead of looking every few milliseconds: 36 launchers side by side
// must not cost the machine what they measure. -1 where the kernel has no pidfd_open.
int process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Whether row y of the screen shows anything but black, read back from the server.
bool row_shows(Display* display, int y) {
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    XImage* row =
        XGetImage(display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (row == nullptr) return false;
    bool lit = false;
    for (int x = 0; x < width && !lit; ++x)
        lit = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(row);
    return lit;
}

// Looks for a first byte only, which is cheap enough for every polling round. A missing file and
// an empty one both count as nothing presented.
bool has_presented(const std::string& path) {
    std::ifstream log(path);
    return log.peek() != std::ifstream::traits_type::eof();
}

}  // namespace

int main(int argc, char** argv) {
    Settings s = read_settings(argc, argv);
    if (!s.present_log.empty()) std::ofstream(s.present_log, std::ios::trunc);

    // The server is reached before the start, so that connecting costs the program nothing.
    Display* display = nullptr;
    if (s.first_picture_row >= 0) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) fail("--first-picture needs an X server in DISPLAY");
        if (s.first_picture_row >= DisplayHeight(display, DefaultScreen(display)))
            fail("--first-picture: the screen has no such row");
    }
    int64_t first_picture = -1;

    const int64_t start = now_ns();
    const pid_t pid = fork();
    if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        if (display != nullptr) close(ConnectionNumber(display));
        if (!s.preload.empty()) setenv("LD_PRELOAD", s.preload.c_str(), 1);
        if (!s.present_log.empty()) setenv("ZANDREL_PRESENT_LOG", s.present_log.c_str(), 1);
        execvp(s.command[0], s.command.data());
        std::fprintf(stderr, "zandrel_launch: cannot run %s: %s\n", s.command[0],
                     std::strerror(errno));
        _exit(127);
    }
    if (!s.pid_file.empty()) std::ofstream(s.pid_file) << pid << '\n';

    auto since_start = [&] { return static_cast<double>(now_ns() - start) * 1e-9; };
    int64_t cpu_at_from = -1;
    int64_t cpu_at_to = -1;
    int64_t others_at_from = -1;
    int64_t others_at_to = -1;
    int64_t server_at_from = -1;
    int64_t server_at_to = -1;
    const auto server = static_cast<pid_t>(s.server_pid);
    double wall_from = 0;
    double wall_to = 0;
    std::vector<long> rss(s.rss_at.size(), -1);
    double stopped_at = -1;
    int status = 0;
    rusage usage{};
    int64_t ended = 0;
    const int ends = process_fd(pid);
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            ended = now_ns();
            break;
        }
        const double t = since_start();
        if (s.cpu_from >= 0 && cpu_at_from < 0 && t >= s.cpu_from) {
            cpu_at_from = process_cpu_ns(pid);
            others_at_from = process_cpu_ns(pid, true);
            if (server > 0) server_at_from = process_cpu_ns(server);
            wall_from = since_start();
        }
        if (s.cpu_to >= 0 && cpu_at_to < 0 && t >= s.cpu_to) {
            cpu_at_to = process_cpu_ns(pid);
            others_at_to = process_cpu_ns(pid, true);
            if (server > 0) server_at_to = process_cpu_ns(server);
            wall_to = since_start();
        }
        for (size_t k = 0; k < s.rss_at.size(); ++k) {
            if (rss[k] < 0 && t >= s.rss_at[k]) rss[k] = resident_kb(pid);
        }
        const bool over_limit = s.limit > 0 && t >= s.limit;
        bool presented = s.stop_at_first_present && has_presented(s.present_log);
        if (display != nullptr && first_picture < 0 && row_shows(display, s.first_picture_row)) {
            first_picture = now_ns();
            presented = true;
        }
        if ((over_limit || presented) && stopped_at < 0) {
            stopped_at = t;
            kill(pid, SIGTERM);
        }
        if (stopped_at >= 0 && t >= stopped_at + 2.0) kill(pid, SIGKILL);
        // The next reading due: the start-up figure watches the log closely, everything else
        // sleeps until its time or the end of the process.
        double next = 1e18;
        if (s.cpu_from >= 0 && cpu_at_from < 0) next = std::min(next, s.cpu_from);
        if (s.cpu_to >= 0 && cpu_at_to < 0) next = std::min(next, s.cpu_to);
        for (size_t k = 0; k < s.rss_at.size(); ++k) {
            if (rss[k] < 0) next = std::min(next, s.rss_at[k]);
        }
        if (s.limit > 0 && stopped_at < 0) next = std::min(next, s.limit);
        if (stopped_at >= 0) next = std::min(next, stopped_at + 2.0);
        double wait_s = std::max(0.0, next - since_start());
        if (ends < 0 || (s.stop_at_first_present && stopped_at < 0))
            wait_s = std::min(wait_s, 0.002);
        if (display != nullptr && stopped_at < 0) wait_s = std::min(wait_s, 0.001);
        wait_s = std::min(wait_s, 3600.0);
        if (ends >= 0) {
            pollfd fd{ends, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(wait_s * 1000) + (wait_s > 0.002 ? 1 : 0));
        } else {
            usleep(static_cast<useconds_t>(wait_s * 1e6));
        }
    }
    if (ends >= 0) close(ends);

    std::printf("pid=%d\n", static_cast<int>(pid));
    std::printf("wall_s=%.3f\n", static_cast<double>(ended - start) * 1e-9);
    if (WIFEXITED(status)) std::printf("exit=%d\n", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) std::printf("signal=%d\n", WTERMSIG(status));
    std::printf("stopped=%s\n", stopped_at >= 0 ? "yes" : "no");
    std::printf("cpu_s=%.4f\n",
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
    std::printf("maxrss_kb=%ld\n", usage.ru_maxrss);
    if (first_picture >= 0)
        std::printf("first_picture_ms=%.2f\n", static_cast<double>(first_picture - start) * 1e-6);
    if (display != nullptr) XCloseDisplay(display);
    if (cpu_at_from >= 0 && cpu_at_to >= 0) {
        const double cpu = static_cast<double>(cpu_at_to - cpu_at_from) * 1e-9;
        std::printf("window_cpu_s=%.4f\nwindow_wall_s=%.3f\ncpu_per_wall=%.5f\n", cpu,
                    wall_to - wall_from, cpu / (wall_to - wall_from));
        if (others_at_from >= 0 && others_at_to >= 0) {
            std::printf(
                "other_threads_cpu_per_wall=%.5f\n",
                static_cast<double>(others_at_to - others_at_from) * 1e-9 / (wall_to - wall_from));
        }
        if (server_at_from >= 0 && server_at_to >= 0) {
            const double server_cpu = static_cast<double>(server_at_to - server_at_from) * 1e-9;
            std::printf("server_cpu_per_wall=%.5f\ncombined_cpu_per_wall=%.5f\n",
                        server_cpu / (wall_to - wall_from),
                        (cpu + server_cpu) / (wall_to - wall_from));
        }
    }
    for (size_t k = 0; k < s.rss_at.size(); ++k) {
        std::printf("rss_kb_at_%g=%ld\n", s.rss_at[k], rss[k]);
    }
    if (!s.present_log.empty()) {
        const std::vector<int64_t> presents = read_presents(s.present_log);
        if (!presents.empty()) {
            std::printf("first_present_ms=%.2f\n", static_cast<double>(presents[0] - start) * 1e-6);
        }
        const int64_t from = s.cpu_from >= 0 ? start + static_cast<int64_t>(s.cpu_from * 1e9) : 0;
        const int64_t to = s.cpu_to >= 0 ? start + static_cast<int64_t>(s.cpu_to * 1e9) : INT64_MAX;
        std::vector<int64_t> intervals;
        for (size_t k = 1; k < presents.size(); ++k) {
            if (presents[k - 1] >= from && presents[k] <= to) {
                intervals.push_back(presents[k] - presents[k - 1]);
            }
        }
        std::printf("frames=%zu\n", intervals.empty() ? 0 : intervals.size() + 1);
        if (!intervals.empty()) {
            int64_t sum = 0;
            for (int64_t i : intervals)
                sum += i;
            std::sort(intervals.begin(), intervals.end());
            std::printf("mean_interval_ms=%.3f\np99_interval_ms=%.3f\nmax_interval_ms=%.3f\n",
                        static_cast<double>(sum) / static_cast<double>(intervals.size()) * 1e-6,
                        static_cast<double>(intervals[(intervals.size() - 1) * 99 / 100]) * 1e-6,
                        static_cast<double>(intervals.back()) * 1e-6);
        }
    }
    return 0;
}
