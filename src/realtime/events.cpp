// The window's events: keys to the PC's key texts, the capture keys and the full-screen toggle
// taken before the keyboard sees them, a lost picture redrawn. Saver mode takes no input.
#include <array>

#include "base/run.h"
#include "display/input.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

bool next_event(RealtimeHost& r, zw_event& event) {
    const WindowCall call(r);
    return r.table->poll_event(r.window, &event) != 0;
}

}  // namespace

void end_if_asked(const RealtimeHost& r) {
    if (r.system->stop_requested != nullptr && r.system->stop_requested(r.system->context))
        throw ProgramEnded{0};
}

void pump_events(RealtimeHost& r, DisplayState& ds) {
    end_if_asked(r);
    restart_if_asked(r, ds);
    zw_event event;
    while (next_event(r, event)) {
        if (r.saver && event.type != ZW_EVENT_QUIT && event.type != ZW_EVENT_EXPOSE) continue;
        switch (event.type) {
            case ZW_EVENT_QUIT:
                throw ProgramEnded{0};
            case ZW_EVENT_EXPOSE:
                r.must_redraw = true;
                break;
            case ZW_EVENT_FOCUS_LOST:
                r.keys = KeyPairing{};
                break;
            case ZW_EVENT_KEY_DOWN:
                if (is_capture_key(event.key)) {
                    // The PC's own interrupt: nothing reaches the keyboard buffer.
                    r.keys.expected = TextExpected::swallow;
                    if (event.repeat == 0) save_screen(r, ds);
                } else if (is_fullscreen_toggle(event.key)) {
                    r.keys.expected = TextExpected::swallow;
                    if (event.repeat == 0) {
                        const WindowCall call(r);
                        r.table->toggle_fullscreen(r.window);
                        r.must_redraw = true;
                    }
                } else if (KeyText key = key_down(r.keys, event.key); !key.empty()) {
                    press_key(ds, key, r.pattern_after_first_key);
                }
                break;
            case ZW_EVENT_TEXT: {
                event.text[ZW_TEXT_SIZE - 1] = 0;
                std::array<KeyText, ZW_TEXT_SIZE> texts;
                size_t n = text_input(r.keys, event.text, texts.data(), texts.size());
                for (size_t i = 0; i < n; ++i)
                    press_key(ds, texts[i], r.pattern_after_first_key);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace zandrel
