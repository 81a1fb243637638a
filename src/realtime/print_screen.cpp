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
std::tm local_time(const RealtimeHost& host) {
    if (host.system->local_time != nullptr) return host.system->local_time(host.system->context);
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    return local != nullptr ? *local : std::tm{};
}

}  // namespace

void save_screen(RealtimeHost& host, const DisplayState& ds) {
    const bool shown = host.shown_any;
    const uint8_t* frame = shown ? host.shown_frame.data() : ds.frame.data();
    const std::array<DacEntry, 256>& palette = shown ? host.shown_palette : ds.palette;
    if (host.system->offer_picture != nullptr) {
        const std::tm local = local_time(host);
        const std::string first = capture_file_name(local, 1);
        host.offered_in_second = first == host.offered_name ? host.offered_in_second + 1 : 1;
        host.offered_name = first;
        // The browser shows the download itself: nothing to say.
        host.system->offer_picture(host.system->context, frame, colours_of(palette).data(),
                                   capture_file_name(local, host.offered_in_second));
        return;
    }
    std::string path;
    std::string error;
    if (save_capture_png(frame, palette, capture_scale(host.run->capture.capture_4x3),
                         host.run->capture.capture_dir, local_time(host), path, error)) {
        report_error(host, "saved the screen to " + quoted_path(path));
        notice(host, "saved " + file_part(path));
    } else {
        report_error(host, error);
        notice(host, error);
        host.capture_failed = true;
    }
}

}  // namespace zandrel
