// Print Screen: the picture the window shows (or, before the first, the one drawn) as an exact
// PNG in the capture folder, named by the local time and the first number no file has (taken
// with a rename that never replaces, so two programs in one second keep their own). A system
// with no folder (the page) offers the picture to the user under that name instead.
#include <array>
#include <ctime>
#include <string>

#include "base/text.h"
#include "capture/colour.h"
#include "capture/snapshot.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

// A system without a local time of its own (the page, a test's) has the C library's.
std::tm local_time(const RealtimeHost& r) {
    if (r.system->local_time != nullptr) return r.system->local_time(r.system->context);
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    return local != nullptr ? *local : std::tm{};
}

}  // namespace

void save_screen(RealtimeHost& r, const DisplayState& ds) {
    const bool shown = r.shown_any;
    const uint8_t* frame = shown ? r.shown_frame.data() : ds.frame.data();
    const std::array<DacEntry, 256>& palette = shown ? r.shown_palette : ds.palette;
    if (r.system->offer_picture != nullptr) {
        const std::tm local = local_time(r);
        const std::string first = capture_file_name(local, 1);
        r.offered_in_second = first == r.offered_name ? r.offered_in_second + 1 : 1;
        r.offered_name = first;
        // The browser shows the download itself: nothing to say.
        r.system->offer_picture(r.system->context, frame, colours_of(palette).data(),
                                capture_file_name(local, r.offered_in_second));
        return;
    }
    std::string path;
    std::string error;
    if (save_capture_png(frame, palette, capture_scale(r.settings->run.capture.capture_4x3),
                         r.settings->run.capture.capture_dir, local_time(r), path, error)) {
        report_error(r, "saved the screen to " + quoted_path(path));
        notice(r, "saved " + file_part(path));
    } else {
        report_error(r, error);
        notice(r, error);
        r.capture_failed = true;
    }
}

}  // namespace zandrel
