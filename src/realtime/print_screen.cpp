// Print Screen: the picture the window shows (or, before the first, the one drawn) as an exact
// PNG in the capture folder, named by the local time and a number not yet taken.
#include <ctime>
#include <string>

#include "base/files.h"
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

std::string free_capture_path(const RealtimeHost& r) {
    const std::tm local = local_time(r);
    const std::string& dir = r.settings->run.capture.capture_dir;
    std::string path;
    for (int number = 1; number < 10'000; ++number) {
        path = capture_file_name(local, number);
        if (!dir.empty()) path = (dir.back() == '/' ? dir : dir + "/") + path;
        if (!path_taken(path)) break;
    }
    return path;
}

}  // namespace

void save_screen(RealtimeHost& r, const DisplayState& ds) {
    const std::string path = free_capture_path(r);
    const bool shown = r.shown_any;
    std::string error;
    if (write_picture_png(shown ? r.shown_frame.data() : ds.frame.data(),
                          shown ? r.shown_palette : ds.palette,
                          capture_scale(r.settings->run.capture.capture_4x3), path, error)) {
        report_error(r, "saved the screen to " + path);
    } else {
        report_error(r, error);
    }
}

}  // namespace zandrel
