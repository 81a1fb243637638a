// The real-time host's own record, shared by its files: the adapter of the Host calls
// (realtime.cpp), the window's events (events.cpp), Print Screen (print_screen.cpp), the
// recording (recording.cpp), saver mode (saver.cpp) and the title (window_title.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/system.h"
#include "capture/gif_queue.h"
#include "capture/gif_record.h"
#include "display/display_state.h"
#include "port/window_table.h"
#include "realtime/changes.h"
#include "realtime/keymap.h"
#include "realtime/pace.h"
#include "realtime/realtime.h"
#include "realtime/title_notice.h"

namespace zandrel {

struct RealtimeHost {
    const RunSettings* run = nullptr;
    const RealtimeSettings* settings = nullptr;
    bool saver = false;               // saver_mode(*settings)
    const zw_table* table = nullptr;  // the window backend; nullptr for none
    const System* system = nullptr;
    DisplayState* ds = nullptr;

    zw_window* window = nullptr;
    bool must_redraw = true;  // the window lost its picture: a new size, an expose

    // The picture last shown, to see whether anything changed, and its palette as colours.
    bool shown_any = false;
    std::array<uint8_t, frame_bytes> shown_frame{};
    std::array<DacEntry, 256> shown_palette{};
    std::array<uint32_t, 256> colours{};
    ChangedRects changed{};  // what changed since the picture last shown

    uint64_t start_ns = 0;
    uint64_t ticks_delivered = 0;
    Pacer pacer;
    FrameClock frames;
    FrameStats stats;
    LookRate look;  // unpaced: where the rate of work is measured from
    KeyPairing keys;

    // --record: every picture shown, at the time it was presented.
    std::unique_ptr<GifRecording> recording;
    // Codes the recording on a thread of its own; after it here, so that it stops first.
    std::unique_ptr<GifQueue> coder;
    bool record_failed = false;
    bool capture_failed = false;  // a Print Screen that could not be saved
    // The pictures offered (System::offer_picture) in the second of the last one's name, which
    // the next in that second numbers on from, as a folder's files do.
    std::string offered_name;
    int offered_in_second = 0;
    // The last work of an abrupt end takes the recording over (claimed) once the host is not
    // in the middle of it (busy): a window call that was only slow returns meanwhile.
    std::atomic<bool> recording_busy{false};
    std::atomic<bool> recording_claimed{false};
    // The last work did not finish in time and may still run: what it uses outlives the run.
    bool recording_lost = false;
    bool stopping = false;  // the last work runs for a stop, which says where the file is
    // Saver mode shows nothing until the keys it pressed at the start were taken: by then the
    // title and the palette's message are gone and the first pattern draws.
    bool holding = false;
    // --pattern in the window, until the first key presses it (base/run.h).
    char pattern_after_first_key = 0;
    int open_failure = 0;      // enum zw_open_failure of the last open that found no window
    bool cannot_draw = false;  // a window opened that could show nothing: the run fails
    TitleNotice title;         // the window's title: captures, a recording, a key waiting
};

inline uint64_t now_ns(const RealtimeHost& host) {
    return host.system->now_ns(host.system->context);
}

inline void report_error(const RealtimeHost& host, const std::string& line) {
    host.system->write_error(host.system->context, "zandrel: " + line);
}

// Marks a call into the window system, which may block on a server that does not answer.
struct WindowCall {
    const RealtimeHost& host;
    explicit WindowCall(const RealtimeHost& owner) : host(owner) {
        if (host.system->window_call != nullptr)
            host.system->window_call(host.system->context, true);
    }
    ~WindowCall() {
        if (host.system->window_call != nullptr)
            host.system->window_call(host.system->context, false);
    }
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;
};

// A signal asked the run to end: it ends from wherever the program is, with status 0, and
// main then ends the process by that signal.
void end_if_asked(const RealtimeHost& host);

// The window's events to keys and redraws; the quit event and a stop signal end the run.
void pump_events(RealtimeHost& host, DisplayState& ds);

// Print Screen: the picture on screen as an exact PNG, under a name not yet taken.
void save_screen(RealtimeHost& host, const DisplayState& ds);

// --record: false with the reason said when the file cannot be begun. From then on the
// recording is finished however the run ends (base/last_work.h), until finish_recording or
// drop_recording.
bool begin_recording(RealtimeHost& host);
// The picture just shown; changes: what the present found changed since the picture shown
// before it (count 0: it may all have).
void record_shown(RealtimeHost& host, uint64_t now, const zw_rect* changes, size_t count);
// True while the recording goes on.
bool recording_on(const RealtimeHost& host);
void finish_recording(RealtimeHost& host, uint64_t now);
// The same at a stop: within the stop's time, writing what fits and ending the file at its
// last whole picture, or removing the temporary when even that cannot be done in time.
void finish_recording_at_stop(RealtimeHost& host);
// The run ends before anything was shown: the recording goes, and its temporary with it.
void drop_recording(RealtimeHost& host);

// Saver mode: a random letter to start with, the cycle's restart on SIGUSR1, and the start
// in the window handed over (false when there is none; open_failure says why).
char random_pattern(const RealtimeHost& host);
void restart_if_asked(RealtimeHost& host, DisplayState& ds);
bool start_saver(RealtimeHost& host, DisplayState& ds);

// The title follows the notices and the keyboard buffer; a notice shows for two seconds,
// beside its line on standard error. file_part: the name a notice shows of a path.
void update_title(RealtimeHost& host, const DisplayState& ds, uint64_t now);
void notice(RealtimeHost& host, const std::string& text);
std::string file_part(const std::string& path);

bool open_graphics(void* context);

}  // namespace zandrel
