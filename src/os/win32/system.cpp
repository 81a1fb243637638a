// The real-time run's outside world on Windows: the performance counter for the clock, a
// high-resolution waitable timer for the sleep (an alertable wait, so that Ctrl+C ends it at
// once), the local time, the process's CPU time, the system's random source, and standard
// output and error as the C library has them (binary: main sets that), and the command line
// as Windows keeps it, in UTF-16.
#include "base/system.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/output.h"
#include "base/timing.h"
#include "base/wide_text.h"
#include "os/win32/stop_signals.h"

namespace zandrel {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

uint64_t counter_frequency() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    return frequency;
}

uint64_t process_now_ns(void*) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t f = counter_frequency();
    return ticks / f * ns_per_second + ticks % f * ns_per_second / f;
}

// One timer for the process's sleeps: high resolution where the system has it.
HANDLE sleep_timer() {
    static const HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
        if (t == nullptr) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        return t;
    }();
    return timer;
}

void process_sleep_until_ns(void* context, uint64_t wake_ns) {
    const uint64_t now = process_now_ns(context);
    if (wake_ns <= now) return;
    // Relative, in 100 ns units; a stop asked for (an APC) ends the wait early.
    const uint64_t wait_100ns = (wake_ns - now + 99) / 100;
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(std::min<uint64_t>(wait_100ns, INT64_MAX));
    const HANDLE timer = sleep_timer();
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObjectEx(timer, INFINITE, TRUE);
    } else {
        SleepEx(static_cast<DWORD>(std::min<uint64_t>((wake_ns - now) / 1'000'000 + 1, 60'000)),
                TRUE);
    }
}

TimeOfDay process_time_of_day(void*) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return TimeOfDay{local.wHour, local.wMinute, std::min<int>(local.wSecond, 59),
                     local.wMilliseconds / 10};
}

std::tm process_local_time(void*) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    std::tm t{};
    t.tm_year = local.wYear - 1900;
    t.tm_mon = local.wMonth - 1;
    t.tm_mday = local.wDay;
    t.tm_hour = local.wHour;
    t.tm_min = local.wMinute;
    t.tm_sec = local.wSecond;
    t.tm_wday = local.wDayOfWeek;
    t.tm_isdst = -1;
    return t;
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

double process_cpu_seconds(void*) {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0.0;
    auto seconds = [](const FILETIME& t) {
        const uint64_t units = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<double>(units) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

uint64_t process_entropy(void* context) {
    uint64_t bits = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
        return bits;
    return (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ process_now_ns(context);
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

Platform this_platform() {
    return Platform::windows;
}

// The system's own reading of its command line, by the rules main's argv follows.
std::vector<std::string> command_line_words(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i)
        utf8.push_back(utf8_text(words[i]));
    LocalFree(words);
    return utf8;
}

// The same bytes on standard output and error as everywhere: no carriage return before each
// line end. (Windows gives every process its three standard handles, open or not.)
void prepare_process() {
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

}  // namespace zandrel
