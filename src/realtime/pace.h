// The arithmetic of a host that runs the program against a real clock: how modelled time
// maps onto wall time, when timer ticks fall, when a frame may be shown, how often an unpaced
// run looks at the clock, and the frame-interval figures of --stats. No clock is read here:
// every function is given the time, so all of it can be checked without waiting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/timing.h"

namespace zandrel {

// PC timer ticks in elapsed_ns: floor(elapsed * 1,193,182 / 65,536 s). Exact for any elapsed
// time, so ticks counted from one origin never drift.
uint64_t ticks_in(uint64_t elapsed_ns);
// The elapsed time at which tick n has passed: the least t with ticks_in(t) >= n.
uint64_t tick_time_ns(uint64_t n);

// The fastest pace a run may take unless the user accepts flashing: up to it, no pattern, no
// P over one and no switch of the shortest auto-cycle flashes more than three times a second
// over more than a quarter of a 10-degree field (the general-flash threshold of WCAG 2.3.1
// against photosensitive seizures); tests/realtime/flash_test.cpp measures it. At 6 the worst
// is B's, 10% of the field; switches of the auto-cycle cross the threshold from 7.3 on, and
// the patterns from 7.7: the margin is for orders of switches not tried.
inline constexpr double safe_speed_limit = 6;

// Modelled time follows the wall clock times speed: work w is due at
// wall_base + (w - work_base) / speed.
struct Pacer {
    double speed = 1.0;
    uint64_t wall_base_ns = 0;
    uint64_t work_base_ns = 0;
};

// Modelled work that one frame of wall time buys at this speed (at least 1 ns).
uint64_t frame_budget_ns(const Pacer& pacer);
// The wall time at which work_ns of modelled work is due.
uint64_t due_wall_ns(const Pacer& pacer, uint64_t work_ns);
// Starts counting afresh from this moment: no debt, no credit.
void rebase(Pacer& pacer, uint64_t now_ns, uint64_t work_ns);
// The modelled work due by wall time wall_ns (the least w with due_wall_ns(w) >= wall_ns).
uint64_t work_at_wall_ns(const Pacer& pacer, uint64_t wall_ns);
// How long to sleep before work_ns is due. A run more than one frame behind (a slow machine,
// a long wait for a key) is rebased instead of hurried: it never bursts to catch up.
uint64_t sleep_before_ns(Pacer& pacer, uint64_t now_ns, uint64_t work_ns);

// Frames on a beat of one period. A late frame keeps the beat (the next one comes on time),
// but never less than half a period after it; a frame more than a period late starts a new
// beat. A frame that finds the picture unchanged passes all the same, so a change waits for
// the next beat, as on a monitor.
//
// With scatter_ns set (unpaced runs), each frame falls due a pseudo-random time up to that
// much after its beat, the beat itself kept. A fast pattern's run is then caught at a new
// point each frame: on the exact beat, a run of C (a third of a millisecond, a fifth of it
// with nothing changing on the screen) was caught at nearly the same point frame after frame,
// and whole stretches of frames found the picture they had shown.
struct FrameClock {
    uint64_t period_ns = frame_ns;
    uint64_t next_ns = 0;  // the beat of the next frame
    uint64_t scatter_ns = 0;
    uint64_t late_ns = 0;  // how far after its beat the next frame falls due
    uint64_t seed = 0x9E3779B97F4A7C15u;
};

bool frame_due(const FrameClock& clock, uint64_t now_ns);
void frame_shown(FrameClock& clock, uint64_t now_ns);
// How long until the next frame may be shown (0 when it may be now).
uint64_t until_frame_ns(const FrameClock& clock, uint64_t now_ns);

// The work at which a paced host looks next: where the next frame falls in modelled time, so
// that every frame shows the work done up to its time, whatever the calls cost. Measured from
// the last look instead, the calls' overshoot would add up and the looks (and the pictures)
// fall behind the beat: calls of 5 ms gave a look every 15 ms, 66 pictures a second, not 70.
// At least one call away, at most a frame's budget.
uint64_t frame_work_due_ns(const Pacer& pacer, const FrameClock& clock, uint64_t now_ns,
                           uint64_t work_ns);
// When a paced host at a look wakes next, or nothing when it runs on: it sleeps off what the
// work is ahead of the clock, waking for every frame on the way, so that frames keep their
// beat whatever a single call costs. What is due before the next frame is not slept off
// here: the look at that frame's work does it, which saves a wake a frame.
std::optional<uint64_t> paced_wake_ns(Pacer& pacer, const FrameClock& clock, uint64_t now_ns,
                                      uint64_t work_ns);

// Unpaced runs read the clock once per chunk of modelled work, and the chunk is sized by wall
// time: what the measured rate of work does in half the time left until the next frame, at
// most a look interval. Within frame_approach_ns of the frame every charge looks, so the frame
// is taken at once when it falls due, at whatever point of its loop the pattern is. Sized by an
// amount of work instead, the looks fell on the same point of every run (the run's start,
// where the program polls twice and the host looks anyway) and the frames found the picture
// they had shown before: H showed 15 frames a second.
inline constexpr uint64_t look_interval_ns = 1'000'000;
inline constexpr uint64_t unpaced_scatter_ns = 2'000'000;
inline constexpr uint64_t frame_approach_ns = 20'000;
inline constexpr uint64_t rate_window_ns = 2'000'000;
inline constexpr uint64_t min_look_chunk_ns = 100'000;  // modelled; also the first chunk
inline constexpr uint64_t max_look_chunk_ns = 10 * ns_per_second;
uint64_t next_look_chunk_ns(uint64_t work_done_ns, uint64_t wall_passed_ns,
                            uint64_t until_frame_ns);
// Where the rate is measured from: the work and the wall time of an earlier look, and of a
// later one that takes its place once it is rate_window_ns old, so the rate always spans one
// to two windows. A window is longer than a run of the fastest patterns: within a run of C
// the work charged per wall second varies fiftyfold (the circles off the screen cost the
// clock nothing), and a rate taken over part of a run sent the looks far past the frame.
struct LookRate {
    uint64_t work_ns = 0;
    uint64_t wall_ns = 0;
    uint64_t next_work_ns = 0;
    uint64_t next_wall_ns = 0;
};
// The work at which an unpaced host looks next.
uint64_t next_look_due_ns(LookRate& rate, uint64_t now_ns, uint64_t work_ns,
                          uint64_t until_frame_ns);

// Intervals between frames shown while the picture keeps changing, in a histogram of 0.1 ms
// bins (the last bin takes all longer ones), so recording a frame never allocates. A picture
// that stands still ends a run: the pause before the next change is no frame interval.
struct FrameStats {
    static constexpr uint64_t bin_ns = 100'000;
    static constexpr size_t bins = 20'000;  // up to 2 s
    uint64_t frames = 0;
    uint64_t intervals = 0;
    uint64_t interval_total_ns = 0;
    uint64_t last_ns = 0;
    bool in_run = false;
    // Empty unless the percentiles are asked for (--stats): 80 KB that every window would
    // otherwise carry.
    std::vector<uint32_t> histogram;
};

// Keeps the intervals' histogram from now on, for interval_percentile_ms.
void keep_frame_intervals(FrameStats& stats);

void record_frame(FrameStats& stats, uint64_t now_ns);
// A frame was due and the picture had not changed.
void record_still(FrameStats& stats);
// Mean interval between frames in milliseconds; 0 without intervals.
double mean_interval_ms(const FrameStats& stats);
// The interval that this fraction of intervals does not exceed, to the upper edge of its bin,
// in milliseconds; 0 without intervals or without the histogram.
double interval_percentile_ms(const FrameStats& stats, double fraction);
// The line --stats ends a run with: the frames, their intervals, the CPU time in the run's.
std::string stats_line(const FrameStats& stats, double cpu_seconds, uint64_t wall_ns);

}  // namespace zandrel
