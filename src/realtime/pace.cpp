/*
 * Turns times handed in by the caller into ticks, due times, frame beats and frame figures,
 * keeping what must last in the caller's Pacer, FrameClock, LookRate and FrameStats. A paced run
 * maps work to wall time through the Pacer's two bases: frame_work_due_ns says at which work to
 * look, and paced_wake_ns whether to sleep then. An unpaced run sizes its looks by the work rate
 * measured between earlier ones. Either way, frame_shown must follow each frame shown, since it
 * alone moves the beat on.
 */
#include "realtime/pace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zandrel {

namespace {

// The timer's rate as a fraction: 1,193,182 ticks in 65,536 seconds.
constexpr unsigned __int128 tick_numerator = 1'193'182;
// The 128-bit type carries into the products below: in 64 bits, elapsed_ns times the numerator
// would overflow after about 4.3 hours.
constexpr unsigned __int128 tick_denominator =
    static_cast<unsigned __int128>(65'536) * ns_per_second;

}  // namespace

uint64_t ticks_in(uint64_t elapsed_ns) {
    return static_cast<uint64_t>(elapsed_ns * tick_numerator / tick_denominator);
}

// Rounds up, where ticks_in rounds down: tick 1 falls at 54,925,401.15 ns, so the answer is
// 54,925,402; one nanosecond less would still count as tick 0.
uint64_t tick_time_ns(uint64_t n) {
    unsigned __int128 scaled = n * tick_denominator;
    return static_cast<uint64_t>((scaled + tick_numerator - 1) / tick_numerator);
}

// The floor of 1 also keeps the bounds of the clamp in frame_work_due_ns in order at very low
// speeds.
uint64_t frame_budget_ns(const Pacer& pacer) {
    double budget = std::floor(static_cast<double>(frame_ns) * pacer.speed);
    return budget < 1 ? 1 : static_cast<uint64_t>(budget);
}

// Work at or before the base is due at the base, which also keeps the unsigned subtraction from
// wrapping. Speed must be above zero; at speed 2, 10 ms of work past the base is due 5 ms after
// it.
uint64_t due_wall_ns(const Pacer& pacer, uint64_t work_ns) {
    if (work_ns <= pacer.work_base_ns) return pacer.wall_base_ns;
    double wall = static_cast<double>(work_ns - pacer.work_base_ns) / pacer.speed;
    return pacer.wall_base_ns + static_cast<uint64_t>(wall);
}

// Inverts due_wall_ns by estimate and correction: the first loop steps down to the least work that
// fits, the second up if the estimate fell short. At speed 3, 1 ns of wall time gives 3 ns of
// work, as 2 ns would be due at 0.
uint64_t work_at_wall_ns(const Pacer& pacer, uint64_t wall_ns) {
    if (wall_ns <= pacer.wall_base_ns) return pacer.work_base_ns;
    const double work = static_cast<double>(wall_ns - pacer.wall_base_ns) * pacer.speed;
    uint64_t at = pacer.work_base_ns + static_cast<uint64_t>(std::ceil(work));
    // The two roundings may disagree by a nanosecond; due_wall_ns has the last word.
    while (at > pacer.work_base_ns && due_wall_ns(pacer, at - 1) >= wall_ns)
        --at;
    while (due_wall_ns(pacer, at) < wall_ns)
        ++at;
    return at;
}

void rebase(Pacer& pacer, uint64_t now_ns, uint64_t work_ns) {
    pacer.wall_base_ns = now_ns;
    pacer.work_base_ns = work_ns;
}

// A lag of up to one frame returns 0 and leaves the bases alone, so later work makes it up by not
// sleeping.
uint64_t sleep_before_ns(Pacer& pacer, uint64_t now_ns, uint64_t work_ns) {
    uint64_t due = due_wall_ns(pacer, work_ns);
    if (due >= now_ns) return due - now_ns;
    if (now_ns - due > frame_ns) rebase(pacer, now_ns, work_ns);
    return 0;
}

bool frame_due(const FrameClock& clock, uint64_t now_ns) {
    return now_ns >= clock.next_ns + clock.late_ns;
}

// With a period of 14 and a beat at 100, a frame shown at 103 leaves the next at 114; one at 110
// moves it to 117, half a period on; one at 115 starts a new beat at 129.
void frame_shown(FrameClock& clock, uint64_t now_ns) {
    clock.next_ns += clock.period_ns;
    if (clock.next_ns <= now_ns) {
        clock.next_ns = now_ns + clock.period_ns;
    } else {
        clock.next_ns = std::max(clock.next_ns, now_ns + clock.period_ns / 2);
    }
    clock.late_ns = 0;
    // late_ns stays below scatter_ns. The seed must not be zero, since the shifts would then yield
    // zero for ever.
    if (clock.scatter_ns > 0) {
        // xorshift: any spread will do, as long as it does not follow the beat.
        clock.seed ^= clock.seed << 13;
        clock.seed ^= clock.seed >> 7;
        clock.seed ^= clock.seed << 17;
        clock.late_ns = clock.seed % clock.scatter_ns;
    }
}

uint64_t until_frame_ns(const FrameClock& clock, uint64_t now_ns) {
    return frame_due(clock, now_ns) ? 0 : clock.next_ns + clock.late_ns - now_ns;
}

uint64_t frame_work_due_ns(const Pacer& pacer, const FrameClock& clock, uint64_t now_ns,
                           uint64_t work_ns) {
    // A beat already passed gives 0, which the clamp raises to work_ns + 1, so the look comes at
    // once.
    const uint64_t at = clock.next_ns > now_ns ? work_at_wall_ns(pacer, clock.next_ns) : 0;
    return std::clamp(at, work_ns + 1, work_ns + frame_budget_ns(pacer));
}

// May rebase the pacer through sleep_before_ns. The wake is at most one frame away and not past a
// beat still to come, so a long sleep is taken in pieces, each needing a new call.
std::optional<uint64_t> paced_wake_ns(Pacer& pacer, const FrameClock& clock, uint64_t now_ns,
                                      uint64_t work_ns) {
    const uint64_t sleep = sleep_before_ns(pacer, now_ns, work_ns);
    if (sleep == 0 || now_ns + sleep < clock.next_ns) return std::nullopt;
    uint64_t wake = now_ns + std::min(sleep, frame_ns);
    if (clock.next_ns > now_ns) wake = std::min(wake, clock.next_ns);
    return wake;
}

// Work per wall nanosecond times the wall time aimed for: 50 ms of work in 1 ms, with 14 ms left,
// aims at 1 ms and gives a 50 ms chunk.
uint64_t next_look_chunk_ns(uint64_t work_done_ns, uint64_t wall_passed_ns,
                            uint64_t until_frame_ns) {
    if (until_frame_ns <= frame_approach_ns) return 1;  // the next charge looks
    const double aim = static_cast<double>(std::min(until_frame_ns / 2, look_interval_ns));
    // No time seen yet: grow twofold, so one short measurement cannot blind the next frame.
    double chunk = 2.0 * static_cast<double>(work_done_ns);
    if (wall_passed_ns > 0)
        chunk = static_cast<double>(work_done_ns) / static_cast<double>(wall_passed_ns) * aim;
    chunk = std::clamp(chunk, static_cast<double>(min_look_chunk_ns),
                       static_cast<double>(max_look_chunk_ns));
    return static_cast<uint64_t>(chunk);
}

uint64_t next_look_due_ns(LookRate& rate, uint64_t now_ns, uint64_t work_ns,
                          uint64_t until_frame_ns) {
    const uint64_t chunk =
        next_look_chunk_ns(work_ns - rate.work_ns, now_ns - rate.wall_ns, until_frame_ns);
    // Moved on only after the chunk is computed, so that this look still measures from the older
    // point. The later look becomes the start and the present one takes its place.
    if (now_ns - rate.next_wall_ns >= rate_window_ns)
        rate = LookRate{rate.next_work_ns, rate.next_wall_ns, work_ns, now_ns};
    return work_ns + chunk;
}

// Allocates the bins here and clears earlier counts; the vector is thus either empty or exactly
// bins long, which the indexing relies on.
void keep_frame_intervals(FrameStats& stats) {
    stats.histogram.assign(FrameStats::bins, 0);
}

void record_frame(FrameStats& stats, uint64_t now_ns) {
    // The first frame of a run has no predecessor and adds no interval. A clock that steps back
    // counts as an interval of 0, and 14.3 ms goes into bin 143.
    if (stats.in_run) {
        uint64_t interval = now_ns >= stats.last_ns ? now_ns - stats.last_ns : 0;
        size_t bin = std::min<uint64_t>(interval / FrameStats::bin_ns, FrameStats::bins - 1);
        if (!stats.histogram.empty()) ++stats.histogram[bin];
        ++stats.intervals;
        stats.interval_total_ns += interval;
    }
    stats.last_ns = now_ns;
    stats.in_run = true;
    ++stats.frames;
}

void record_still(FrameStats& stats) {
    stats.in_run = false;
}

double mean_interval_ms(const FrameStats& stats) {
    if (stats.intervals == 0) return 0;
    return static_cast<double>(stats.interval_total_ns) / 1e6 /
           static_cast<double>(stats.intervals);
}

double interval_percentile_ms(const FrameStats& stats, double fraction) {
    if (stats.intervals == 0 || stats.histogram.empty()) return 0;
    const uint64_t intervals = stats.intervals;
    // The rank of the wanted interval, rounded up: of 50 intervals, 0.99 asks for the 50th. The
    // clamp makes a fraction of 0 mean the shortest.
    uint64_t wanted = static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(intervals)));
    wanted = std::clamp<uint64_t>(wanted, 1, intervals);
    uint64_t seen = 0;
    for (size_t bin = 0; bin < FrameStats::bins; ++bin) {
        seen += stats.histogram[bin];
        if (seen >= wanted) return static_cast<double>((bin + 1) * FrameStats::bin_ns) / 1e6;
    }
    // Reached when the histogram holds fewer intervals than were counted, as when it was switched
    // on after recording began.
    return static_cast<double>(FrameStats::bins * FrameStats::bin_ns) / 1e6;
}

// Without a histogram the percentile prints as 0.0.
std::string stats_line(const FrameStats& stats, double cpu_seconds, uint64_t wall_ns) {
    std::array<char, 256> line{};
    std::snprintf(line.data(), line.size(),
                  "zandrel: %llu frames presented; frame interval mean %.1f ms, 99th percentile "
                  "%.1f ms; CPU time %.2f s in %.2f s",
                  static_cast<unsigned long long>(stats.frames), mean_interval_ms(stats),
                  interval_percentile_ms(stats, 0.99), cpu_seconds,
                  static_cast<double>(wall_ns) / 1e9);
    return line.data();
}

}  // namespace zandrel
