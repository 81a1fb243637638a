// The program runs on this thread and calls in only through the Host record: when a frame's
// worth of modelled work is spent (attend) and when it only waits for a key (wait). Both show
// the picture if it changed, keep the pace against the clock, turn window events into keys
// and count the timer ticks that have passed.
#include "realtime/realtime.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/runner.h"
#include "capture/colour.h"
#include "capture/gif_record.h"
#include "capture/snapshot.h"
#include "display/cost.h"
#include "display/display_state.h"
#include "display/input.h"
#include "realtime/changes.h"
#include "realtime/keymap.h"
#include "realtime/pace.h"
#include "realtime/saver.h"
#include "realtime/stop_signals.h"

namespace zandrel {

namespace {

struct RealtimeHost {
    const RealtimeSettings* settings = nullptr;
    const zw_table* table = nullptr;  // the window backend; nullptr for none
    const RealtimeSystem* system = nullptr;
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
    uint64_t waited_at_work_ns = UINT64_MAX;  // work_ns when the program last only waited

    // --record: every picture shown, at the time it was presented.
    std::unique_ptr<GifRecording> recording;
    bool record_failed = false;
    // Saver mode shows nothing until the keys it pressed at the start were taken: by then the
    // title and the palette's message are gone and the first pattern draws.
    bool holding = false;
    // --pattern in the window: its letter is pressed after the first key, which ends the title.
    char pattern_after_first_key = 0;
    int open_failure = 0;  // enum zw_open_failure of the last open that found no window
};

uint64_t now_ns(const RealtimeHost& r) {
    return r.system->now_ns(r.system->context);
}

// Marks a call into the window system, which may block on a server that does not answer.
struct WindowCall {
    const RealtimeHost& r;
    explicit WindowCall(const RealtimeHost& host) : r(host) {
        if (r.system->window_call != nullptr) r.system->window_call(r.system->context, true);
    }
    ~WindowCall() {
        if (r.system->window_call != nullptr) r.system->window_call(r.system->context, false);
    }
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;
};

// A signal asked the run to end: it ends from wherever the program is, with status 0.
void end_if_asked(const RealtimeHost& r) {
    if (r.system->stop_requested != nullptr && r.system->stop_requested(r.system->context))
        throw ProgramEnded{0};
}

char random_pattern(const RealtimeHost& r) {
    const uint64_t bits = r.system->entropy != nullptr ? r.system->entropy(r.system->context) : 0;
    return pick_pattern(bits ^ now_ns(r));
}

// SIGUSR1 in saver mode, once the first pattern draws; elsewhere it is only taken.
void restart_if_asked(RealtimeHost& r, DisplayState& ds) {
    if (r.system->take_restart == nullptr || !r.system->take_restart(r.system->context)) return;
    if (r.settings->saver && !r.holding) restart_cycle(ds, random_pattern(r));
}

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

std::tm process_local_time(void*);

void record_failure(RealtimeHost& r, const std::string& error) {
    r.system->write_error(r.system->context, "zandrel: " + error);
    r.record_failed = true;
}

void record_shown(RealtimeHost& r, uint64_t now) {
    if (r.recording == nullptr || !gif_recording(*r.recording)) return;
    if (!gif_add(*r.recording, r.shown_frame.data(), r.colours.data(), now))
        record_failure(r, r.recording->error);
}

void finish_recording(RealtimeHost& r, uint64_t now) {
    if (r.recording == nullptr || !gif_recording(*r.recording)) return;
    std::string error;
    if (!gif_finish(*r.recording, now, error)) record_failure(r, error);
}

// Print Screen: the picture on screen as an exact PNG, under a name not yet taken.
void save_screen(RealtimeHost& r, const DisplayState& ds) {
    const std::tm local = r.system->local_time != nullptr ? r.system->local_time(r.system->context)
                                                          : process_local_time(nullptr);
    const std::string& dir = r.settings->capture_dir;
    std::string path;
    for (int number = 1; number < 10'000; ++number) {
        path = capture_file_name(local, number);
        if (!dir.empty()) path = (dir.back() == '/' ? dir : dir + "/") + path;
        struct stat seen {};
        if (lstat(path.c_str(), &seen) != 0 && errno == ENOENT) break;
    }
    const bool shown = r.shown_any;
    std::string error;
    if (write_picture_png(shown ? r.shown_frame.data() : ds.frame.data(),
                          shown ? r.shown_palette : ds.palette,
                          capture_scale(r.settings->capture_4x3), path, error)) {
        r.system->write_error(r.system->context, "zandrel: saved the screen to " + path);
    } else {
        r.system->write_error(r.system->context, "zandrel: " + error);
    }
}

// Shows the picture when a frame may be shown and it changed (or the window lost it). Only
// the rectangles that changed go to the window; new colours recolour all of it.
void show_if_due(RealtimeHost& r, const DisplayState& ds, uint64_t now) {
    if (r.window == nullptr || !frame_due(r.frames, now)) return;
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
    if (changed) record_shown(r, now);
    frame_shown(r.frames, now);
    record_frame(r.stats, now);
}

void press_key(RealtimeHost& r, DisplayState& ds, KeyText key) {
    push_key(ds, key);  // a full buffer drops the key, as on the PC
    if (r.pattern_after_first_key != 0) {
        push_key(ds, KeyText::character(r.pattern_after_first_key));
        r.pattern_after_first_key = 0;
    }
}

bool next_event(RealtimeHost& r, zw_event& event) {
    const WindowCall call(r);
    return r.table->poll_event(r.window, &event) != 0;
}

// Window events to keys; the quit event ends the run from wherever the program is. Saver
// mode takes no input at all.
void pump_events(RealtimeHost& r, DisplayState& ds) {
    end_if_asked(r);
    restart_if_asked(r, ds);
    zw_event event;
    while (next_event(r, event)) {
        if (r.settings->saver && event.type != ZW_EVENT_QUIT && event.type != ZW_EVENT_EXPOSE)
            continue;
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
                if (event.key.scancode == ZW_SCANCODE_PRINTSCREEN) {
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
                    press_key(r, ds, key);
                }
                break;
            case ZW_EVENT_TEXT: {
                event.text[ZW_TEXT_SIZE - 1] = 0;
                std::array<KeyText, ZW_TEXT_SIZE> texts;
                size_t n = text_input(r.keys, event.text, texts.data(), texts.size());
                for (size_t i = 0; i < n; ++i)
                    press_key(r, ds, texts[i]);
                break;
            }
            default:
                break;
        }
    }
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
    // One poll with nothing done since the last one may be a turn that only chose what to
    // draw next (the first H); the second in a row is a program that waits.
    const bool still_waiting =
        r.waited_at_work_ns != UINT64_MAX && ds.work_ns == r.waited_at_work_ns + cost::poll_ns;
    uint64_t now = now_ns(r);
    show_if_due(r, ds, now);
    pump_events(r, ds);
    deliver_ticks(r, ds, now);
    auto ready = [&] {
        return ds.keyboard.count > 0 || (ds.event.pending && ds.event.state == EventState::armed);
    };
    if (still_waiting && !ready()) {
        uint64_t timeout = UINT64_MAX;  // nothing but a key is due
        if (ds.event.state != EventState::off) {
            const uint64_t next_tick = r.start_ns + tick_time_ns(r.ticks_delivered + 1);
            timeout = std::min(timeout, next_tick > now ? next_tick - now : 0);
        }
        if (r.must_redraw || picture_changed(r, ds))
            timeout = std::min(timeout, until_frame_ns(r.frames, now));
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
    r.waited_at_work_ns = ds.work_ns;
}

void close_graphics(void* context) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    finish_recording(r, now_ns(r));
    if (r.window != nullptr) {
        const WindowCall call(r);
        r.table->close(r.window);
    }
    r.window = nullptr;
    if (r.ds != nullptr) r.ds->work_due_ns = UINT64_MAX;
}

bool open_graphics(void* context) {
    RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    if (r.window != nullptr) return true;
    if (r.settings->no_vga || r.table == nullptr) return false;
    zw_open_settings open{};
    open.size = sizeof open;
    open.fullscreen = r.settings->fullscreen ? 1 : 0;
    open.square_pixels = r.settings->square_pixels ? 1 : 0;
    open.scaling = r.settings->sharp_scaling ? ZW_SCALING_SHARP : ZW_SCALING_NEAREST;
    open.saver = r.settings->saver && !r.settings->idle_saver ? 1 : 0;
    open.idle_saver = r.settings->idle_saver ? 1 : 0;
    open.foreign_window = r.settings->foreign_window;
    std::array<char, 512> error{};
    r.open_failure = ZW_OPEN_NO_DISPLAY;
    {
        const WindowCall call(r);
        r.window = r.table->open(&open, &r.open_failure, error.data(), error.size());
    }
    if (r.window == nullptr) {
        error.back() = 0;
        r.system->write_error(r.system->context, std::string("zandrel: ") + error.data());
        return false;
    }
    {
        const WindowCall call(r);
        r.frames.period_ns = r.table->refresh_period_ns(r.window);
    }
    if (r.frames.period_ns == 0) r.frames.period_ns = frame_ns;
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

void write_text(void* context, std::string_view text) {
    const RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    r.system->write_text(r.system->context, text);
}

TimeOfDay time_of_day(void* context) {
    const RealtimeHost& r = *static_cast<RealtimeHost*>(context);
    return r.system->time_of_day(r.system->context);
}

void report_stats(const RealtimeHost& r, uint64_t wall_ns) {
    const double cpu =
        r.system->cpu_seconds != nullptr ? r.system->cpu_seconds(r.system->context) : 0.0;
    std::array<char, 256> line{};
    std::snprintf(line.data(), line.size(),
                  "zandrel: %llu frames presented; frame interval mean %.1f ms, 99th percentile "
                  "%.1f ms; CPU time %.2f s in %.2f s",
                  static_cast<unsigned long long>(r.stats.frames), mean_interval_ms(r.stats),
                  interval_percentile_ms(r.stats, 0.99), cpu, static_cast<double>(wall_ns) / 1e9);
    r.system->write_error(r.system->context, line.data());
}

// The process's own world.
uint64_t process_now_ns(void*) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * ns_per_second + static_cast<uint64_t>(ts.tv_nsec);
}

void process_sleep_until_ns(void*, uint64_t wake_ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(wake_ns / ns_per_second);
    ts.tv_nsec = static_cast<long>(wake_ns % ns_per_second);
    // A signal cuts the sleep short; the caller looks at the events next, so that is fine.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

TimeOfDay process_time_of_day(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

// Standard output is the process's own, and so is the first failure to write it.
int process_output_failure = 0;

void process_write_text(void*, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return;
    if (process_output_failure == 0) process_output_failure = errno != 0 ? errno : EIO;
}

int process_text_failure(void*) {
    return process_output_failure;
}

void process_write_error(void*, std::string_view line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::tm process_local_time(void*) {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

double process_cpu_seconds(void*) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

uint64_t process_entropy(void*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(getpid()) << 32) ^
           static_cast<uint64_t>(now.tv_sec) * 1'000'000'007u ^ static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

RealtimeSystem process_system() {
    return RealtimeSystem{
        .context = nullptr,
        .now_ns = process_now_ns,
        .sleep_until_ns = process_sleep_until_ns,
        .time_of_day = process_time_of_day,
        .write_text = process_write_text,
        .write_error = process_write_error,
        .cpu_seconds = process_cpu_seconds,
        .text_failure = process_text_failure,
        .local_time = process_local_time,
        .stop_requested = [](void*) { return zandrel::stop_requested(); },
        .take_restart = [](void*) { return take_restart_request(); },
        .window_call =
            [](void*, bool begins) {
                if (begins) {
                    window_call_begins();
                } else {
                    window_call_ends();
                }
            },
        .entropy = process_entropy,
    };
}

int run_realtime(const RealtimeSettings& settings, const zw_table* window,
                 const RealtimeSystem& system) {
    auto r = std::make_unique<RealtimeHost>();
    r->settings = &settings;
    r->table = window;
    r->system = &system;
    r->pacer.speed = settings.speed;
    r->start_ns = system.now_ns(system.context);
    if (!settings.record_file.empty()) {
        r->recording = std::make_unique<GifRecording>();
        std::string error;
        if (!gif_begin(*r->recording, settings.record_file, capture_scale(settings.capture_4x3),
                       error)) {
            system.write_error(system.context, "zandrel: " + error);
            return 1;
        }
    }

    Host host{
        .context = r.get(),
        .open_graphics = open_graphics,
        .close_graphics = close_graphics,
        .write_text = write_text,
        .attend = attend,
        .wait = wait,
        .time_of_day = time_of_day,
    };
    std::unique_ptr<DisplayState> ds =
        make_display(host, cycle_tail(settings.cycle_seconds, settings.arguments, settings.saver));
    r->ds = ds.get();
    if (settings.saver) {
        // The window handed over is there, or the run ends before anything starts.
        if (!open_graphics(r.get())) return r->open_failure == ZW_OPEN_NO_SUCH_WINDOW ? 2 : 1;
        press_start_keys(*ds, settings.first_pattern.value_or(random_pattern(*r)));
        r->holding = true;
    } else if (settings.first_pattern) {
        r->pattern_after_first_key = *settings.first_pattern;
    }
    const RunOutcome outcome = run_reported(*ds);
    close_graphics(r.get());
    if (!outcome.failure.empty()) system.write_error(system.context, "zandrel: " + outcome.failure);
    if (settings.stats && window != nullptr)
        report_stats(*r, system.now_ns(system.context) - r->start_ns);
    const int failure = system.text_failure != nullptr ? system.text_failure(system.context) : 0;
    if (failure != 0) {
        system.write_error(system.context, std::string("zandrel: cannot write standard output: ") +
                                               std::strerror(failure));
        if (outcome.status == 0) return 1;
    }
    // A recording that could not be written is a failure of the run.
    if (r->record_failed && outcome.status == 0) return 1;
    return outcome.status;
}

}  // namespace zandrel
