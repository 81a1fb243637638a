#include "os/posix/stop_signals.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "base/system.h"

namespace zandrel {

namespace {

static_assert(std::atomic<unsigned>::is_always_lock_free, "the handlers read it");

volatile sig_atomic_t stop = 0;  // the signal that asked to stop, 0 before one did
volatile sig_atomic_t restart = 0;
volatile sig_atomic_t in_window_call = 0;
std::atomic<unsigned> window_calls{0};  // calls begun so far
unsigned calls_at_last_look = 0;        // the watchdog's, at its last tick
pthread_t main_thread;
void (*volatile watchdog_cleanup)() = nullptr;

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
// Of those and SIGUSR1, the ones the parent had set to be ignored (nohup's SIGHUP, a shell's
// SIGINT for a job in the background): they stay ignored, as they do for any program.
sigset_t ignored_at_entry;

constexpr suseconds_t watchdog_us = 200'000;

void on_stop(int signal) {
    if (stop == 0) {
        stop = signal;
        calls_at_last_look = window_calls.load();
        itimerval every{{0, watchdog_us}, {0, watchdog_us}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
#ifndef __EMSCRIPTEN__
    // A thread of a library took it: pass it on, so that the main thread's sleep or wait
    // ends now and it sees the flag. (A browser's page has neither threads nor signals.)
    if (!pthread_equal(pthread_self(), main_thread)) pthread_kill(main_thread, signal);
#else
    (void)signal;
#endif
}

void on_watchdog(int) {
    const unsigned calls = window_calls.load();
    // The same call into the window system as a tick ago: it waits on a server that does
    // not answer, and nothing of ours is at risk.
    if (in_window_call != 0 && calls == calls_at_last_look) {
        if (void (*cleanup)() = watchdog_cleanup; cleanup != nullptr) cleanup();
        die_by_signal(stop);
    }
    calls_at_last_look = calls;
}

void on_restart(int) {
    restart = 1;
}

bool ignored(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void handle(int signal, void (*handler)(int)) {
    if (sigismember(&ignored_at_entry, signal) == 1) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Writes go on through a signal; sleeps and polls end early, whatever the flag says.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void install_stop_signals() {
    main_thread = pthread_self();
    sigemptyset(&ignored_at_entry);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        if (ignored(signal)) sigaddset(&ignored_at_entry, signal);
    }
    handle(SIGALRM, on_watchdog);
    handle(SIGUSR1, on_restart);
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGALRM);
    sigaddset(&handled, SIGUSR1);
    for (int signal : stop_signals) {
        handle(signal, on_stop);
        sigaddset(&handled, signal);
    }
    // Only now: one that waits while blocked is taken by its handler.
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

void default_stop_signals() {
    for (int signal : stop_signals) {
        if (sigismember(&ignored_at_entry, signal) != 1) std::signal(signal, SIG_DFL);
    }
}

bool stop_requested() {
    return stop != 0;
}

int stop_signal() {
    return stop;
}

void die_by_signal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached for the signals handled here
}

void set_watchdog_cleanup(void (*cleanup)()) {
    watchdog_cleanup = cleanup;
}

int end_process(int status) {
    if (stop != 0) die_by_signal(stop);
    return status;
}

bool take_restart_request() {
    if (restart == 0) return false;
    restart = 0;
    return true;
}

void window_call_begins() {
    window_calls.fetch_add(1);
    in_window_call = 1;
}

void window_call_ends() {
    in_window_call = 0;
}

}  // namespace zandrel
