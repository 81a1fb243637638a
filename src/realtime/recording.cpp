// --record in the window: every picture shown, at the time it was presented. A recording that
// cannot be written is said once and fails the run; the program runs on. One that is finished
// is named with its length, as Print Screen names its picture.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>

#include "base/last_work.h"
#include "base/system.h"
#include "base/text.h"
#include "capture/snapshot.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

void record_failure(RealtimeHost& host, const std::string& error) {
    report_error(host, error);
    host.record_failed = true;
    notice(host, "recording stopped: " + error);
}

// A recording that ended by itself says so once; the run goes on.
void say_record_note(RealtimeHost& host) {
    if (const std::string note = gif_take_note(*host.recording); !note.empty()) {
        report_error(host, note);
        if (host.recording->ended_at_floor) host.record_failed = true;
    }
}

// "12.34 s", and from a minute on "2 min 05 s".
std::string length_text(uint64_t hundredths) {
    char text[48];
    if (hundredths < 6000) {
        std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64 " s", hundredths / 100,
                      hundredths % 100);
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 " min %02" PRIu64 " s", hundredths / 6000,
                      hundredths / 100 % 60);
    }
    return text;
}

// The last work of a run that ends where no cleanup of ours runs: the watchdog of a stop, a
// lost display. The thread that would write the recording is stuck in the window system then.
void finish_at_the_end(void* context) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    host.recording_claimed.store(true);
    while (host.recording_busy.load()) {
        std::this_thread::yield();
    }
    gif_queue_stop(*host.coder);
    std::string error;
    if (gif_recording(*host.recording) && !gif_finish(*host.recording, now_ns(host), error))
        report_error(host, error);
    else if (host.recording->failed && !host.record_failed)
        report_error(host, host.recording->error);
}

// The host's own use of the recording, unless the last work has taken it over.
struct RecordingTurn {
    RealtimeHost& host;
    bool ours;
    explicit RecordingTurn(RealtimeHost& owner) : host(owner) {
        host.recording_busy.store(true);
        ours = !host.recording_claimed.load();
        if (!ours) host.recording_busy.store(false);
    }
    ~RecordingTurn() {
        if (ours) host.recording_busy.store(false);
    }
    RecordingTurn(const RecordingTurn&) = delete;
    RecordingTurn& operator=(const RecordingTurn&) = delete;
};

}  // namespace

bool begin_recording(RealtimeHost& host) {
    const CaptureSettings& capture = host.run->capture;
    if (capture.record_file.empty()) return true;
    host.recording = std::make_unique<GifRecording>();
    host.coder = std::make_unique<GifQueue>();
    std::string error;
    if (!gif_begin(*host.recording, capture.record_file, capture_scale(capture.capture_4x3), error,
                   capture.record_limit)) {
        report_error(host, error);
        return false;
    }
    gif_prefer_pattern_colours(*host.recording);
    if (!gif_queue_start(*host.coder, *host.recording, error)) {
        report_error(host, error);
        gif_abandon(*host.recording);
        return false;
    }
    guard_work(finish_at_the_end, &host, host.recording->file.temp_path);
    set_watchdog_cleanup(finish_guarded_work);
    return true;
}

bool recording_on(const RealtimeHost& host) {
    if (host.recording == nullptr) return false;
    return host.coder->coder.joinable() ? gif_queue_running(*host.coder)
                                        : gif_recording(*host.recording);
}

// The present hands over what changed; the coder's thread does the rest. Once the recording is
// over, failed or ended by itself, it is back in the host's hands to say why.
void record_shown(RealtimeHost& host, uint64_t now, const zw_rect* changes, size_t count) {
    if (host.recording == nullptr) return;
    const RecordingTurn turn(host);
    if (!turn.ours || !recording_on(host)) return;
    if (gif_queue_add(*host.coder, host.shown_frame.data(), host.colours.data(), now, changes,
                      count))
        return;
    gif_queue_stop(*host.coder);
    if (host.recording->failed) record_failure(host, host.recording->error);
    say_record_note(host);
}

void finish_recording(RealtimeHost& host, uint64_t now) {
    if (host.recording == nullptr) return;
    const RecordingTurn turn(host);
    if (!turn.ours) return;
    gif_queue_stop(*host.coder);  // everything shown is coded first
    if (!gif_recording(*host.recording)) {
        // It was over before anything of the host saw it.
        if (host.recording->failed && !host.record_failed)
            record_failure(host, host.recording->error);
        say_record_note(host);
        return;
    }
    std::string error;
    const uint64_t length = gif_length(host.recording->clock, now);
    if (gif_finish(*host.recording, now, error)) {
        report_error(host, "saved the recording to " + quoted_path(host.run->capture.record_file) +
                               " (" + length_text(length) + ")");
    } else {
        record_failure(host, error);
    }
    say_record_note(host);
}

void drop_recording(RealtimeHost& host) {
    guard_work(nullptr, nullptr, {});
    if (host.coder != nullptr) gif_queue_stop(*host.coder);
    if (host.recording != nullptr) gif_abandon(*host.recording);
}

}  // namespace zandrel
