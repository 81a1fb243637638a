// The window's events: keys to the PC's key texts, the capture keys and the full-screen toggle
// taken before the keyboard sees them, a lost picture redrawn. Saver mode takes no input.
#include <array>

#include "base/run.h"
#include "display/input.h"
#include "realtime/realtime_host.h"

namespace zandrel {

namespace {

// The WindowCall lasts only for the poll and is gone before the event is handled; the full-screen
// toggle below makes its own.
bool next_event(RealtimeHost& host, zw_event& event) {
    const WindowCall call(host);
    return host.table->poll_event(host.window, &event) != 0;
}

}  // namespace

// Ends the run by throwing, so the caller's stack unwinds; a system that leaves stop_requested
// null never asks.
void end_if_asked(const RealtimeHost& host) {
    if (host.system->stop_requested != nullptr && host.system->stop_requested(host.system->context))
        throw ProgramEnded{0};
}

// Stop and restart requests come before the queue, which is then drained whole unless a quit event
// throws and leaves the rest unread.
void pump_events(RealtimeHost& host, DisplayState& ds) {
    end_if_asked(host);
    restart_if_asked(host, ds);
    zw_event event;
    while (next_event(host, event)) {
        // Skipped before the switch, so keys in saver mode do not touch host.keys either.
        if (host.saver && event.type != ZW_EVENT_QUIT && event.type != ZW_EVENT_EXPOSE) continue;
        switch (event.type) {
            case ZW_EVENT_QUIT:
                throw ProgramEnded{0};
            case ZW_EVENT_EXPOSE:
                host.must_redraw = true;
                break;
            case ZW_EVENT_FOCUS_LOST:
                // A key still pending from before the loss must not swallow, or turn into an Alt
                // code, the first text typed after it.
                host.keys = KeyPairing{};
                break;
            case ZW_EVENT_KEY_DOWN:
                if (is_capture_key(event.key)) {
                    // The PC's own interrupt: nothing reaches the keyboard buffer.
                    host.keys.expected = TextExpected::swallow;
                    // A held key saves one picture, yet its repeats still set swallow above.
                    if (event.repeat == 0) save_screen(host, ds);
                } else if (is_fullscreen_toggle(event.key)) {
                    // key_down is not called for this key, so the pairing is set here; otherwise
                    // its text would be judged by the key before it.
                    host.keys.expected = TextExpected::swallow;
                    if (event.repeat == 0) {
                        const WindowCall call(host);
                        host.table->toggle_fullscreen(host.window);
                        host.must_redraw = true;
                    }
                } else if (KeyText key = key_down(host.keys, event.key); !key.empty()) {
                    press_key(ds, key, host.pattern_after_first_key);
                }
                break;
            case ZW_EVENT_TEXT: {
                // text_input reads up to the NUL, so one is forced into the last byte.
                event.text[ZW_TEXT_SIZE - 1] = 0;
                std::array<KeyText, ZW_TEXT_SIZE> texts;
                size_t n = text_input(host.keys, event.text, texts.data(), texts.size());
                for (size_t i = 0; i < n; ++i)
                    press_key(ds, texts[i], host.pattern_after_first_key);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace zandrel
