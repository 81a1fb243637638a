#include "base/last_work.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace zandrel {

namespace {

// Process-wide, as the endings that use it are: a signal and the display's last call.
struct Guarded {
    void (*work)(void*, int64_t) = nullptr;
    void* context = nullptr;
};
std::atomic<Guarded*> guarded{nullptr};
Guarded slots[2];  // the one being set up is never the one a finisher may read
int next_slot = 0;
std::atomic<bool> claimed{false};   // the one finishing has begun
std::atomic<bool> finished{false};  // and is done
std::atomic<int64_t> given_ns{0};   // the time the one finishing gave the work
// Removed when time runs out: a name in a folder held open.
int fallback_folder = -1;
char fallback_name[256];
sem_t go;
bool finisher_started = false;

int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void* finisher(void*) {
    while (sem_wait(&go) != 0) {
    }
    if (const Guarded* g = guarded.load(); g != nullptr && g->work != nullptr)
        g->work(g->context, given_ns.load());
    finished.store(true);
    return nullptr;
}

// The thread waits from the start, so that nothing needs to be made when time is short.
void start_finisher() {
    if (finisher_started || sem_init(&go, 0, 0) != 0) return;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    finisher_started = pthread_create(&thread, nullptr, finisher, nullptr) == 0;
    if (finisher_started) pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void guard_work(void (*work)(void*, int64_t), void* context, const SafeFile& fallback) {
    if (work == nullptr) {
        guarded.store(nullptr);
        return;
    }
    start_finisher();
    if (!finisher_started) return;
    Guarded& slot = slots[next_slot];
    next_slot ^= 1;
    slot.work = work;
    slot.context = context;
    guarded.store(nullptr);
    if (fallback_folder >= 0) close(fallback_folder);
    fallback_folder = fcntl(static_cast<int>(fallback.folder), F_DUPFD_CLOEXEC, 0);
    std::strncpy(fallback_name, fallback.temp_name.c_str(), sizeof fallback_name - 1);
    guarded.store(&slot);
}

LastWork finish_guarded_work(int64_t within_ns) {
    if (guarded.load() == nullptr) return LastWork::done;
    if (claimed.exchange(true)) return finished.load() ? LastWork::done : LastWork::running;
    given_ns.store(within_ns);
    sem_post(&go);
    const int64_t deadline = monotonic_ns() + within_ns;
    while (!finished.load() && monotonic_ns() < deadline) {
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    if (finished.load()) return LastWork::done;
    // A temporary already gone was put in place, or removed, by the work itself.
    if (fallback_folder >= 0 && fallback_name[0] != 0 &&
        unlinkat(fallback_folder, fallback_name, 0) == 0) {
        return LastWork::removed;
    }
    return LastWork::running;
}

}  // namespace zandrel
