/*
 * Runs the program with only a terminal as its host: text goes to standard output, the time comes
 * from the system clock and graphics is refused. The callbacks ignore their first argument, so the
 * host carries a null there.
 */
#include "host/text_only.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "app/program.h"
#include "display/display_state.h"
#include "host/guarded_run.h"
#include "host/host.h"

namespace zandrel {

namespace {

bool open_graphics(void*) {
    return false;
}

void close_graphics(void*) {}

void write_text(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void attend(void*, DisplayState& ds) {
    ds.work_due_ns = UINT64_MAX;  // nothing to show, nothing to pace
}

// No key can arrive: do not spin meanwhile.
void wait(void*, DisplayState&) {
    // About 14.3 ms; a signal may cut it short.
    const timespec pause{0, 1'000'000'000 / 70};
    nanosleep(&pause, nullptr);
}

TimeOfDay time_of_day(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second, given as 60, becomes 59. Nanoseconds are cut to hundredths: 987,654,321 gives
    // 98.
    return TimeOfDay{local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace

int run_text_only(const Options& options) {
    // ds points to this local, which is declared first and so outlives it.
    Host host{nullptr, open_graphics, close_graphics, write_text, attend, wait, time_of_day};
    auto ds = std::make_unique<DisplayState>();
    ds->host = &host;
    ds->arguments = options.tail;
    const int status = run_program_reported(*ds);
    std::fflush(stdout);
    return status;
}

}  // namespace zandrel
