// The window's title as the host's notice board (see title_notice.h): captures, a recording
// begun or stopped, a key waiting. Only our own window has a title to change.
#include <string>

#include "realtime/realtime_host.h"
#include "realtime/title_notice.h"

namespace zandrel {

void update_title(RealtimeHost& r, const DisplayState& ds, uint64_t now) {
    if (r.window == nullptr || r.table->set_title == nullptr || r.saver) {
        return;
    }
    if (const char* title = title_change(r.title, ds.keyboard.count > 0, now)) {
        const WindowCall call(r);
        r.table->set_title(r.window, title);
    }
}

void notice(RealtimeHost& r, const std::string& text) {
    const uint64_t now = now_ns(r);
    post_notice(r.title, text, now);
    if (r.ds != nullptr) update_title(r, *r.ds, now);
}

std::string file_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zandrel
