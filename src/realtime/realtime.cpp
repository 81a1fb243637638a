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
#include "base/text.h"
#include "capture/colour.h"
#include "capture/snapshot.h"
#include "display/display_state.h"
#include "display/input.h"
#include "realtime/realtime_host.h"
#include "realtime/saver.h"

namespace zandrel {

namespace {

void deliver_ticks(RealtimeHost& host, DisplayState& ds, uint64_t now) {
    uint64_t total = ticks_in(now - host.start_ns);
    while (host.ticks_delivered < total) {
        auto n =
            static_cast<uint32_t>(std::min<uint64_t>(total - host.ticks_delivered, UINT32_MAX));
        clock_ticks(ds, n);
        host.ticks_delivered += n;
    }
}

bool picture_changed(const RealtimeHost& host, const DisplayState& ds) {
    return !host.shown_any || host.shown_palette != ds.palette ||
           std::memcmp(host.shown_frame.data(), ds.frame.data(), frame_bytes) != 0;
}

// Shows the picture when a frame may be shown and it changed (or the window lost it). Only
// the rectangles that changed go to the window; new colours recolour all of it.
void show_if_due(RealtimeHost& host, const DisplayState& ds, uint64_t now) {
    if (host.window == nullptr) return;
    update_title(host, ds, now);
    if (!frame_due(host.frames, now)) return;
    if (host.holding) {
        if (ds.keyboard.count > 0) {
            frame_shown(host.frames, now);  // the beat goes on, with nothing to show yet
            return;
        }
        host.holding = false;
    }
    const bool recoloured = !host.shown_any || host.shown_palette != ds.palette;
    const int64_t rect_cost = rect_cost_of(*host.table, host.window);
    const size_t changes = recoloured ? 0
                                      : find_changes(host.shown_frame.data(), ds.frame.data(),
                                                     host.changed, rect_cost);
    const bool changed = recoloured || changes > 0;
    if (!changed && !host.must_redraw) {
        frame_shown(host.frames, now);  // the beat goes on: a change waits for the next frame
        record_still(host.stats);
        return;
    }
    if (changed) {
        if (recoloured) {
            host.colours = colours_of(ds.palette);
            host.shown_frame = ds.frame;
        } else {
            copy_changes(ds.frame.data(), host.shown_frame.data(), host.changed.data(), changes);
        }
        host.shown_palette = ds.palette;
        host.shown_any = true;
    }
    const bool whole = recoloured || host.must_redraw || host.settings->whole_presents;
    {
        const WindowCall call(host);
        // A picture that did not reach the window is shown whole next time.
        host.must_redraw =
            host.table->present(host.window, host.shown_frame.data(), host.colours.data(),
                                whole ? nullptr : host.changed.data(), whole ? 0 : changes) != 0;
    }
    if (changed) record_shown(host, now, host.changed.data(), changes);
    frame_shown(host.frames, now);
    record_frame(host.stats, now);
}

void set_next_attend(RealtimeHost& host, DisplayState& ds, uint64_t now) {
    if (host.settings->unpaced) {
        host.frames.scatter_ns = unpaced_scatter_ns;
        ds.work_due_ns =
            next_look_due_ns(host.look, now, ds.work_ns, until_frame_ns(host.frames, now));
    } else {
        ds.work_due_ns = frame_work_due_ns(host.pacer, host.frames, now, ds.work_ns);
    }
}

void attend(void* context, DisplayState& ds) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    if (host.window == nullptr) {
        ds.work_due_ns = UINT64_MAX;  // nothing to show, nothing to pace
        return;
    }
    uint64_t now = now_ns(host);
    show_if_due(host, ds, now);
    pump_events(host, ds);
    if (!host.settings->unpaced) {
        // Sleep off what the work is ahead of the clock, waking for every frame on the way
        // (which also keeps the window alive through a long sleep).
        while (std::optional<uint64_t> wake =
                   paced_wake_ns(host.pacer, host.frames, now, ds.work_ns)) {
            host.system->sleep_until_ns(host.system->context, *wake);
            end_if_asked(host);
            now = now_ns(host);
            pump_events(host, ds);
            show_if_due(host, ds, now);
        }
    }
    deliver_ticks(host, ds, now);
    set_next_attend(host, ds, now);
}

void wait(void* context, DisplayState& ds) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    if (host.window == nullptr) {
        // Nothing can deliver a key without a window; do not spin meanwhile.
        host.system->sleep_until_ns(host.system->context, now_ns(host) + frame_ns);
        end_if_asked(host);
        return;
    }
    uint64_t now = now_ns(host);
    show_if_due(host, ds, now);
    pump_events(host, ds);
    deliver_ticks(host, ds, now);
    auto ready = [&] {
        return ds.keyboard.count > 0 || (ds.event.pending && ds.event.state == EventState::armed);
    };
    if (program_idle(ds) && !ready()) {
        uint64_t timeout = UINT64_MAX;  // nothing but a key is due
        if (ds.event.state != EventState::off) {
            const uint64_t next_tick = host.start_ns + tick_time_ns(host.ticks_delivered + 1);
            timeout = std::min(timeout, next_tick > now ? next_tick - now : 0);
        }
        if (host.must_redraw || picture_changed(host, ds))
            timeout = std::min(timeout, until_frame_ns(host.frames, now));
        if (const uint64_t title_due = next_title_change_ns(host.title, ds.keyboard.count > 0, now);
            title_due != UINT64_MAX) {
            timeout = std::min(timeout, title_due - now);
        }
        const uint32_t ms = timeout == UINT64_MAX
                                ? ZW_WAIT_FOR_EVENT
                                : static_cast<uint32_t>(std::min<uint64_t>(
                                      (timeout + 999'999) / 1'000'000, ZW_WAIT_FOR_EVENT - 1));
        if (ms > 0) {
            const WindowCall call(host);
            host.table->wait_event(host.window, ms);
        }
        now = now_ns(host);
        pump_events(host, ds);
        show_if_due(host, ds, now);
        deliver_ticks(host, ds, now);
        // Time spent waiting is not owed to the pace.
        rebase(host.pacer, now, ds.work_ns);
        set_next_attend(host, ds, now);
    }
}

void close_graphics(void* context) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    if (host.system->stop_requested != nullptr &&
        host.system->stop_requested(host.system->context)) {
        finish_recording_at_stop(host);
    } else {
        guard_work(nullptr, nullptr, {});  // finished here, on the way out of the graphics mode
        finish_recording(host, now_ns(host));
    }
    if (host.window != nullptr) {
        const WindowCall call(host);
        host.table->close(host.window);
    }
    host.window = nullptr;
    if (host.ds != nullptr) host.ds->work_due_ns = UINT64_MAX;
}

void write_text(void* context, std::string_view text) {
    const RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    host.system->write_text(host.system->context, text);
}

TimeOfDay time_of_day(void* context) {
    const RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    return host.system->time_of_day(host.system->context);
}

}  // namespace

bool open_graphics(void* context) {
    RealtimeHost& host = *static_cast<RealtimeHost*>(context);
    if (host.window != nullptr) return true;
    if (host.run->no_vga || host.table == nullptr) return false;
    zw_open_settings open = host.settings->window;
    open.size = sizeof open;
    open.display_lost = [] { finish_guarded_work(lost_display_last_work_ns); };
    std::array<char, 512> error{};
    host.open_failure = ZW_OPEN_NO_DISPLAY;
    {
        const WindowCall call(host);
        host.window = host.table->open(&open, &host.open_failure, error.data(), error.size());
    }
    if (host.window == nullptr) {
        error.back() = 0;
        // The module's words may carry what the environment or a server said.
        report_error(host, escaped(error.data()));
        if (host.open_failure == ZW_OPEN_CANNOT_DRAW) host.cannot_draw = true;
        return false;
    }
    {
        const WindowCall call(host);
        host.frames.period_ns = host.table->refresh_period_ns(host.window);
    }
    if (host.frames.period_ns == 0) host.frames.period_ns = frame_ns;
    host.title = TitleNotice{};
    if (recording_on(host)) notice(host, "recording " + file_part(host.run->capture.record_file));
    host.keys = KeyPairing{};
    host.shown_any = false;
    host.must_redraw = true;
    const uint64_t now = now_ns(host);
    host.frames.next_ns = now;
    if (host.ds != nullptr) {
        rebase(host.pacer, now, host.ds->work_ns);
        host.look = LookRate{host.ds->work_ns, now, host.ds->work_ns, now};
        host.ds->work_due_ns = host.settings->unpaced ? host.ds->work_ns + min_look_chunk_ns
                                                      : frame_work_due_ns(host.pacer, host.frames,
                                                                          now, host.ds->work_ns);
    }
    return true;
}

int run_realtime(const RunSettings& run, const RealtimeSettings& settings, const zw_table* window,
                 const System& system) {
    auto host = std::make_unique<RealtimeHost>();
    // A recording still in the last work's hands keeps what that uses until the process ends.
    struct KeepLost {
        std::unique_ptr<RealtimeHost>& host;
        ~KeepLost() {
            if (host != nullptr && host->recording_lost) (void)host.release();
        }
    } keep_lost{host};
    host->run = &run;
    host->settings = &settings;
    host->saver = saver_mode(settings);
    host->table = window;
    host->system = &system;
    host->pacer.speed = settings.speed;
    host->start_ns = system.now_ns(system.context);
    if (settings.stats) keep_frame_intervals(host->stats);
    if (std::string error; !run.capture.capture_dir.empty() &&
                           !capture_folder_usable(run.capture.capture_dir, error)) {
        report_error(*host, error);
        return 2;
    }
    if (!begin_recording(*host)) return 1;

    Host calls{
        .context = host.get(),
        .open_graphics = open_graphics,
        .close_graphics = close_graphics,
        .write_text = write_text,
        .attend = attend,
        .wait = wait,
        .time_of_day = time_of_day,
    };
    std::unique_ptr<DisplayState> ds =
        make_display(calls, cycle_tail(run.cycle_seconds, run.arguments, host->saver));
    host->ds = ds.get();
    if (host->saver) {
        if (!start_saver(*host, *ds)) {
            drop_recording(*host);  // nothing was shown, and nothing of it stays behind
            if (host->open_failure == ZW_OPEN_ALREADY_COVERED) return 0;
            return host->open_failure == ZW_OPEN_NO_SUCH_WINDOW ? 2 : 1;
        }
    } else {
        host->pattern_after_first_key = run.first_pattern;
    }
    const RunOutcome outcome = run_reported(*ds);
    close_graphics(host.get());
    if (!outcome.failure.empty()) system.write_error(system.context, "zandrel: " + outcome.failure);
    if (settings.stats && window != nullptr) {
        const uint64_t wall_ns = system.now_ns(system.context) - host->start_ns;
        const double cpu = system.cpu_seconds != nullptr ? system.cpu_seconds(system.context) : 0.0;
        system.write_error(system.context, stats_line(host->stats, cpu, wall_ns));
    }
    const int failure = system.text_failure != nullptr ? system.text_failure(system.context) : 0;
    if (failure != 0) {
        system.write_error(system.context, std::string("zandrel: cannot write standard output: ") +
                                               std::strerror(failure));
        if (outcome.status == 0) return 1;
    }
    // A recording or a capture that could not be written is a failure of the run, and so is a
    // window that could show nothing.
    if ((host->record_failed || host->capture_failed || host->cannot_draw) && outcome.status == 0)
        return 1;
    return outcome.status;
}

}  // namespace zandrel
