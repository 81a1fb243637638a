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

#include "base/safe_file.h"

namespace zandrel {

// From now on finish_guarded_work runs work(context); when it cannot finish in time, the
// temporary of fallback is removed instead. Called while no finishing has begun. work nullptr:
// nothing is guarded any more.
void guard_work(void (*work)(void* context), void* context, const SafeFile& fallback);

// How the last work ended: done (or nothing was guarded); still running when its time was up,
// past the point of removing its file (the file is the work's); or cut off, its fallback
// removed. Unless done, the work may still be running: what it uses must outlive the process.
enum class LastWork { done, running, removed };

// Runs the guarded work, waiting at most 0.6 s for it; when it is not done by then, removes
// the fallback's temporary. Only the first call does anything, and nothing when nothing is
// guarded. Async-signal-safe.
LastWork finish_guarded_work();

}  // namespace zandrel
