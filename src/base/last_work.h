// Work that must be done however the process ends, also where no cleanup of ours runs on the
// way out: the stop watchdog that ends a process stuck in a window system that does not
// answer, and a connection to the display that is lost. The real-time host guards its
// recording with it, so that either ending leaves the file whole and in place, or, where that
// could not be done in time, no temporary at all.
//
// The work runs on a thread of its own that waits for just that, with every signal blocked:
// the caller may be a signal handler, or a library stuck inside its own call, so it only wakes
// the thread and waits for it against the clock. One implementation per platform in src/os/.
#pragma once

#include <cstdint>

#include "base/safe_file.h"

namespace zandrel {

// The time the last work has: at a stop, what leaves the end within a second of the signal;
// when the display went away, no one waits for the end, and a busy disk may take seconds to
// take the file.
constexpr int64_t stop_last_work_ns = 600'000'000;
constexpr int64_t lost_display_last_work_ns = 2'000'000'000;

// From now on finish_guarded_work runs work(context, within_ns), within_ns the time it has;
// when it cannot finish in time, the temporary of fallback is removed instead. Called while
// no finishing has begun. work nullptr: nothing is guarded any more.
void guard_work(void (*work)(void* context, int64_t within_ns), void* context,
                const SafeFile& fallback);

// How the last work ended: done (or nothing was guarded); still running when its time was up,
// past the point of removing its file (the file is the work's); or cut off, its fallback
// removed. Unless done, the work may still be running: what it uses must outlive the process.
enum class LastWork { done, running, removed };

// Runs the guarded work, waiting at most within_ns for it; when it is not done by then,
// removes the fallback's temporary. Only the first call does anything, and nothing when
// nothing is guarded. Async-signal-safe.
LastWork finish_guarded_work(int64_t within_ns);

}  // namespace zandrel
