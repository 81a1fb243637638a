#include "realtime/pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zandrel {
namespace {

constexpr uint64_t ms = 1'000'000;

// One tick is 65,536 / 1,193,182 s = 54.925402 ms (rounded up to the nanosecond).
TEST(PaceTest, TicksFollowTheTimerRateExactly) {
    EXPECT_EQ(tick_time_ns(1), 54'925'402u);
    EXPECT_EQ(ticks_in(54'925'401), 0u);
    EXPECT_EQ(ticks_in(54'925'402), 1u);
    EXPECT_EQ(ticks_in(ns_per_second), 18u);                 // 18.2065 a second
    EXPECT_EQ(ticks_in(3600 * ns_per_second), 65'543u);      // 65,543.4 an hour
    EXPECT_EQ(ticks_in(86400 * ns_per_second), 1'573'042u);  // a day: no drift creeps in
    for (uint64_t n : {1ull, 2ull, 18ull, 91ull, 182ull, 109'218ull, 1'573'042ull, 50'000'000ull}) {
        EXPECT_EQ(ticks_in(tick_time_ns(n)), n) << n;
        EXPECT_EQ(ticks_in(tick_time_ns(n) - 1), n - 1) << n;
    }
}

TEST(PaceTest, FrameBudgetScalesWithSpeed) {
    struct Case {
        double speed;
        uint64_t budget;
    };
    for (Case c : {Case{1, 14'285'714}, Case{0.1, 1'428'571}, Case{2.5, 35'714'285},
                   Case{100, 1'428'571'400}}) {
        Pacer pacer{c.speed, 0, 0};
        EXPECT_EQ(frame_budget_ns(pacer), c.budget) << c.speed;
    }
}

TEST(PaceTest, SleepsOffWhatTheWorkIsAheadOfTheClock) {
    // At speed 2, 20 ms of modelled work takes 10 ms of wall time.
    Pacer pacer{2.0, 1000 * ms, 500 * ms};
    EXPECT_EQ(due_wall_ns(pacer, 520 * ms), 1010 * ms);
    EXPECT_EQ(sleep_before_ns(pacer, 1004 * ms, 520 * ms), 6 * ms);
    EXPECT_EQ(sleep_before_ns(pacer, 1010 * ms, 520 * ms), 0u);
    EXPECT_EQ(pacer.wall_base_ns, 1000 * ms) << "on time: the base stays";
}

TEST(PaceTest, FallingBehindRebasesInsteadOfBursting) {
    struct Case {
        const char* what;
        uint64_t now_ms;
        bool rebased;
    };
    // Work of 100 ms at speed 1, due at 1100 ms.
    for (Case c : {Case{"a little late: catch up", 1100 + 14, false},
                   Case{"more than a frame late", 1100 + 15, true},
                   Case{"after a long wait for a key", 9000, true}}) {
        Pacer pacer{1.0, 1000 * ms, 0};
        EXPECT_EQ(sleep_before_ns(pacer, c.now_ms * ms, 100 * ms), 0u) << c.what;
        EXPECT_EQ(pacer.wall_base_ns == c.now_ms * ms, c.rebased) << c.what;
        if (c.rebased) {
            // The next frame's work is due one frame from now, not at once.
            EXPECT_EQ(sleep_before_ns(pacer, c.now_ms * ms, 100 * ms + frame_ns), frame_ns)
                << c.what;
        }
    }
}

TEST(PaceTest, WorkAtWallIsTheLeastWorkDueByThen) {
    struct Case {
        double speed;
        uint64_t wall_after_base, work_after_base;
    };
    for (Case c : {Case{1, 0, 0}, Case{1, frame_ns, frame_ns}, Case{2, 10 * ms, 20 * ms},
                   Case{0.5, 10 * ms, 5 * ms},
                   // due(2) = floor(2 / 2.5) = 0, due(3) = floor(3 / 2.5) = 1
                   Case{2.5, 1, 3}, Case{0.1, 3, 1}}) {
        Pacer pacer{c.speed, 1000 * ms, 500 * ms};
        const uint64_t work = work_at_wall_ns(pacer, 1000 * ms + c.wall_after_base);
        EXPECT_EQ(work, 500 * ms + c.work_after_base) << c.speed << " " << c.wall_after_base;
    }
    Pacer pacer{2, 1000 * ms, 500 * ms};
    EXPECT_EQ(work_at_wall_ns(pacer, 900 * ms), 500 * ms) << "before the base";
}

TEST(PaceTest, LooksFallOnTheWorkOfTheNextFrame) {
    struct Case {
        const char* what;
        double speed;
        uint64_t next_frame_ms, work_ms, due_ns;
    };
    // The clock is at 1000 ms, where 0 ms of work is due.
    for (Case c : {
             Case{"the frame's time in work", 1, 1010, 0, 10 * ms},
             Case{"at twice the speed", 2, 1010, 0, 20 * ms},
             Case{"work ahead, still short of the frame", 1, 1010, 4, 10 * ms},
             Case{"work already past the frame: one more call", 1, 1010, 12, 12 * ms + 1},
             Case{"a frame due now: one more call", 1, 1000, 3, 3 * ms + 1},
             Case{"never more than a frame's budget", 1, 1100, 0, 14'285'714},
         }) {
        Pacer pacer{c.speed, 1000 * ms, 0};
        FrameClock clock{frame_ns, c.next_frame_ms * ms};
        EXPECT_EQ(frame_work_due_ns(pacer, clock, 1000 * ms, c.work_ms * ms), c.due_ns) << c.what;
    }
}

struct PacedRun {
    uint64_t pictures = 0;  // frames that showed new work
    uint64_t wakes = 0;
    uint64_t work_ns = 0;
};

// Ten seconds of a paced window whose program makes calls of call_ns each, every one
// changing the picture, and whose sleeps wake 50 us late.
PacedRun run_paced(uint64_t call_ns, double speed) {
    constexpr uint64_t start = ns_per_second;
    Pacer pacer{speed, start, 0};
    FrameClock clock{frame_ns, start};
    PacedRun run;
    uint64_t now = start;
    uint64_t shown_work = 0;
    auto show_if_due = [&] {
        if (!frame_due(clock, now)) return;
        frame_shown(clock, now);
        if (run.work_ns != shown_work) ++run.pictures;
        shown_work = run.work_ns;
    };
    uint64_t due = frame_work_due_ns(pacer, clock, now, 0);
    while (now < start + 10 * ns_per_second) {
        run.work_ns += call_ns;
        if (run.work_ns < due) continue;
        show_if_due();
        while (std::optional<uint64_t> wake = paced_wake_ns(pacer, clock, now, run.work_ns)) {
            EXPECT_GT(*wake, now);
            now = *wake + 50'000;
            ++run.wakes;
            show_if_due();
        }
        due = frame_work_due_ns(pacer, clock, now, run.work_ns);
    }
    return run;
}

TEST(PaceTest, EveryFrameShowsTheWorkUpToItsTime) {
    struct Case {
        const char* what;
        uint64_t call_ns;
        double speed;
        uint64_t pictures;  // in ten seconds
    };
    for (Case c : {
             // A vertical line of pattern H: a call, 200 pixels and a key poll. Looks taken a
             // frame's budget after the last one came every three lines, 15.075 ms.
             Case{"lines of 5.025 ms", 20'000 + 200 * 25'000 + 5'000, 1.0, 700},
             Case{"many small calls", 100'000, 1.0, 700},
             Case{"four times as fast", 5'025'000, 4.0, 700},
             // A line takes 16.75 ms of wall time: every line, 597 of them, is a picture.
             Case{"slower than the frames", 5'025'000, 0.3, 597},
             Case{"calls of two frames' work", 2 * frame_ns, 1.0, 350},
         }) {
        const PacedRun run = run_paced(c.call_ns, c.speed);
        EXPECT_NEAR(static_cast<double>(run.pictures), static_cast<double>(c.pictures), 1)
            << c.what;
        // One wake a frame at most, and the work keeps to the clock within a call and a frame.
        EXPECT_LE(run.wakes, 702u) << c.what;
        const double kept = static_cast<double>(run.work_ns) / (10 * ns_per_second * c.speed);
        EXPECT_NEAR(kept, 1.0,
                    static_cast<double>(c.call_ns + frame_budget_ns(Pacer{c.speed, 0, 0})) /
                        (10 * ns_per_second * c.speed))
            << c.what;
    }
}

// Counts the frames shown in 700 periods (ten seconds) when the host looks every step_ns, every
// other look coming late_ns late.
int frames_in_700_periods(uint64_t step_ns, uint64_t late_ns) {
    FrameClock clock;
    int shown = 0;
    uint64_t looks = 0;
    for (uint64_t t = 0; t < 700 * frame_ns; t += step_ns) {
        uint64_t now = looks++ % 2 == 1 ? t + late_ns : t;
        if (frame_due(clock, now)) {
            frame_shown(clock, now);
            ++shown;
        }
    }
    return shown;
}

TEST(PaceTest, FramesComeOnABeatOfOnePeriod) {
    EXPECT_EQ(frames_in_700_periods(1 * ms, 0), 700) << "frequent looks";
    EXPECT_EQ(frames_in_700_periods(frame_ns, 5 * ms), 700) << "a look a frame, some late";
    EXPECT_EQ(frames_in_700_periods(100 * ms, 0), 100) << "slow looks: one frame each";
}

TEST(PaceTest, ALateFrameKeepsTheBeatButNoBurst) {
    FrameClock clock{frame_ns, 0};
    frame_shown(clock, 0);
    EXPECT_FALSE(frame_due(clock, 10 * ms));
    EXPECT_EQ(until_frame_ns(clock, 10 * ms), frame_ns - 10 * ms);

    // 4 ms late: the next one still comes on the beat.
    frame_shown(clock, frame_ns + 4 * ms);
    EXPECT_EQ(clock.next_ns, 2 * frame_ns);
    // 12 ms late: not within half a period of the last.
    frame_shown(clock, 2 * frame_ns + 12 * ms);
    EXPECT_EQ(clock.next_ns, 2 * frame_ns + 12 * ms + frame_ns / 2);
    // Far behind: a new beat from now.
    frame_shown(clock, 500 * ms);
    EXPECT_FALSE(frame_due(clock, 500 * ms + frame_ns - 1));
    EXPECT_TRUE(frame_due(clock, 500 * ms + frame_ns));
}

TEST(PaceTest, UnpacedLooksAimAtTheNextFrameByWallTime) {
    struct Case {
        const char* what;
        uint64_t work, wall, until_frame, chunk;
    };
    for (const Case& c : {
             Case{"half the time left, at the rate measured", 10 * ms, 1 * ms, 1 * ms, 5 * ms},
             Case{"at most a look interval", 10 * ms, 1 * ms, 10 * ms, 10 * ms},
             Case{"a slow stretch shrinks the chunk at once", 50 * ms, 10 * ms, 10 * ms, 5 * ms},
             Case{"near the frame every charge looks", 10 * ms, 1 * ms, frame_approach_ns, 1},
             Case{"a frame due now: every charge looks", 10 * ms, 1 * ms, 0, 1},
             Case{"no time seen: twofold", 10 * ms, 0, 10 * ms, 20 * ms},
             Case{"never below the floor", 1000, 1 * ms, 10 * ms, min_look_chunk_ns},
             Case{"never above the ceiling", 8 * ns_per_second, 1, 10 * ms, max_look_chunk_ns},
         }) {
        EXPECT_EQ(next_look_chunk_ns(c.work, c.wall, c.until_frame), c.chunk) << c.what;
    }
}

// A pattern whose run is run_work of modelled work in charges of charge_ns, done at
// work_per_wall times wall time. The program
// itself makes the host look at the start of every run (it polls twice there), and the host
// looks when its chunk is spent; a frame due at a look is taken there. Returns the frames in
// 700 periods that showed a picture other than the one before.
struct Pattern {
    uint64_t run_work, charge_ns, work_per_wall;
};

int changed_frames_in_700_periods(const Pattern& p) {
    // Taken at the same point of the run, a frame shows the same picture.
    auto picture_at = [&](uint64_t work) { return work % p.run_work; };
    FrameClock clock;
    clock.scatter_ns = unpaced_scatter_ns;
    LookRate rate;
    uint64_t due = min_look_chunk_ns;
    uint64_t shown = UINT64_MAX;
    int changed = 0;
    for (uint64_t work = 0;; work = std::min((work / p.run_work + 1) * p.run_work,
                                             (due + p.charge_ns - 1) / p.charge_ns * p.charge_ns)) {
        const uint64_t now = work / p.work_per_wall;
        if (now >= 700 * frame_ns) return changed;
        if (frame_due(clock, now)) {
            frame_shown(clock, now);
            if (picture_at(work) != shown) ++changed;
            shown = picture_at(work);
        }
        if (work >= due) due = next_look_due_ns(rate, now, work, until_frame_ns(clock, now));
    }
}

TEST(PaceTest, UnpacedFramesDoNotAliasWithThePatternsLoop) {
    // Runs of 50 us and of 8 us of wall time, as H's and V's are on this machine.
    for (const Pattern& p : {Pattern{5'000'000, 25'000, 100}, Pattern{4'000'000, 20'000, 500},
                             Pattern{2'000'000, 5'000, 250}}) {
        EXPECT_GE(changed_frames_in_700_periods(p), 630)
            << "run " << p.run_work << ", charge " << p.charge_ns << ", rate " << p.work_per_wall;
    }
}

TEST(PaceTest, StatsGiveMeanAndPercentileOfFrameIntervals) {
    FrameStats stats;
    keep_frame_intervals(stats);
    EXPECT_EQ(mean_interval_ms(stats), 0);
    EXPECT_EQ(interval_percentile_ms(stats, 0.99), 0);
    uint64_t t = 5 * ms;
    record_frame(stats, t);
    EXPECT_EQ(mean_interval_ms(stats), 0) << "one frame has no interval";
    for (int i = 0; i < 99; ++i)
        record_frame(stats, t += 10 * ms);
    record_frame(stats, t += 50 * ms);
    EXPECT_EQ(stats.frames, 101u);
    EXPECT_DOUBLE_EQ(mean_interval_ms(stats), 10.4);
    EXPECT_DOUBLE_EQ(interval_percentile_ms(stats, 0.99), 10.1);  // the bin's upper edge
    EXPECT_DOUBLE_EQ(interval_percentile_ms(stats, 1.0), 50.1);

    // A picture that stood still for a minute: the pause is no frame interval.
    record_still(stats);
    record_frame(stats, t += 60 * ns_per_second);
    EXPECT_EQ(stats.frames, 102u);
    EXPECT_DOUBLE_EQ(mean_interval_ms(stats), 10.4);
    record_frame(stats, t += 3 * ns_per_second);
    EXPECT_DOUBLE_EQ(interval_percentile_ms(stats, 1.0), 2000) << "the last bin takes the rest";
}

}  // namespace
}  // namespace zandrel
