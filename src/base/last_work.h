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

#include <string>

namespace zandrel {

// From now on finish_guarded_work runs work(context); when it cannot finish in time, the file
// at fallback_path is removed instead. Called while no finishing has begun. work nullptr:
// nothing is guarded any more.
void guard_work(void (*work)(void* context), void* context, const std::string& fallback_path);

// Runs the guarded work, waiting at most 0.6 s for it; when it is not done by then, removes
// the fallback file. Only the first call does anything, and nothing when nothing is guarded.
// Async-signal-safe.
void finish_guarded_work();

}  // namespace zandrel
