/*
 * Picks the title by the caller's clock: a running notice first, then a long-waiting key, else the
 * plain title.
 */
#include "realtime/title_notice.h"

namespace zandrel {

void post_notice(TitleNotice& title, const std::string& text, uint64_t now) {
    title.notice = std::string(plain_title) + " - " + text;
    title.notice_until_ns = now + notice_ns;
    ++title.notice_serial;
}

const char* title_change(TitleNotice& title, bool keys_waiting, uint64_t now) {
    if (!keys_waiting) {
        title.key_since_ns = 0;
    } else if (title.key_since_ns == 0) {
        title.key_since_ns = now;
    }
    const char* want = plain_title;
    if (now < title.notice_until_ns) {
        want = title.notice.c_str();
    } else if (keys_waiting && now - title.key_since_ns >= key_waiting_after_ns) {
        want = key_waiting_title;
    }
    // Compares pointers, not text: a second notice may reuse the string's buffer, and only the
    // serial then tells it apart.
    if (want == title.shown && title.shown_serial == title.notice_serial) return nullptr;
    title.shown = want;
    title.shown_serial = title.notice_serial;
    return want;
}

uint64_t next_title_change_ns(const TitleNotice& title, bool keys_waiting, uint64_t now) {
    uint64_t next = UINT64_MAX;
    if (now < title.notice_until_ns) next = title.notice_until_ns;
    // key_since_ns is set by title_change, so that runs first; a key seen at 1.0 s is due at 1.4
    // s, even under a notice.
    if (keys_waiting && title.key_since_ns != 0 && title.shown != key_waiting_title) {
        const uint64_t due = title.key_since_ns + key_waiting_after_ns;
        if (due > now && due < next) next = due;
    }
    return next;
}

}  // namespace zandrel
