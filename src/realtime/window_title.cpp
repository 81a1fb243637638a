// The window's title as the host's notice board (see title_notice.h): captures, a recording
// begun or stopped, a key waiting. Only our own window has a title to change.
#include <string>

#include "realtime/realtime_host.h"
#include "realtime/title_notice.h"

namespace zandrel {

void update_title(RealtimeHost& host, const DisplayState& ds, uint64_t now) {
    if (host.window == nullptr || host.table->set_title == nullptr || host.saver) {
        return;
    }
    if (const char* title = title_change(host.title, ds.keyboard.count > 0, now)) {
        const WindowCall call(host);
        host.table->set_title(host.window, title);
    }
}

void notice(RealtimeHost& host, const std::string& text) {
    const uint64_t now = now_ns(host);
    post_notice(host.title, text, now);
    if (host.ds != nullptr) update_title(host, *host.ds, now);
}

std::string file_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zandrel
