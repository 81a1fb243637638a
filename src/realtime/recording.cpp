// --record in the window: every picture shown, at the time it was presented. A recording that
// cannot be written is said once and fails the run; the program runs on. One that is finished
// is named with its length, as Print Screen names its picture.
#include <algorithm>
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

// What a file put in place in a hurry adds to its line: its sync was still running.
std::string unconfirmed_text(const RealtimeHost& host) {
    return host.recording->file.unconfirmed ? "; the disk had not yet confirmed it" : "";
}

// A recording that ended by itself says so once; the run goes on.
void say_record_note(RealtimeHost& host) {
    if (const std::string note = gif_take_note(*host.recording); !note.empty()) {
        report_error(host, note + unconfirmed_text(host));
        if (host.recording->ended_by_failure) host.record_failed = true;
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

// Finishes the recording and says where it is and how long; one that had to end at its last
// whole picture says so instead. False with the reason when there is no file.
bool finish_and_say(RealtimeHost& host, uint64_t now, std::string& error, bool say_saved = true) {
    const uint64_t length = gif_length(host.recording->clock, now);
    if (!gif_finish(*host.recording, now, error)) return false;
    if (say_saved && host.recording->ended_note.empty()) {
        report_error(host, "saved the recording to " + quoted_path(host.run->capture.record_file) +
                               " (" + length_text(length) + unconfirmed_text(host) + ")");
    }
    say_record_note(host);
    return true;
}

// The part of the last work's time (base/last_work.h) that its writes leave for the sync and
// the commit, so that the file is in place before the time is up: what the disk cannot take
// by then is left out.
constexpr int64_t last_work_commit_ns = 150'000'000;

// The last work of a run that ends at a stop or where no cleanup of ours runs (the watchdog
// of a stop, a lost display: the thread that would write the recording is stuck in the
// window system then, and only the end's own line is said). It writes what fits in its
// time, and the file ends at its last whole picture.
void finish_at_the_end(void* context, int64_t within_ns) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    host.recording_claimed.store(true);
    while (host.recording_busy.load()) {
        std::this_thread::yield();
    }
    gif_hurry(*host.recording,
              gif_steady_now_ns() + std::max<int64_t>(within_ns - last_work_commit_ns, 0));
    gif_queue_stop(*host.coder);
    std::string error;
    if (!gif_recording(*host.recording)) {
        if (host.recording->failed && !host.record_failed)
            report_error(host, host.recording->error);
        say_record_note(host);
    } else if (!finish_and_say(host, now_ns(host), error, host.stopping)) {
        report_error(host, error);
    }
}

bool stop_asked(void* context) {
    const RealtimeHost& host = *static_cast<const RealtimeHost*>(context);
    return host.system->stop_requested != nullptr &&
           host.system->stop_requested(host.system->context);
}

void finish_now() {
    finish_guarded_work(stop_last_work_ns);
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
    host.coder->stop_asked = stop_asked;
    host.coder->stop_context = &host;
    guard_work(finish_at_the_end, &host, host.recording->file);
    set_watchdog_cleanup(finish_now);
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
    // A stop takes no more pictures: what is queued has the little time left.
    if (stop_asked(&host)) return;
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
    if (finish_and_say(host, now, error)) return;
    record_failure(host, error);
    say_record_note(host);
}

void finish_recording_at_stop(RealtimeHost& host) {
    if (host.recording == nullptr) return;
    const std::string target = host.recording->file.target;
    host.stopping = true;
    const LastWork end = finish_guarded_work(stop_last_work_ns);
    if (end == LastWork::done) {
        guard_work(nullptr, nullptr, {});
        // Unless the last work had it (no thread to guard it could start), as at any end.
        finish_recording(host, now_ns(host));
        return;
    }
    host.recording_lost = true;
    host.record_failed = true;
    if (end == LastWork::removed) {
        report_error(host, "the recording " + quoted(target) +
                               " could not be finished in time: its temporary is removed");
    }
}

void drop_recording(RealtimeHost& host) {
    guard_work(nullptr, nullptr, {});
    if (host.coder != nullptr) gif_queue_stop(*host.coder);
    if (host.recording != nullptr) gif_abandon(*host.recording);
}

}  // namespace zandrel
