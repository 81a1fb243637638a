// The program runs on this thread and calls in only through the Host record: when a frame's
// worth of modelled work is spent (attend) and when it only waits for a key (wait). Both show
// the picture if it changed, keep the pace against the clock, turn window events into keys
// and count the timer ticks that have passed.
#include "realtime/realtime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/program.h"
#include "base/last_work.h"
#include "capture/colour.h"
#include "capture/snapshot.h"
#include "display/display_state.h"
#include "display/input.h"
#include "realtime/realtime_host.h"
#include "realtime/saver.h"

namespace zandrel {

namespace {

void deliver_ticks(RealtimeHost& r, DisplayState& ds, uint64_t now) {
    uint64_t total = ticks_in(now - r.start_ns);
    while (r.ticks_delivered < total) {
        auto n = static_cast<uint32_t>(std::min<uint64_t>(total - r.ticks_delivered, UINT32_MAX));
        clock_ticks(ds, n);
        r.ticks_delivered += n;
    }
}

bool picture_changed(const RealtimeHost& r, const DisplayState& ds) {
    return !r.shown_any || r.shown_palette != ds.palette ||
           std::memcmp(r.shown_frame.data(), ds.frame.data(), frame_bytes) != 0;
}

// Shows the picture when a frame may be shown and it changed (or the window lost it). Only
// the rectangles that changed go to the window; new colours recolour all of it.
void show_if_due(RealtimeHost& r, const DisplayState& ds, uint64_t now) {
    if (r.window == nullptr) return;
    update_title(r, ds, now);
    if (!frame_due(r.frames, now)) return;
    if (r.holding) {
        if (ds.keyboard.count > 0) {
            frame_shown(r.frames, now);  // the beat goes on, with nothing to show yet
            return;
        }
        r.holding = false;
    }
    const bool recoloured = !r.shown_any || r.shown_palette != ds.palette;
    const size_t changes =
        recoloured ? 0 : find_changes(r.shown_frame.data(), ds.frame.data(), r.changed);
    const bool changed = recoloured || changes > 0;
    if (!changed && !r.must_redraw) {
        frame_shown(r.frames, now);  // the beat goes on: a change waits for the next frame
        record_still(r.stats);
        return;
    }
    if (changed) {
        if (recoloured) r.colours = colours_of(ds.palette);
        r.shown_frame = ds.frame;
        r.shown_palette = ds.palette;
        r.shown_any = true;
    }
    const bool whole = recoloured || r.must_redraw || r.settings->whole_presents;
    {
        const WindowCall call(r);
        // A picture that did not reach the window is shown whole next time.
        r.must_redraw =
            r.table->present(r.window, r.shown_frame.data(), r.colours.data(),
                             whole ? nullptr : r.changed.data(), whole ? 0 : changes) != 0;
    }
    if (changed) record_shown(r, now, r.changed.data(), changes);
    frame_shown(r.frames, now);
    record_frame(r.stats, now);
}

void set_next_attend(RealtimeHost& r, DisplayState& ds, uint64_t now) {
    if (r.settings->unpaced) {
        r.frames.scatter_ns = unpaced_scatter_ns;
        ds.work_due_ns = next_look_due_ns(r.look, now, ds.work_ns, until_frame_ns(r.frames, now));
    } else {
        ds.work_due_ns = frame_work_due_ns(r.pacer, r.frames, now, ds.work_ns);
    }
}

void attend(void* context, DisplayState& ds) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    if (r.window == nullptr) {
        ds.work_due_ns = UINT64_MAX;  // nothing to show, nothing to pace
        return;
    }
    uint64_t now = now_ns(r);
    show_if_due(r, ds, now);
    pump_events(r, ds);
    if (!r.settings->unpaced) {
        // Sleep off what the work is ahead of the clock, waking for every frame on the way
        // (which also keeps the window alive through a long sleep).
        while (std::optional<uint64_t> wake = paced_wake_ns(r.pacer, r.frames, now, ds.work_ns)) {
            r.system->sleep_until_ns(r.system->context, *wake);
            end_if_asked(r);
            now = now_ns(r);
            pump_events(r, ds);
            show_if_due(r, ds, now);
        }
    }
    deliver_ticks(r, ds, now);
    set_next_attend(r, ds, now);
}

void wait(void* context, DisplayState& ds) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    if (r.window == nullptr) {
        // Nothing can deliver a key without a window; do not spin meanwhile.
        r.system->sleep_until_ns(r.system->context, now_ns(r) + frame_ns);
        end_if_asked(r);
        return;
    }
    uint64_t now = now_ns(r);
    show_if_due(r, ds, now);
    pump_events(r, ds);
    deliver_ticks(r, ds, now);
    auto ready = [&] {
        return ds.keyboard.count > 0 || (ds.event.pending && ds.event.state == EventState::armed);
    };
    if (program_idle(ds) && !ready()) {
        uint64_t timeout = UINT64_MAX;  // nothing but a key is due
        if (ds.event.state != EventState::off) {
            const uint64_t next_tick = r.start_ns + tick_time_ns(r.ticks_delivered + 1);
            timeout = std::min(timeout, next_tick > now ? next_tick - now : 0);
        }
        if (r.must_redraw || picture_changed(r, ds))
            timeout = std::min(timeout, until_frame_ns(r.frames, now));
        if (const uint64_t title_due = next_title_change_ns(r.title, ds.keyboard.count > 0, now);
            title_due != UINT64_MAX) {
            timeout = std::min(timeout, title_due - now);
        }
        const uint32_t ms = timeout == UINT64_MAX
                                ? ZW_WAIT_FOR_EVENT
                                : static_cast<uint32_t>(std::min<uint64_t>(
                                      (timeout + 999'999) / 1'000'000, ZW_WAIT_FOR_EVENT - 1));
        if (ms > 0) {
            const WindowCall call(r);
            r.table->wait_event(r.window, ms);
        }
        now = now_ns(r);
        pump_events(r, ds);
        show_if_due(r, ds, now);
        deliver_ticks(r, ds, now);
        // Time spent waiting is not owed to the pace.
        rebase(r.pacer, now, ds.work_ns);
        set_next_attend(r, ds, now);
    }
}

void close_graphics(void* context) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    guard_work(nullptr, nullptr, {});  // finished here, on the way out of the graphics mode
    finish_recording(r, now_ns(r));
    if (r.window != nullptr) {
        const WindowCall call(r);
        r.table->close(r.window);
    }
    r.window = nullptr;
    if (r.ds != nullptr) r.ds->work_due_ns = UINT64_MAX;
}

void write_text(void* context, std::string_view text) {
    const RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    r.system->write_text(r.system->context, text);
}

TimeOfDay time_of_day(void* context) {
    const RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    return r.system->time_of_day(r.system->context);
}

}  // namespace

bool open_graphics(void* context) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    if (r.window != nullptr) return true;
    if (r.settings->run.no_vga || r.table == nullptr) return false;
    zw_open_settings open{};
    open.size = sizeof open;
    open.fullscreen = r.settings->fullscreen ? 1 : 0;
    open.square_pixels = r.settings->square_pixels ? 1 : 0;
    open.scaling = r.settings->scaling;
    open.saver = r.settings->saver && !r.settings->idle_saver ? 1 : 0;
    open.idle_saver = r.settings->idle_saver ? 1 : 0;
    open.foreign_window = r.settings->foreign_window;
    open.display_lost = finish_guarded_work;
    std::array<char, 512> error{};
    r.open_failure = ZW_OPEN_NO_DISPLAY;
    {
        const WindowCall call(r);
        r.window = r.table->open(&open, &r.open_failure, error.data(), error.size());
    }
    if (r.window == nullptr) {
        error.back() = 0;
        report_error(r, error.data());
        if (r.open_failure == ZW_OPEN_CANNOT_DRAW) r.cannot_draw = true;
        return false;
    }
    {
        const WindowCall call(r);
        r.frames.period_ns = r.table->refresh_period_ns(r.window);
    }
    if (r.frames.period_ns == 0) r.frames.period_ns = frame_ns;
    r.title = TitleNotice{};
    if (recording_on(r)) notice(r, "recording " + file_part(r.settings->run.capture.record_file));
    r.keys = KeyPairing{};
    r.shown_any = false;
    r.must_redraw = true;
    const uint64_t now = now_ns(r);
    r.frames.next_ns = now;
    if (r.ds != nullptr) {
        rebase(r.pacer, now, r.ds->work_ns);
        r.look = LookRate{r.ds->work_ns, now, r.ds->work_ns, now};
        r.ds->work_due_ns = r.settings->unpaced
                                ? r.ds->work_ns + min_look_chunk_ns
                                : frame_work_due_ns(r.pacer, r.frames, now, r.ds->work_ns);
    }
    return true;
}

int run_realtime(const RealtimeSettings& settings, const zw_table* window, const System& system) {
    auto r = std::make_unique<RealtimeHost>();
    r->settings = &settings;
    r->table = window;
    r->system = &system;
    r->pacer.speed = settings.speed;
    r->start_ns = system.now_ns(system.context);
    if (settings.stats) keep_frame_intervals(r->stats);
    if (std::string error; !settings.run.capture.capture_dir.empty() &&
                           !capture_folder_usable(settings.run.capture.capture_dir, error)) {
        report_error(*r, error);
        return 2;
    }
    if (!begin_recording(*r)) return 1;

    Host host{
        .context = r.get(),
        .open_graphics = open_graphics,
        .close_graphics = close_graphics,
        .write_text = write_text,
        .attend = attend,
        .wait = wait,
        .time_of_day = time_of_day,
    };
    std::unique_ptr<DisplayState> ds = make_display(
        host, cycle_tail(settings.cycle_seconds, settings.run.arguments, settings.saver));
    r->ds = ds.get();
    if (settings.saver) {
        if (!start_saver(*r, *ds)) {
            drop_recording(*r);  // nothing was shown, and nothing of it stays behind
            return r->open_failure == ZW_OPEN_NO_SUCH_WINDOW ? 2 : 1;
        }
    } else if (settings.first_pattern) {
        r->pattern_after_first_key = *settings.first_pattern;
    }
    const RunOutcome outcome = run_reported(*ds);
    close_graphics(r.get());
    if (!outcome.failure.empty()) system.write_error(system.context, "zandrel: " + outcome.failure);
    if (settings.stats && window != nullptr) {
        const uint64_t wall_ns = system.now_ns(system.context) - r->start_ns;
        const double cpu = system.cpu_seconds != nullptr ? system.cpu_seconds(system.context) : 0.0;
        system.write_error(system.context, stats_line(r->stats, cpu, wall_ns));
    }
    const int failure = system.text_failure != nullptr ? system.text_failure(system.context) : 0;
    if (failure != 0) {
        system.write_error(system.context, std::string("zandrel: cannot write standard output: ") +
                                               std::strerror(failure));
        if (outcome.status == 0) return 1;
    }
    // A recording or a capture that could not be written is a failure of the run, and so is a
    // window that could show nothing.
    if ((r->record_failed || r->capture_failed || r->cannot_draw) && outcome.status == 0) return 1;
    return outcome.status;
}

}  // namespace zandrel
