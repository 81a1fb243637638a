// The calls of os/posix/flavour.h with plain POSIX, for the systems other than Linux (the
// WebAssembly build's today), and the last work without threads.
#include "os/posix/flavour.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "base/home_file.h"
#include "base/last_work.h"
#include "base/timing.h"

namespace zandrel {

// A hard link never replaces; the temporary's own name goes after it.
int rename_without_replacing(int folder, const char* from, const char* to) {
    if (linkat(folder, from, folder, to, 0) != 0) return errno;
    unlinkat(folder, from, 0);
    return 0;
}

// The system writes back on its own.
void start_writeback_of(int, off_t, off_t) {}

// Only the permission bits are kept there.
int copy_attributes(int, const std::string&, int, std::string&) {
    return 0;
}

void sleep_until_monotonic_ns(uint64_t wake_ns) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_ns =
        static_cast<uint64_t>(now.tv_sec) * ns_per_second + static_cast<uint64_t>(now.tv_nsec);
    if (wake_ns <= now_ns) return;
    const uint64_t left = wake_ns - now_ns;
    const timespec pause{static_cast<time_t>(left / ns_per_second),
                         static_cast<long>(left % ns_per_second)};
    nanosleep(&pause, nullptr);
}

// Neither threads nor files to finish there.
void guard_work(void (*)(void*, int64_t), void*, const SafeFile&) {}
LastWork finish_guarded_work(int64_t) {
    return LastWork::done;
}

// No portable way to list another program's processes: none known.
std::vector<long> processes_running(const std::vector<std::string>&, uint32_t) {
    return {};
}

}  // namespace zandrel
