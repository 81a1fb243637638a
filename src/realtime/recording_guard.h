// The recording of a real-time run is finished however the run ends, also where no cleanup of
// ours runs on the way out: the stop watchdog that ends a process stuck in a window system that
// does not answer, and a connection to the display that is lost. Either of those calls
// finish_guarded_recording, and the file is then whole and in place (the last picture shown
// until now, the trailer, synced, renamed), or, where that could not be done in time, its
// temporary is gone. No partial file is left behind by any ending the program sees.
//
// The finishing runs on a thread of its own that waits for just that, with every signal
// blocked: the caller may be a signal handler, or a library that is stuck inside its own
// call, so it only wakes the thread and waits for it against the clock.
#pragma once

namespace zandrel {

struct GifRecording;

// From now on finish_guarded_recording finishes this recording; nullptr: none any more. Called
// on the thread that writes the recording, while no finishing has begun.
void guard_recording(GifRecording* recording);

// Finishes the guarded recording, waiting at most 0.6 s for it; when it is not done by then,
// removes its temporary. Only the first call does anything, and nothing without a guarded
// recording. Async-signal-safe.
void finish_guarded_recording();

}  // namespace zandrel
