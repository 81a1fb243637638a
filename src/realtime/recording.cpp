// --record in the window: every picture shown, at the time it was presented. A recording that
// cannot be written is said once and fails the run; the program runs on.
#include <string>
#include <thread>

#include "base/last_work.h"
#include "base/system.h"
#include "capture/snapshot.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

void record_failure(RealtimeHost& r, const std::string& error) {
    report_error(r, error);
    r.record_failed = true;
    notice(r, "recording stopped: " + error);
}

// A recording that ended by itself says so once; the run goes on.
void say_record_note(RealtimeHost& r) {
    if (const std::string note = gif_take_note(*r.recording); !note.empty()) {
        report_error(r, note);
        if (r.recording->ended_at_floor) r.record_failed = true;
    }
}

// The last work of a run that ends where no cleanup of ours runs: the watchdog of a stop, a
// lost display. The thread that would write the recording is stuck in the window system then.
void finish_at_the_end(void* context) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    r.recording_claimed.store(true);
    while (r.recording_busy.load()) {
        std::this_thread::yield();
    }
    gif_queue_stop(*r.coder);
    std::string error;
    if (gif_recording(*r.recording) && !gif_finish(*r.recording, now_ns(r), error))
        report_error(r, error);
    else if (r.recording->failed && !r.record_failed)
        report_error(r, r.recording->error);
}

// The host's own use of the recording, unless the last work has taken it over.
struct RecordingTurn {
    RealtimeHost& r;
    bool ours;
    explicit RecordingTurn(RealtimeHost& host) : r(host) {
        r.recording_busy.store(true);
        ours = !r.recording_claimed.load();
        if (!ours) r.recording_busy.store(false);
    }
    ~RecordingTurn() {
        if (ours) r.recording_busy.store(false);
    }
    RecordingTurn(const RecordingTurn&) = delete;
    RecordingTurn& operator=(const RecordingTurn&) = delete;
};

}  // namespace

bool begin_recording(RealtimeHost& r) {
    const CaptureSettings& capture = r.run->capture;
    if (capture.record_file.empty()) return true;
    r.recording = std::make_unique<GifRecording>();
    r.coder = std::make_unique<GifQueue>();
    std::string error;
    if (!gif_begin(*r.recording, capture.record_file, capture_scale(capture.capture_4x3), error,
                   capture.record_limit)) {
        report_error(r, error);
        return false;
    }
    gif_prefer_pattern_colours(*r.recording);
    if (!gif_queue_start(*r.coder, *r.recording, error)) {
        report_error(r, error);
        gif_abandon(*r.recording);
        return false;
    }
    guard_work(finish_at_the_end, &r, r.recording->file.temp_path);
    set_watchdog_cleanup(finish_guarded_work);
    return true;
}

bool recording_on(const RealtimeHost& r) {
    if (r.recording == nullptr) return false;
    return r.coder->coder.joinable() ? gif_queue_running(*r.coder) : gif_recording(*r.recording);
}

// The present hands over what changed; the coder's thread does the rest. Once the recording is
// over, failed or ended by itself, it is back in the host's hands to say why.
void record_shown(RealtimeHost& r, uint64_t now, const zw_rect* changes, size_t count) {
    if (r.recording == nullptr) return;
    const RecordingTurn turn(r);
    if (!turn.ours || !recording_on(r)) return;
    if (gif_queue_add(*r.coder, r.shown_frame.data(), r.colours.data(), now, changes, count))
        return;
    gif_queue_stop(*r.coder);
    if (r.recording->failed) record_failure(r, r.recording->error);
    say_record_note(r);
}

void finish_recording(RealtimeHost& r, uint64_t now) {
    if (r.recording == nullptr) return;
    const RecordingTurn turn(r);
    if (!turn.ours) return;
    gif_queue_stop(*r.coder);  // everything shown is coded first
    if (!gif_recording(*r.recording)) {
        // It was over before anything of the host saw it.
        if (r.recording->failed && !r.record_failed) record_failure(r, r.recording->error);
        say_record_note(r);
        return;
    }
    std::string error;
    if (!gif_finish(*r.recording, now, error)) record_failure(r, error);
    say_record_note(r);
}

void drop_recording(RealtimeHost& r) {
    guard_work(nullptr, nullptr, {});
    if (r.coder != nullptr) gif_queue_stop(*r.coder);
    if (r.recording != nullptr) gif_abandon(*r.recording);
}

}  // namespace zandrel
