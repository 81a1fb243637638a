// The flash rule on the pictures a window shows: the real-time host on the fake clock, each of
// its presents at the display's refresh measured as it goes out (flash_meter.h). Every pattern
// at the fastest pace allowed without --allow-flashing, P over each, and the auto-cycle's
// switches at its shortest period, on the modelled VGA's 70 Hz and on today's common 60 Hz.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "patterns/patterns.h"
#include "realtime/fake_world.h"
#include "realtime/flash_meter.h"
#include "realtime/pace.h"
#include "realtime/realtime.h"

namespace zandrel {
namespace {

using fake::ms;
using fake::s;

constexpr uint64_t hz70 = frame_ns;
constexpr uint64_t hz60 = s / 60;

struct Key {
    uint64_t at_ns;  // after the key that leaves the title
    char letter;     // small
};

struct Watch {
    double speed = safe_speed_limit;
    uint64_t refresh_ns = hz70;
    char first = 'H';
    uint64_t run_ns = 0;  // then the window is closed
    std::vector<Key> keys{};
    double cycle_seconds = 0;  // 0: none
    TimeOfDay seed{12, 0, 0, 0};
};

// The figures of every picture the window showed in this run, from the title on.
flash::Figures watch(const Watch& run) {
    fake::World w;
    w.now = s;
    w.refresh_ns = run.refresh_ns;
    w.time_of_day = run.seed;
    const uint64_t start = w.now;
    w.key(start, ZW_SCANCODE_SPACE, ' ');
    for (const Key& k : run.keys) {
        w.key(start + k.at_ns, static_cast<zw_scancode>(ZW_SCANCODE_A + (k.letter - 'a')),
              k.letter);
    }
    zw_event quit{};
    quit.type = ZW_EVENT_QUIT;
    w.at(start + run.run_ns, quit);
    flash::Meter meter(screen_width, screen_height);
    std::vector<float> picture(frame_bytes);
    w.on_present = [&](const uint8_t* frame, const uint32_t* colours) {
        float luminance[256];
        for (int i = 0; i < 256; ++i)
            luminance[i] = flash::relative_luminance(colours[i]);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = luminance[frame[i]];
        flash::add_picture(meter, w.now, picture);
    };
    fake::Settings settings;
    settings.realtime.speed = run.speed;
    settings.run.first_pattern = run.first;
    if (run.cycle_seconds > 0) settings.run.cycle_seconds = run.cycle_seconds;
    EXPECT_EQ(fake::run(w, settings).status, 0);
    EXPECT_GT(w.window.presents, 0);
    return meter.figures;
}

// E's run, the longest, at speed 1 (9.1 s), rounded up; at speed s it takes 1/s of that.
uint64_t longest_run_ns(double speed) {
    return static_cast<uint64_t>(9.2 / speed * 1e9);
}

std::string said(const flash::Figures& f) {
    char text[128];
    std::snprintf(text, sizeof text, "%.1f%% of the field at %.1f s, %.1f flashes a second",
                  100 * f.worst_share, static_cast<double>(f.worst_at_ns) / 1e9, f.most_flashes);
    return text;
}

const char* hz(uint64_t refresh_ns) {
    return refresh_ns == hz70 ? "70 Hz" : "60 Hz";
}

TEST(FlashTest, NoPatternFlashesAtTheFastestSafePace) {
    for (const uint64_t refresh : {hz70, hz60}) {
        for (const Pattern& pattern : patterns) {
            const char letter = pattern.letter;
            const flash::Figures f = watch({.refresh_ns = refresh,
                                            .first = letter,
                                            .run_ns = 2 * longest_run_ns(safe_speed_limit) + s});
            EXPECT_FALSE(harmful(f)) << letter << " at " << hz(refresh) << ": " << said(f);
        }
    }
}

// P in the middle of a run: the yellow ramp turns purple at once, the picture stands, and the
// pattern starts again in purple.
TEST(FlashTest, NorPurpleOverAnyPattern) {
    const uint64_t run = longest_run_ns(safe_speed_limit);
    for (const uint64_t refresh : {hz70, hz60}) {
        for (const Pattern& pattern : patterns) {
            const char letter = pattern.letter;
            const char small = static_cast<char>(letter - 'A' + 'a');
            const flash::Figures f = watch({.refresh_ns = refresh,
                                            .first = letter,
                                            .run_ns = 3 * run + 2 * s,
                                            .keys = {{run + s / 2, 'p'}, {run + s, small}}});
            EXPECT_FALSE(harmful(f))
                << "P over " << letter << " at " << hz(refresh) << ": " << said(f);
        }
    }
}

// A pick every second, the shortest period --cycle gives: each pattern at this pace runs for
// less than two seconds, so a new one draws over the last about every two. Six seeds, each a
// different order of picks.
TEST(FlashTest, NorTheAutoCyclesSwitchesAtItsShortestPeriod) {
    for (int seed = 0; seed < 6; ++seed) {
        const uint64_t refresh = seed % 2 == 0 ? hz70 : hz60;
        const flash::Figures f = watch({.refresh_ns = refresh,
                                        .run_ns = 30 * s,
                                        .cycle_seconds = 1,
                                        .seed = TimeOfDay{seed, 7 * seed, 0, 0}});
        EXPECT_FALSE(harmful(f)) << "seed " << seed << " at " << hz(refresh) << ": " << said(f);
    }
}

// The measure is no blind one: at the old top of the XScreenSaver slider, 10, B flashes four
// times a second over three quarters of the field.
TEST(FlashTest, TheMeasureSeesTheFlashesOfAFasterPace) {
    const flash::Figures f =
        watch({.speed = 10, .first = 'B', .run_ns = 2 * longest_run_ns(10) + s});
    EXPECT_GT(f.worst_share, 0.7) << said(f);
    EXPECT_GE(f.most_flashes, 4) << said(f);
}

}  // namespace
}  // namespace zandrel
