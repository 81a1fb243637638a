// The operating system as the hosts see it: one record of plain calls, so that a host runs as
// well against a fake clock and fake streams in a test, and each platform gives its own
// implementation in a folder of src/os/ without touching the hosts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "display/host.h"

namespace zandrel {

struct System {
    void* context = nullptr;
    uint64_t (*now_ns)(void* context) = nullptr;  // a monotonic clock
    void (*sleep_until_ns)(void* context, uint64_t wake_ns) = nullptr;
    TimeOfDay (*time_of_day)(void* context) = nullptr;
    void (*write_text)(void* context, std::string_view text) = nullptr;   // standard output
    void (*write_error)(void* context, std::string_view line) = nullptr;  // standard error
    double (*cpu_seconds)(void* context) = nullptr;  // the process's CPU time, for --stats
    // 0, or the errno of the first write to standard output that failed (nullptr: none fails).
    int (*text_failure)(void* context) = nullptr;
    std::tm (*local_time)(void* context) = nullptr;  // the local date and time, for captures
    // A signal asked the run to end (status 0); none: never.
    bool (*stop_requested)(void* context) = nullptr;
    // A signal asked saver mode to start its cycle over, once each; none: never.
    bool (*take_restart)(void* context) = nullptr;
    // Around every call into the window system, which may block; none: nothing to do.
    void (*window_call)(void* context, bool begins) = nullptr;
    // Bits that differ from run to run, for saver mode's random first pattern.
    uint64_t (*entropy)(void* context) = nullptr;
};

// The process's own clock, sleep, time of day, standard streams and signals.
System process_system();

// Before anything else runs: the standard descriptors held, a reader that went away a write
// error rather than death by signal.
void prepare_process();

// SIGTERM, SIGINT and SIGHUP end a real-time run with status 0, SIGUSR1 restarts saver mode's
// cycle (see process_system's stop_requested and take_restart).
void install_stop_signals();

}  // namespace zandrel
