// The process's own world on POSIX: the monotonic clock and absolute sleeps, the local time,
// standard output checked to the first failure, the process's CPU time, bits for a random
// start, and the stop signals.
#include "base/system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "base/output.h"
#include "base/timing.h"
#include "os/posix/flavour.h"
#include "os/posix/stop_signals.h"

namespace zandrel {

namespace {

uint64_t process_now_ns(void*) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * ns_per_second + static_cast<uint64_t>(ts.tv_nsec);
}

// A signal cuts the sleep short; the caller looks at the events next, so that is fine.
void process_sleep_until_ns(void*, uint64_t wake_ns) {
    sleep_until_monotonic_ns(wake_ns);
}

TimeOfDay process_time_of_day(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

void process_write_text(void*, std::string_view text) {
    standard_output().write_through(text);
}

int process_text_failure(void*) {
    return standard_output().failure();
}

void process_write_error(void*, std::string_view line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::tm process_local_time(void*) {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

double process_cpu_seconds(void*) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

uint64_t process_entropy(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(getpid()) << 32) ^
           static_cast<uint64_t>(now.tv_sec) * 1'000'000'007u ^ static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

System process_system() {
    return System{
        .context = nullptr,
        .now_ns = process_now_ns,
        .sleep_until_ns = process_sleep_until_ns,
        .time_of_day = process_time_of_day,
        .write_text = process_write_text,
        .write_error = process_write_error,
        .cpu_seconds = process_cpu_seconds,
        .text_failure = process_text_failure,
        .local_time = process_local_time,
        .stop_requested = [](void*) { return zandrel::stop_requested(); },
        .take_restart = [](void*) { return take_restart_request(); },
        .window_call =
            [](void*, bool begins) {
                if (begins) {
                    window_call_begins();
                } else {
                    window_call_ends();
                }
            },
        .entropy = process_entropy,
    };
}

// Descriptors 0, 1 and 2 closed at start would be taken by the next file or connection opened
// (the X connection, a snapshot), which would then receive what is meant for the terminal.
// Standard output is opened read-only, so that text for a closed output still fails and is
// reported rather than vanishing into /dev/null.
Platform this_platform() {
    return Platform::posix;
}

std::vector<std::string> command_line_words(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    // A reader that went away is a write error (EPIPE), reported like any other, and so is a
    // write past the file size limit (ulimit -f: EFBIG).
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace zandrel
