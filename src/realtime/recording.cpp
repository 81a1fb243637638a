// --record in the window: every picture shown, at the time it was presented. A recording that
// cannot be written is said once and fails the run; the program runs on.
#include <string>

#include "capture/snapshot.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

void record_failure(RealtimeHost& r, const std::string& error) {
    report_error(r, error);
    r.record_failed = true;
}

}  // namespace

bool begin_recording(RealtimeHost& r) {
    const CaptureSettings& capture = r.settings->run.capture;
    if (capture.record_file.empty()) return true;
    r.recording = std::make_unique<GifRecording>();
    std::string error;
    if (gif_begin(*r.recording, capture.record_file, capture_scale(capture.capture_4x3), error))
        return true;
    report_error(r, error);
    return false;
}

void record_shown(RealtimeHost& r, uint64_t now) {
    if (r.recording == nullptr || !gif_recording(*r.recording)) return;
    if (!gif_add(*r.recording, r.shown_frame.data(), r.colours.data(), now))
        record_failure(r, r.recording->error);
}

void finish_recording(RealtimeHost& r, uint64_t now) {
    if (r.recording == nullptr || !gif_recording(*r.recording)) return;
    std::string error;
    if (!gif_finish(*r.recording, now, error)) record_failure(r, error);
}

}  // namespace zandrel
