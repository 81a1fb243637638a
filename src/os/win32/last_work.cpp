#include "base/last_work.h"

namespace zandrel {

namespace {

void (*guarded_work)(void*, int64_t) = nullptr;
void* guarded_context = nullptr;

}  // namespace

// Windows ends no run from a signal handler or a lost X display, the endings this guards
// against: the work runs on the caller's thread, as the run's own cleanup.
void guard_work(void (*work)(void*, int64_t), void* context, const SafeFile&) {
    guarded_work = work;
    guarded_context = context;
}

LastWork finish_guarded_work(int64_t within_ns) {
    void (*work)(void*, int64_t) = guarded_work;
    guarded_work = nullptr;
    if (work != nullptr) work(guarded_context, within_ns);
    return LastWork::done;
}

}  // namespace zandrel
