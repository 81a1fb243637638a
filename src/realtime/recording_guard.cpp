#include "realtime/recording_guard.h"

#include "capture/gif_record.h"

#ifndef __EMSCRIPTEN__
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#endif

namespace zandrel {

#ifndef __EMSCRIPTEN__
namespace {

// Process-wide, as the endings that use it are: a signal and the display's last call.
std::atomic<GifRecording*> guarded{nullptr};
std::atomic<bool> claimed{false};   // the one finishing has begun
std::atomic<bool> finished{false};  // and is done
char temp_path[4096];               // the temporary to remove when time runs out
sem_t go;
bool finisher_started = false;

constexpr int64_t finish_budget_ns = 600'000'000;

int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void* finisher(void*) {
    while (sem_wait(&go) != 0) {
    }
    if (GifRecording* recording = guarded.load(); recording != nullptr) {
        std::string error;
        // The recording's clock is the monotonic one (the real-time host's).
        if (!gif_finish(*recording, static_cast<uint64_t>(monotonic_ns()), error)) {
            const std::string line = "zandrel: " + error + "\n";
            ssize_t written = write(STDERR_FILENO, line.data(), line.size());
            (void)written;
        }
    }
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

void guard_recording(GifRecording* recording) {
    if (recording != nullptr) {
        start_finisher();
        std::strncpy(temp_path, recording->file.temp_path.c_str(), sizeof temp_path - 1);
    }
    guarded.store(finisher_started ? recording : nullptr);
}

void finish_guarded_recording() {
    if (guarded.load() == nullptr || claimed.exchange(true)) return;
    sem_post(&go);
    const int64_t deadline = monotonic_ns() + finish_budget_ns;
    while (!finished.load() && monotonic_ns() < deadline) {
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    if (!finished.load()) unlink(temp_path);
}

#else
// The page has neither threads nor files to finish.
void guard_recording(GifRecording*) {}
void finish_guarded_recording() {}
#endif

}  // namespace zandrel
