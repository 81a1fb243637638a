/*
 * Checks the GIF recorder from its small parts up to whole recordings. The first tests call the
 * pure functions for changed rectangles, free indices, delays and room on disk. The GifFile tests
 * then feed pictures through gif_begin, gif_add and gif_finish, or through a GifQueue that codes
 * on its own thread, and decode the written file to compare each frame with the picture it came
 * from. Tests that make writes fail or run out of time do so in a forked child, which hands its
 * verdict back as an exit code. The last test runs a script headless and holds the recordings
 * against snapshots and against modelled times from a probe host.
 */
#include "capture/gif_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <vector>

#include "app/program.h"
#include "base/text.h"
#include "capture/colour.h"
#include "capture/gif_decode.h"
#include "capture/gif_queue.h"
#include "display/input.h"
#include "scripted/headless.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using test::decode_gif;
using test::DecodedGif;

// Nanoseconds in a millisecond: picture times go to the recorder in nanoseconds, while a GIF delay
// counts hundredths of a second, so 10 * ms is one unit of delay.
constexpr uint64_t ms = 1'000'000;

// An indexed picture with its own colour table, starting as entry 0 everywhere. As the greys all
// differ, a changed index is also a visible change until a test makes two entries look the same.
struct Picture {
    std::vector<uint8_t> frame = std::vector<uint8_t>(frame_bytes, 0);
    std::array<uint32_t, 256> colours{};
    Picture() {
        for (uint32_t i = 0; i < 256; ++i)
            colours[i] = i * 0x010101u;  // a grey for every entry, all different
    }
    // Nothing is clipped: the box has to lie inside the 320x200 frame. One that passed the right
    // edge would run on into the next row, and one past the bottom would write outside the vector.
    void fill(int x0, int y0, int w, int h, uint8_t entry) {
        for (int y = y0; y < y0 + h; ++y)
            std::fill_n(frame.begin() + y * screen_width + x0, w, entry);
    }
    // The picture as the screen shows it.
    std::vector<uint32_t> rgb() const {
        // Resolving the indices here makes pictures comparable by what is seen: two frames with
        // different indices but equal colours give the same result.
        std::vector<uint32_t> out(frame_bytes);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = colours[frame[i]];
        return out;
    }
};

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened reads as an
// empty string, not as an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case starts from a 40x10 box of entry 5 at (20, 30) on entry 0 and edits a copy. Colours
// decide, not indices: a new index in the same colour gives an empty rectangle, and a new colour
// for entry 5 gives the whole box with no index touched.
TEST(ChangedRect, CoversEveryPixelWhoseShownColourChanged) {
    struct Case {
        const char* what;
        std::function<void(Picture& after)> change;
        zw_rect expected;
    };
    const Case cases[] = {
        {"nothing", [](Picture&) {}, zw_rect{}},
        {"one pixel", [](Picture& p) { p.frame[7 * 320 + 300] = 9; }, zw_rect{300, 7, 1, 1}},
        {"opposite corners",
         [](Picture& p) {
             p.frame[0] = 1;
             p.frame[frame_bytes - 1] = 1;
         },
         zw_rect{0, 0, 320, 200}},
        {"far ends of two rows",
         [](Picture& p) {
             // Both ends count: columns 5 to 250 make a width of 250 - 5 + 1 = 246, and rows 10 to
             // 12 a height of 3.
             p.frame[10 * 320 + 5] = 1;
             p.frame[12 * 320 + 250] = 1;
         },
         zw_rect{5, 10, 246, 3}},
        {"another entry of the same colour",
         [](Picture& p) {
             p.colours[9] = p.colours[0];
             p.frame[50 * 320 + 50] = 9;
         },
         zw_rect{}},
        {"a palette write recolours what was drawn with it",
         [](Picture& p) { p.colours[5] = 0xFF00FF; }, zw_rect{20, 30, 40, 10}},
        {"a palette write to an entry not on screen", [](Picture& p) { p.colours[77] = 0xFF00FF; },
         zw_rect{}},
    };
    for (const Case& c : cases) {
        Picture before;
        before.fill(20, 30, 40, 10, 5);
        Picture after = before;
        // The case gives entry 9 the colour of entry 0, which is 0, in the later picture only.
        // Doing the same to the earlier one leaves the two colour tables equal, so the index is
        // all that differs.
        if (c.what == std::string("another entry of the same colour")) before.colours[9] = 0;
        c.change(after);
        EXPECT_EQ(changed_rect(before.frame.data(), before.colours.data(), after.frame.data(),
                               after.colours.data()),
                  c.expected)
            << c.what;
    }
}

// In the earlier picture row 0 holds entry 5 and the rest entry 0. The answer is the lowest index
// that no changed pixel in the rectangle shows, or -1 if there is none to give or no unchanged
// pixel to use it for.
TEST(UnusedIndex, StandsForUnchangedPixelsAndIsNoChangedPixelsIndex) {
    struct Case {
        const char* what;
        std::function<void(Picture& after)> change;
        zw_rect rect;
        int expected;
    };
    const Case cases[] = {
        {"changed pixels take 0 and 1",
         [](Picture& p) {
             p.frame[0] = 1;
             p.frame[5] = 0;  // was 5: entry 0 is taken by a changed pixel
         },
         zw_rect{0, 0, 10, 1}, 2},
        {"every pixel of the rectangle changed", [](Picture& p) { p.frame[0] = 7; },
         zw_rect{0, 0, 1, 1}, -1},
        {"changed pixels take every index",
         [](Picture& p) {
             // One pixel of row 0 changes to 0 and 255 pixels of row 1 change to 1 to 255, so the
             // changes take all 256 indices. Unchanged pixels remain, but no index is left to
             // stand for them.
             p.frame[0] = 0;  // row 0 was 5, row 1 was 0
             for (int x = 0; x < 255; ++x)
                 p.frame[320 + x] = static_cast<uint8_t>(x + 1);
         },
         zw_rect{0, 0, 320, 2}, -1},
    };
    for (const Case& c : cases) {
        Picture before;
        before.fill(0, 0, 320, 1, 5);
        Picture after = before;
        c.change(after);
        EXPECT_EQ(unused_index(before.frame.data(), before.colours.data(), after.frame.data(),
                               after.colours.data(), c.rect),
                  c.expected)
            << c.what;
    }
}

// Times are rounded to hundredths first and subtracted afterwards. For the late start, 1004, 1046
// and 1100 ms become 100, 105 and 110, so both delays are 5. With an end at 51 ms, the last
// picture's 50 ms and the end both round to 5, and the difference of 0 is raised to 2.
TEST(GifTiming, DelaysAreWholeHundredthsOfRoundedTimesAndNeverUnderTwo) {
    struct Case {
        const char* what;
        std::vector<uint64_t> pictures_ns;
        uint64_t end_ns;
        std::vector<uint64_t> delays;
    };
    const Case cases[] = {
        // At 70 Hz the rounded times are 0 1 3 4 6 7 9: every other picture merges.
        {"70 Hz",
         {0, 14'285'714, 28'571'428, 42'857'142, 57'142'857, 71'428'571},
         85'714'285,
         {3, 3, 3}},
        {"a late start", {1'004 * ms, 1'046 * ms}, 1'100 * ms, {5, 5}},
        {"an end right after a picture", {0, 50 * ms}, 51 * ms, {5, 2}},
        {"a single picture", {0}, 0, {2}},
        {"half a hundredth rounds up", {0, 15 * ms}, 35 * ms, {2, 2}},
    };
    for (const Case& c : cases) {
        GifClock clock;
        std::vector<uint64_t> delays;
        for (uint64_t t : c.pictures_ns) {
            // Zero means that no frame was completed: either this is the first picture, or it came
            // less than two hundredths after the frame waiting and joins it. Otherwise the value
            // is the delay of the frame before, which is known only now that its successor has
            // arrived.
            if (uint64_t d = gif_next_picture(clock, t); d > 0) delays.push_back(d);
        }
        delays.push_back(gif_last_delay(clock, c.end_ns));
        EXPECT_EQ(delays, c.delays) << c.what;
        // The length the run names is what the file plays: its delays, from the first picture.
        EXPECT_EQ(gif_length(clock, c.end_ns), std::accumulate(delays.begin(), delays.end(), 0u))
            << c.what;
    }
    // A clock that saw no picture has no length, however late the end: time counts from the first
    // picture, not from zero.
    EXPECT_EQ(gif_length(GifClock{}, 5'000 * ms), 0u);
}

TEST(GifTiming, RoundingErrorsDoNotAddUp) {
    // A picture every 14.3 ms for a minute: each delay is rounded, their sum is still the
    // minute to the hundredth.
    for (uint64_t step : {uint64_t{14'285'714}, uint64_t{16'666'667}, uint64_t{33'333'333}}) {
        GifClock clock;
        uint64_t total = 0;
        uint64_t t = 0;
        // The loop leaves t at the first step that is not below the minute. That time ends the
        // last frame, so the sum is compared with the rounding of t, not with exactly 6000.
        for (; t < 60'000 * ms; t += step) {
            const uint64_t d = gif_next_picture(clock, t);
            EXPECT_TRUE(d == 0 || d >= min_gif_delay);
            total += d;
        }
        total += gif_last_delay(clock, t);
        // This holds only if each delay is the difference of two rounded absolute times, because
        // such differences cancel when summed. Rounding every 14.3 ms step by itself to 1 would
        // lose 0.43 of a hundredth each time.
        EXPECT_EQ(total, rounded_hundredths(t)) << step;
    }
}

// Gives each test a folder of its own and a fresh recording. With nothing else in the folder,
// files() can show a temporary that was left behind as well as the finished file.
class GifFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // folder's name can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "zandrel-gif-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        recording = std::make_unique<GifRecording>();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order; sorting makes the result comparable with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
    std::unique_ptr<GifRecording> recording;
};

TEST_F(GifFile, FramesCarryTheColoursOnScreenAndOnlyWhatChanged) {
    // The global map is the first frame's colours, or the colours the recorder was told most
    // frames are shown in; a frame in other colours carries its own. What each frame shows
    // is the same either way.
    Picture first;
    first.fill(10, 20, 10, 10, 5);
    // The first picture's colours with entry 5 in green, the very table that is on screen at 100
    // and 200 ms. Preferring it turns the expected local maps round: the frames at 0 and 300 ms
    // then carry their own.
    std::array<uint32_t, 256> green = first.colours;
    green[5] = 0x00FF00;
    const struct {
        const char* what;
        const std::array<uint32_t, 256>* prefer;
        std::array<bool, 4> local_map;
    } cases[] = {
        // Frame 2 has the local map again: without one it would be the old colours.
        {"the first frame's colours", nullptr, {false, true, true, false}},
        {"the colours most frames are shown in", &green, {true, false, false, true}},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / "a.gif").string();
        std::string error;
        ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
        if (c.prefer != nullptr) gif_prefer_colours(*recording, c.prefer->data());
        Picture p = first;
        std::vector<std::vector<uint32_t>> shown;
        // Adds the picture and notes its resolved colours in the same step, so shown[i] is what
        // decoded frame i has to look like. The calls lie 100 ms apart, which gives each frame a
        // delay of 10 and lets none join another.
        auto show = [&](uint64_t t) {
            ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), t))
                << recording->error;
            shown.push_back(p.rgb());
        };
        show(0);
        p.colours[5] = 0x00FF00;  // a palette write: the box changes colour
        show(100 * ms);
        p.frame[190 * 320 + 300] = 6;  // one pixel, the new palette still on
        show(200 * ms);
        p.colours[5] = 5 * 0x010101u;  // back to the first colours
        show(300 * ms);
        ASSERT_TRUE(gif_finish(*recording, 400 * ms, error)) << error;

        const DecodedGif gif = decode_gif(path);
        ASSERT_TRUE(gif.ok) << c.what << ": " << gif.error;
        EXPECT_EQ(read_bytes(path).substr(0, 6), "GIF89a") << c.what;
        EXPECT_TRUE(gif.loops_for_ever) << c.what;
        EXPECT_EQ(gif.width, 320) << c.what;
        EXPECT_EQ(gif.height, 200) << c.what;
        ASSERT_EQ(gif.frames.size(), 4u) << c.what;
        // The palette writes at 100 and 300 ms touch no index, yet their frames cover the 10x10
        // box drawn with entry 5. The single pixel changed at 200 ms gives a frame of 1x1.
        const zw_rect rects[] = {
            {0, 0, 320, 200}, {10, 20, 10, 10}, {300, 190, 1, 1}, {10, 20, 10, 10}};
        for (size_t i = 0; i < gif.frames.size(); ++i) {
            const test::DecodedFrame& f = gif.frames[i];
            EXPECT_EQ((zw_rect{f.left, f.top, f.width, f.height}), rects[i]) << c.what << " " << i;
            EXPECT_EQ(f.local_map, c.local_map[i]) << c.what << ": frame " << i;
            EXPECT_EQ(f.delay, 10) << c.what << ": frame " << i;
            // Each frame is drawn over what the earlier ones left. Any other disposal would clear
            // or restore the area, and the small rectangles would no longer add up to the whole
            // picture.
            EXPECT_EQ(f.disposal, DISPOSE_DO_NOT) << c.what << ": frame " << i;
            EXPECT_TRUE(f.picture == shown[i])
                << c.what << ": frame " << i << " does not show the picture";
        }
        EXPECT_EQ(files(), std::vector<std::string>{"a.gif"});  // no temporary left
        struct stat seen {};
        ASSERT_EQ(stat(path.c_str(), &seen), 0);
        // The mask can be read only by setting it, so it is set to 0 and put back at once. The
        // finished file must have the mode of an ordinarily created one: a mask of 022 gives 0644,
        // not the 0600 usual for a temporary file.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(seen.st_mode & 0777, 0666 & ~mask);
        fs::remove(path);
    }
}

TEST_F(GifFile, EachFrameTakesTheFirstIndexItsChangesLeaveFreeForWhatLooksAsBefore) {
    // Each frame is a ring of changed pixels around one that stays as it was: the pixels that
    // look as before are the first index the frame's changes do not take, which moves from
    // frame to frame, and the rest show what they are.
    const struct {
        // In either half the entry differs from the one in the frame before, so all eight ring
        // pixels change every time. For {1, 0} the changes take 0 and 1 and the lowest free index
        // is 2; for {3, 4} it is 0 again.
        std::array<uint8_t, 2> ring;  // the ring's entries, left half and right half
        int transparent;
    } frames[] = {{{1, 2}, 0}, {{0, 3}, 1}, {{1, 0}, 2}, {{3, 4}, 0}, {{0, 1}, 2}};
    const std::string path = (dir / "a.gif").string();
    std::string error;
    ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
    Picture p;
    p.fill(0, 0, 320, 200, 9);
    std::vector<std::vector<uint32_t>> shown;
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), 0)) << recording->error;
    shown.push_back(p.rgb());
    uint64_t t = 0;
    for (const auto& f : frames) {
        // A 3x3 box at (40, 50): its middle pixel stays 9, the rest of it changes.
        p.fill(40, 50, 2, 3, f.ring[0]);
        // The left half is columns 40 and 41, the right half column 42. The first fill also covers
        // the middle pixel at (41, 51), so the next line has to put its 9 back before the picture
        // is added.
        p.fill(42, 50, 1, 3, f.ring[1]);
        p.frame[51 * screen_width + 41] = 9;
        t += 100 * ms;
        ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), t)) << recording->error;
        shown.push_back(p.rgb());
    }
    ASSERT_TRUE(gif_finish(*recording, t + 100 * ms, error)) << error;
    const DecodedGif gif = decode_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), std::size(frames) + 1);
    for (size_t i = 0; i < std::size(frames); ++i) {
        // Frame 0 is the full first picture, so the ring at position i is decoded frame i + 1.
        const test::DecodedFrame& f = gif.frames[i + 1];
        EXPECT_EQ((zw_rect{f.left, f.top, f.width, f.height}), (zw_rect{40, 50, 3, 3})) << i;
        EXPECT_EQ(f.transparent, frames[i].transparent) << "frame " << i + 1;
        EXPECT_TRUE(f.picture == shown[i + 1]) << "frame " << i + 1 << " does not show the picture";
    }
}

// A run as a present sees it: each picture, its time, and the box around the indices that
// changed since the picture before it (none: the present did not look).
struct Shown {
    Picture picture;
    uint64_t t_ns = 0;
    // No value and an empty rectangle are different things: without a value the recorder has to
    // compare the pictures itself, while an empty rectangle states that no index changed, though
    // the colours may have.
    std::optional<zw_rect> changed;
};

// Builds the run that both recording paths are compared on. It gathers the awkward cases: a
// picture that joins the one waiting, an index change nobody can see, a palette write that makes
// it visible later, and a box that moves fast enough for some of its pictures to join.
std::vector<Shown> a_run_with_changes() {
    std::vector<Shown> run;
    Picture p;
    p.colours[7] = p.colours[5];  // two entries that look the same
    p.fill(0, 0, 320, 200, 1);
    run.push_back({p, 0, std::nullopt});
    // Reports the box whose indices were written, whether or not the change can be seen. It relies
    // on p carrying over from call to call, so each picture adds to the one before.
    auto change = [&](uint64_t t, zw_rect box, uint8_t entry) {
        p.fill(box.x, box.y, box.w, box.h, entry);
        run.push_back({p, t, box});
    };
    change(100 * ms, {10, 20, 30, 4}, 2);
    // 100 ms is hundredth 10 and 105 ms rounds to 11, only one apart.
    change(105 * ms, {200, 150, 8, 8}, 3);  // too soon: it joins the frame waiting
    change(200 * ms, {12, 21, 5, 1}, 5);
    // Entry 7 still has the colour of entry 5 here. A recorder that went by this box and forgot
    // about it would miss the pixels at 500 ms, when entry 7 turns red and the box given with it
    // is empty.
    change(300 * ms, {12, 21, 5, 1}, 7);  // looks the same: nothing to see
    change(400 * ms, {300, 190, 2, 2}, 4);
    // New colours, no index changed: the pixels that took entry 7 show now.
    p.colours[7] = 0xFF0000;
    run.push_back({p, 500 * ms, zw_rect{}});
    // A box that moves across the picture, a frame every 14 ms.
    for (int i = 0; i < 40; ++i) {
        // The remainders keep the 20x20 box inside the picture: x is at most 299 and y at most
        // 179, so it ends at column 318 and row 198 at the furthest.
        const int x = (i * 37) % 300;
        const int y = (i * 23) % 180;
        p.fill(x, y, 20, 20, static_cast<uint8_t>(10 + i % 3));
        if (i > 0) {
            const int px = ((i - 1) * 37) % 300;
            const int py = ((i - 1) * 23) % 180;
            // Clearing the old box after drawing the new one cannot damage it: from step to step x
            // moves by 37 or, on wrapping, by 263, both more than the width of 20, so the two
            // never overlap.
            p.fill(px, py, 20, 20, 1);
            const zw_rect now{x, y, 20, 20};
            const zw_rect before{px, py, 20, 20};
            // The union covers the place left as well as the place reached. At 14 ms a step some
            // pictures join the one waiting (600, 614 and 628 ms round to 60, 61 and 63), so the
            // boxes of joined pictures have to count for the frame that is written.
            run.push_back(
                {p, 600 * ms + static_cast<uint64_t>(i) * 14 * ms, rect_union(now, before)});
        } else {
            run.push_back({p, 600 * ms, zw_rect{x, y, 20, 20}});
        }
    }
    return run;
}

TEST_F(GifFile, TheChangesAPresentFoundGiveTheSameFile) {
    const std::vector<Shown> run = a_run_with_changes();
    std::array<std::string, 2> bytes;
    for (int with_boxes = 0; with_boxes < 2; ++with_boxes) {
        const std::string path = (dir / "run.gif").string();
        std::string error;
        ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
        for (const Shown& s : run) {
            // The first picture has no box in either round, so a null pointer is passed for it
            // even in the round with boxes.
            const zw_rect* box = with_boxes && s.changed ? &*s.changed : nullptr;
            ASSERT_TRUE(
                gif_add(*recording, s.picture.frame.data(), s.picture.colours.data(), s.t_ns, box));
        }
        ASSERT_TRUE(gif_finish(*recording, 2000 * ms, error)) << error;
        bytes[static_cast<size_t>(with_boxes)] = read_bytes(path);
        const DecodedGif gif = decode_gif(path);
        ASSERT_TRUE(gif.ok) << gif.error;
        // The last picture is compared on its own because some earlier ones were joined and have
        // no frame of their own.
        EXPECT_TRUE(gif.frames.back().picture == run.back().picture.rgb());
        // The recoloured frame shows the pixels given entry 7 while it looked like entry 5.
        bool red = false;
        for (const test::DecodedFrame& f : gif.frames)
            red = red || f.picture[21 * 320 + 12] == 0xFF0000;
        EXPECT_TRUE(red) << "with boxes: " << with_boxes;
        fs::remove(path);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the recordings differ";
}

// The run through the coder's thread, each picture with the rectangle the present found (an
// empty one for new colours alone), stopped at once after the last: all of it is coded.
void record_through_queue(GifRecording& recording, const std::vector<Shown>& run, size_t capacity,
                          GifQueue& queue) {
    std::string error;
    ASSERT_TRUE(gif_queue_start(queue, recording, error, capacity)) << error;
    for (const Shown& s : run) {
        // The queue takes a pointer and a count. Null and 0 mean that the changes are unknown; a
        // pointer to an empty rectangle with a count of 1 means that they are known and no index
        // is among them.
        const zw_rect* rect = s.changed ? &*s.changed : nullptr;
        ASSERT_TRUE(gif_queue_add(queue, s.picture.frame.data(), s.picture.colours.data(), s.t_ns,
                                  rect, rect != nullptr ? 1 : 0));
    }
    // The stop has to come before gif_finish: the file may not be closed off while the coder still
    // has pictures to add to it.
    gif_queue_stop(queue);
    EXPECT_FALSE(gif_queue_running(queue));
    ASSERT_TRUE(gif_finish(recording, 2000 * ms, error)) << error;
}

TEST_F(GifFile, TheCoderThreadWritesTheSameFileAndDropsNothingWhenItsRingIsFull) {
    std::vector<Shown> run = a_run_with_changes();
    // Whole new pictures, each as large as the smallest ring.
    for (int i = 0; i < 12; ++i) {
        Shown s = run.back();
        // s is a copy of the picture last added, so the times keep rising by 30 ms. The twelfth
        // falls at 1146 + 360 = 1506 ms, before the 2000 ms at which the recordings are finished.
        s.t_ns += 30 * ms;
        // The cast keeps the value modulo 256. Each picture adds 13 more than the one before, so
        // from one of them to the next every pixel's index changes.
        for (size_t k = 0; k < frame_bytes; ++k)
            s.picture.frame[k] = static_cast<uint8_t>(k * 7 + static_cast<size_t>(i) * 13);
        s.changed.reset();
        run.push_back(s);
    }
    const std::string path = (dir / "run.gif").string();
    std::string error;
    ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
    for (const Shown& s : run)
        ASSERT_TRUE(gif_add(*recording, s.picture.frame.data(), s.picture.colours.data(), s.t_ns));
    ASSERT_TRUE(gif_finish(*recording, 2000 * ms, error)) << error;
    // The reference bytes come from the direct path, without a thread and without boxes. The
    // queued recordings below must match them byte for byte at both ring sizes.
    const std::string alone = read_bytes(path);
    fs::remove(path);

    const struct {
        const char* what;
        // A capacity of 0 asks for the smallest ring, which still holds one whole picture;
        // otherwise a picture that changed everywhere could never be queued.
        size_t capacity;
    } cases[] = {{"the usual ring", gif_queue_bytes}, {"a ring of one whole picture", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
        GifQueue queue;
        record_through_queue(*recording, run, c.capacity, queue);
        EXPECT_TRUE(read_bytes(path) == alone) << c.what << ": the recordings differ";
        // Whole pictures come faster than they are coded: the smallest ring fills, and the
        // present waits.
        if (c.capacity == 0) {
            EXPECT_GT(queue.waits, 0u) << c.what;
        }
        EXPECT_LE(queue.peak, queue.capacity) << c.what;
        fs::remove(path);
    }
}

TEST_F(GifFile, FourByThreeRepeatsEachPixelFiveAcrossAndSixDown) {
    const std::string path = (dir / "big.gif").string();
    std::string error;
    ASSERT_TRUE(gif_begin(*recording, path, capture_scale(true), error)) << error;
    Picture p;
    p.fill(0, 0, 320, 200, 3);
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), 0));
    // The changed pixels are (2, 199) and (319, 100), so the rectangle spans columns 2 to 319 and
    // rows 100 to 199. Scaled by 5 and 6, that is left 10, top 600, width 318 * 5 = 1590 and
    // height 100 * 6 = 600.
    p.frame[199 * 320 + 2] = 200;
    p.frame[100 * 320 + 319] = 100;
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), 50 * ms));
    ASSERT_TRUE(gif_finish(*recording, 100 * ms, error)) << error;

    const DecodedGif gif = decode_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 1600);
    EXPECT_EQ(gif.height, 1200);
    ASSERT_EQ(gif.frames.size(), 2u);
    const test::DecodedFrame& f = gif.frames[1];
    EXPECT_EQ((zw_rect{f.left, f.top, f.width, f.height}), (zw_rect{10, 600, 1590, 600}));
    const std::vector<uint32_t> want = p.rgb();
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            // Integer division maps each output pixel back to its source: x 10 to 14 come from
            // column 2, y 600 to 605 from row 100.
            ASSERT_EQ(f.picture[static_cast<size_t>(y) * 1600 + x],
                      want[static_cast<size_t>(y / 6) * 320 + x / 5])
                << x << ", " << y;
        }
    }
}

TEST_F(GifFile, AStillPictureLongerThanADelayHoldsGoesOnInFramesOfOnePixel) {
    const std::string path = (dir / "still.gif").string();
    std::string error;
    ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error)) << error;
    Picture p;
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), 0));
    p.frame[0] = 1;
    const uint64_t later = 65'536 * 10 * ms;  // one hundredth more than a delay holds
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), later));
    ASSERT_TRUE(gif_finish(*recording, later + 20 * ms, error)) << error;
    const DecodedGif gif = decode_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    // A GIF delay has 16 bits and ends at 65,535, so the wait of 65,536 needs more than one frame.
    // The 2 is the last picture's 20 ms.
    EXPECT_EQ(gif.total_delay(), 65'536 + 2);
    // This rules out the plain split into 65,535 and 1, which has the right sum but leaves a delay
    // under the minimum.
    for (const test::DecodedFrame& f : gif.frames)
        EXPECT_GE(f.delay, 2);
    EXPECT_TRUE(gif.frames.back().picture == p.rgb());
}

TEST_F(GifFile, ARecordingThatCannotBeWrittenSaysWhyAndLeavesNoFile) {
    std::string error;
    const std::string missing = (dir / "no such folder" / "a.gif").string();
    // The failure has to show at the start, with the path and the system's reason in the message.
    // The same recording is begun again below, so a failed start must leave it usable.
    EXPECT_FALSE(gif_begin(*recording, missing, PictureScale{}, error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // Nothing shown: no empty file pretends to be a recording.
    const std::string empty = (dir / "empty.gif").string();
    ASSERT_TRUE(gif_begin(*recording, empty, PictureScale{}, error)) << error;
    // Cleared so that the text looked for below can come only from gif_finish.
    error.clear();
    EXPECT_FALSE(gif_finish(*recording, 0, error));
    EXPECT_NE(error.find("nothing was shown"), std::string::npos) << error;
    EXPECT_TRUE(files().empty());

    // Dropped half way: the temporary goes too.
    ASSERT_TRUE(gif_begin(*recording, empty, PictureScale{}, error)) << error;
    Picture p;
    ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), 0));
    gif_abandon(*recording);
    EXPECT_TRUE(files().empty());
}

TEST_F(GifFile, AWriteThatFailsMidwayEndsTheRecordingWithItsReason) {
    // A file size limit makes the writes fail with EFBIG part way, as a full disk would; coded
    // on the coder's thread, the failure reaches the side that shows the pictures. The first
    // picture does not fit in 20,000 bytes: nothing is left (the case with room for some is
    // AWriteThatFailsLaterKeepsTheRecordingToItsLastWholePicture).
    for (const bool threaded : {false, true}) {
        const std::string path = (dir / "big.gif").string();
        // The limit applies to a whole process, and a lowered hard limit cannot in general be
        // raised again, so the recording runs in a child. The child leaves through _exit, which
        // skips the fixture's TearDown and keeps the folder for the parent to look at.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ kills a process that writes past its limit. With the signal
            // ignored, the write returns EFBIG instead and the recorder gets to handle it.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{20'000, 20'000};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            if (!gif_begin(*recording, path, capture_scale(true), error)) _exit(10);
            GifQueue queue;
            // Started after the fork because a child inherits only the thread that called fork; a
            // coder started in the parent would not exist here.
            if (threaded && !gif_queue_start(queue, *recording, error)) _exit(10);
            Picture p;
            bool failed = false;
            // The direct path gets the failure from its own gif_add. On the threaded one it shows
            // up in a later gif_queue_add, so that path is offered more pictures, with a pause
            // after each in which the coder can catch up.
            for (int i = 0; i < (threaded ? 2000 : 50) && !failed; ++i) {
                for (int y = 0; y < 200; ++y)
                    p.fill(0, y, 320, 1, static_cast<uint8_t>(i * 7 + y * 13));  // hard to pack
                if (threaded) {
                    failed = !gif_queue_add(queue, p.frame.data(), p.colours.data(), i * 100 * ms,
                                            nullptr, 0);
                    usleep(2000);
                } else {
                    failed = !gif_add(*recording, p.frame.data(), p.colours.data(), i * 100 * ms);
                }
            }
            // The coder is stopped before recording->error is read, so nothing can still be
            // writing it.
            gif_queue_stop(queue);
            if (threaded && !failed) _exit(13);  // the failure never reached the present
            // Only the direct path can get here without a failure; one that has not surfaced by
            // then must do so at the finish. The end, 6 s, lies after the last of the 50 pictures
            // at 4.9 s.
            if (!failed)
                failed = !gif_finish(*recording, 60 * ms * 100, error);
            else
                error = recording->error;
            const bool says_why = error.find("big.gif") != std::string::npos &&
                                  error.find(std::strerror(EFBIG)) != std::string::npos;
            // Expectations that fail in the child would not count in the parent's test, so the
            // result travels as an exit code that the parent explains in its message.
            _exit(!failed ? 11 : !says_why ? 12 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code; this tells that case apart before the code
        // is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "threaded " << threaded
            << ": 10: no start, 11: no failure, 12: no reason, 13: pictures still taken";
        EXPECT_TRUE(files().empty()) << "a failed recording left a file";
    }
}

// Noise, which packs worst, different in every picture.
void fill_noise(Picture& p, uint32_t& seed) {
    // The seed is the caller's and goes on from picture to picture, which keeps the pictures
    // different while every run of the test sees the same ones.
    for (uint8_t& pixel : p.frame) {
        seed = seed * 1664525u + 1013904223u;
        // The sequence wraps modulo 2^32, and the low bits of such a sequence repeat after short
        // cycles: with both constants odd, bit 0 merely alternates. The top byte varies far better
        // and so packs worse.
        pixel = static_cast<uint8_t>(seed >> 24);
    }
}

TEST_F(GifFile, AWriteThatFailsLaterKeepsTheRecordingToItsLastWholePicture) {
    // ulimit -f, or a disk that fills, in the middle of a picture: the file ends whole at the
    // picture before, and is in place; the run is told, once, and reports a failure.
    const struct {
        const char* name;
        bool threaded;
        bool hurry;  // the end of a stop's time instead of a failed write
    } cases[] = {{"a write fails", false, false},
                 {"a write fails on the coder's thread", true, false},
                 {"the time runs out", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "big.gif").string();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            // Room for some noise pictures of 64,000 pixels but not for all 400, so the failing
            // write comes after whole frames are already in the file.
            const rlimit limit{1'000'000, 1'000'000};
            if (!c.hurry) setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            if (!gif_begin(*recording, path, PictureScale{}, error)) _exit(10);
            GifQueue queue;
            if (c.threaded && !gif_queue_start(queue, *recording, error)) _exit(10);
            Picture p;
            uint32_t seed = 1;
            int shown = 0;
            // The loop runs until the recording ends by itself; what the add calls return is not
            // looked at. The bound of 400 lets the child finish and report 11 if that never
            // happens.
            for (;
                 shown < 400 && (c.threaded ? gif_queue_running(queue) : gif_recording(*recording));
                 ++shown) {
                fill_noise(p, seed);
                if (c.threaded) {
                    gif_queue_add(queue, p.frame.data(), p.colours.data(), shown * 100 * ms,
                                  nullptr, 0);
                    usleep(1000);
                } else {
                    gif_add(*recording, p.frame.data(), p.colours.data(), shown * 100 * ms);
                }
                // The deadline is a nanosecond ago, so the time has already run out when it is
                // next looked at. By then 21 pictures, 0 to 20, were given, each 100 ms after the
                // last so that none joins another, and at least 10 have to be in the file.
                if (c.hurry && shown == 20) gif_hurry(*recording, gif_steady_now_ns() - 1);
            }
            gif_queue_stop(queue);
            if (gif_recording(*recording)) _exit(11);  // it never ended
            // Unlike a failure in the first picture, this one must finish with success: there are
            // whole frames, and the file is put in place.
            if (!gif_finish(*recording, shown * 100 * ms, error)) _exit(12);
            const std::string note = gif_take_note(*recording);
            const std::string reason =
                c.hurry ? "the rest could not be written in time" : std::strerror(EFBIG);
            if (note !=
                "the recording " + quoted(path) + " ends at its last whole picture: " + reason) {
                _exit(13);
            }
            // The flag has to be set although gif_finish succeeded. It is how a recording that was
            // cut short differs from one that stopped at its own size limit, where it stays false.
            _exit(recording->ended_by_failure ? 0 : 14);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "10: no start, 11: no end, 12: no file, 13: another note, 14: not a failure";
        EXPECT_EQ(files(), std::vector<std::string>{"big.gif"});
        const DecodedGif gif = decode_gif(path);
        ASSERT_TRUE(gif.ok) << gif.error;
        EXPECT_GE(gif.frames.size(), c.hurry ? 10u : 2u);
        if (!c.hurry) {
            EXPECT_LE(fs::file_size(path), 1'000'000u);
        }
        fs::remove(path);
    }
}

TEST(GifRoom, ARecordingEndsBeforeAFrameThatCouldPassItsLimitOrTheDisksFloor) {
    constexpr uint64_t mib = uint64_t{1} << 20;
    const struct {
        const char* name;
        // The cases show the order of the values: the size limit, the bytes written, the free
        // space at the last look, the bytes written at that look, and the floor to leave free.
        // With 100 MiB free then and 50 - 20 = 30 written since, 70 are left, 6 above the floor of
        // 64.
        GifRoom room;
        // One more byte is needed for the trailer that ends the file. That is why 99 MiB written
        // and a frame of 1 MiB less a byte exactly fill a limit of 100 MiB, and a frame of 1 MiB
        // is too much.
        uint64_t frame;
        GifRoomLeft left;
    } cases[] = {
        {"plenty", {100 * mib, 10 * mib, 1000 * mib, 10 * mib, 64 * mib}, mib, GifRoomLeft::enough},
        {"exactly to the limit, trailer too",
         {100 * mib, 99 * mib, 1000 * mib, 0, 64 * mib},
         mib - 1,
         GifRoomLeft::enough},
        {"a byte past the limit",
         {100 * mib, 99 * mib, 1000 * mib, 0, 64 * mib},
         mib,
         GifRoomLeft::limit},
        {"no limit, sums that wrap",
         {UINT64_MAX, UINT64_MAX - 10, UINT64_MAX, 0, 0},
         100,
         GifRoomLeft::limit},
        // Free space as last read, less what was written since.
        {"the floor after what was written since the look",
         {UINT64_MAX, 50 * mib, 100 * mib, 20 * mib, 64 * mib},
         6 * mib - 1,
         GifRoomLeft::enough},
        {"a byte under the floor",
         {UINT64_MAX, 50 * mib, 100 * mib, 20 * mib, 64 * mib},
         6 * mib,
         GifRoomLeft::disk},
        {"already under the floor", {UINT64_MAX, 0, 10 * mib, 0, 64 * mib}, 1, GifRoomLeft::disk},
        {"more written than was free",
         {UINT64_MAX, 50 * mib, 10 * mib, 0, 0},
         1,
         GifRoomLeft::disk},
    };
    // The cases at the end of the number range guard the arithmetic: UINT64_MAX - 10 plus 100
    // would wrap to a small sum that looks within the limit, and 10 MiB free less 50 MiB written
    // would wrap to a huge remainder.
    for (const auto& c : cases)
        EXPECT_EQ(gif_room_for(c.room, c.frame), c.left) << c.name;
    // The floor is a hundredth of the disk's size, held between 64 and 1024 MiB: 1 MiB is raised
    // to 64, and 100,000 MiB gives 1000.
    EXPECT_EQ(gif_space_floor(1 * mib), 64 * mib);
    EXPECT_EQ(gif_space_floor(100'000 * mib), 1000 * mib);
    // A big disk asks no more than a fixed size: 492 GB with 2.9 GB free still records.
    EXPECT_EQ(gif_space_floor(492'000'000'000), 1024 * mib);
    EXPECT_EQ(gif_space_floor(4'000'000'000'000), 1024 * mib);
    // The largest size the type holds must still give the cap, which a calculation that overflowed
    // would miss.
    EXPECT_EQ(gif_space_floor(UINT64_MAX), 1024 * mib);
}

TEST_F(GifFile, AtItsLimitARecordingEndsWholeAndSaysSoOnce) {
    const std::string path = (dir / "limited.gif").string();
    constexpr uint64_t limit = uint64_t{4} << 20;
    std::string error;
    ASSERT_TRUE(gif_begin(*recording, path, PictureScale{}, error, limit)) << error;
    Picture p;
    int notes = 0;
    int frames_added = 0;
    uint32_t seed = 1;
    // 200 pictures of 64,000 noisy pixels come to 12.8 million bytes before coding, about three
    // times the 4 MiB limit, so the recording ends well inside the loop.
    for (int i = 0; i < 200; ++i) {
        for (uint8_t& pixel : p.frame) {  // noise, which packs worst
            seed = seed * 1664525u + 1013904223u;
            pixel = static_cast<uint8_t>(seed >> 24);
        }
        // Reaching the limit is no error: gif_add goes on returning true for the pictures after
        // the end, so the run being recorded can carry on.
        ASSERT_TRUE(gif_add(*recording, p.frame.data(), p.colours.data(), i * 50 * ms))
            << recording->error;
        if (gif_recording(*recording)) ++frames_added;
        // Taking the note also clears it. It is asked for after every picture, so the count of 1
        // below shows that the message comes once and does not return.
        const std::string note = gif_take_note(*recording);
        if (!note.empty()) {
            ++notes;
            EXPECT_EQ(note, "the recording " + quoted(path) +
                                " reached its limit of 4 MiB; it ends here, whole");
        }
    }
    EXPECT_EQ(notes, 1);
    EXPECT_FALSE(recording->ended_by_failure);
    EXPECT_TRUE(gif_finish(*recording, 200 * 50 * ms, error)) << error;
    EXPECT_EQ(files(), std::vector<std::string>{"limited.gif"});
    const uint64_t size = fs::file_size(path);
    EXPECT_LE(size, limit);
    // Ending far too early would also respect the limit; this makes sure that at least half of the
    // room was used.
    EXPECT_GT(size, limit / 2);
    const DecodedGif gif = decode_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GT(gif.frames.size(), 10u);
    // Being taken while the recording runs is not yet being in the file: at least one picture
    // counted here did not fit before the end.
    EXPECT_LT(static_cast<int>(gif.frames.size()), frames_added);
}

// The scripted run. The same keys on a host of the test's own give the modelled time at the
// script's points, to hold the GIF's delays against.
struct ScriptStep {
    std::vector<KeyText> keys;
    // The number of poll_key calls to let pass before the next step, like "wait" in the script.
    uint64_t wait = 0;
};

// Replays the steps on a bare host and notes the modelled time as each one begins. work_at[i]
// belongs to step i, and one more entry follows when the run is ended after the last step.
struct Probe {
    std::vector<ScriptStep> steps;
    size_t next = 0;
    std::vector<uint64_t> work_at;  // work_ns at the start of each step
};

void probe_step(Probe& probe, DisplayState& ds) {
    // Noted before the keys are pushed and before the end is checked, so the time is that of the
    // step's beginning and the end of the run is recorded too.
    probe.work_at.push_back(ds.work_ns);
    // The exception ends the program from inside its own poll; run_reported returns after it and
    // modelled_times can hand back the times.
    if (probe.next == probe.steps.size()) throw ProgramEnded{0};
    const ScriptStep& step = probe.steps[probe.next++];
    for (KeyText key : step.keys)
        push_key(ds, key);
    ds.poll_due = ds.polls + step.wait;
}

std::vector<uint64_t> modelled_times(const std::vector<ScriptStep>& steps) {
    Probe probe{steps, 0, {}};
    Host host{
        .context = &probe,
        .open_graphics = [](void*) { return true; },
        .close_graphics = [](void*) {},
        .write_text = [](void*, std::string_view) {},
        .attend =
            [](void* context, DisplayState& ds) {
                ds.work_due_ns = UINT64_MAX;
                // The host may be attended before the due poll, and such a call must not use up a
                // step.
                if (ds.polls >= ds.poll_due) probe_step(*static_cast<Probe*>(context), ds);
            },
        .wait = [](void*, DisplayState&) {},
        .time_of_day = [](void*) { return TimeOfDay{}; },
    };
    std::unique_ptr<DisplayState> ds = make_display(host, "");
    // Step 0 is taken by hand before the program starts. It sets the first poll_due; from there
    // each step arranges the next.
    probe_step(probe, *ds);
    run_reported(*ds);
    return probe.work_at;
}

// A .raw snapshot as the screen shows it, and its palette as 8-bit colours.
std::vector<uint32_t> rgb_of_raw(const std::string& raw, std::array<uint32_t, 256>& colours) {
    // A snapshot is 64,000 indices, one for each pixel, followed by 256 palette entries of three
    // bytes, 64,768 bytes in all, and raw has to hold them all. The bytes are cast to uint8_t
    // because char may be signed, and an index over 127 would then turn negative.
    std::array<DacEntry, 256> palette{};
    for (size_t i = 0; i < 256; ++i) {
        palette[i] =
            DacEntry{uint8_t(raw[frame_bytes + 3 * i]), uint8_t(raw[frame_bytes + 3 * i + 1]),
                     uint8_t(raw[frame_bytes + 3 * i + 2])};
    }
    // The table is handed back as well as used, so that the caller can compare the palettes of two
    // snapshots and of the frames between them.
    colours = colours_of(palette);
    std::vector<uint32_t> out(frame_bytes);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = colours[uint8_t(raw[i])];
    return out;
}

TEST_F(GifFile, AScriptedRecordingShowsTheRunAsItWasAtItsModelledPace) {
    // H, then P in the middle of it: the palette changes while recording.
    const std::string script =
        "wait 1\n"
        "key space h\n"
        "wait 1\n"
        "record a.gif\n"
        "wait 100\n"
        "snap a.raw\n"
        "record stop\n"
        "record b.gif\n"
        "wait 150\n"
        "key p\n"
        "wait 1500\n"
        "snap b.raw\n"
        "record stop\n";
    // These steps mirror the script above and have to change with it. Recording, snapping and
    // stopping take no polls and add no step: a.gif starts at step 2, the snapshot and the change
    // to b.gif fall at step 3, P at step 4 and the end at step 5.
    const std::vector<ScriptStep> steps = {{{}, 1},
                                           {{KeyText::character(' '), KeyText::character('h')}, 1},
                                           {{}, 100},
                                           {{}, 150},
                                           {{KeyText::character('p')}, 1500},
                                           {{}, 0}};
    const std::vector<uint64_t> work = modelled_times(steps);
    ASSERT_GE(work.size(), 6u);
    std::ofstream(dir / "run.script") << script;
    const fs::path here = fs::current_path();
    // The script names its files without a folder, so the whole process moves there for the two
    // runs. The checks until it moves back are EXPECTs: an ASSERT would leave the test with the
    // working directory still in a folder that TearDown removes.
    fs::current_path(dir);
    std::string first_a, first_b;
    for (int run = 0; run < 2; ++run) {
        std::ostringstream out, err;
        HeadlessSettings settings;
        settings.script_file = "run.script";
        EXPECT_EQ(run_headless(settings, out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        // The second run writes to the same names, so the first run's bytes are read before it
        // starts.
        if (run == 0) {
            first_a = read_bytes("a.gif");
            first_b = read_bytes("b.gif");
        }
    }
    const std::string second_a = read_bytes("a.gif"), second_b = read_bytes("b.gif");
    fs::current_path(here);
    EXPECT_TRUE(first_a == second_a && first_b == second_b) << "a second run gave other bytes";

    struct Part {
        const char* gif;
        const char* before;  // the snapshot where it starts, if any
        const char* after;   // the snapshot where it stops
        uint64_t from_ns, to_ns;
    };
    const Part parts[] = {{"a.gif", nullptr, "a.raw", work[2], work[3]},
                          {"b.gif", "a.raw", "b.raw", work[3], work[5]}};
    for (const Part& part : parts) {
        const DecodedGif gif = decode_gif((dir / part.gif).string());
        ASSERT_TRUE(gif.ok) << part.gif << ": " << gif.error;
        ASSERT_GE(gif.frames.size(), 10u) << part.gif;
        std::array<uint32_t, 256> end_colours{}, start_colours{};
        const std::vector<uint32_t> end = rgb_of_raw(read_bytes(dir / part.after), end_colours);
        EXPECT_TRUE(gif.frames.back().picture == end)
            << part.gif << ": the last frame is not the snapshot";
        if (part.before != nullptr) {
            rgb_of_raw(read_bytes(dir / part.before), start_colours);
            // Guards the test itself: if P left the palette alone, the check of each frame's
            // colours below would pass without showing anything.
            EXPECT_NE(start_colours, end_colours) << "P changed no colour";
        } else {
            start_colours = end_colours;  // no palette write in between
        }
        // Each frame has the palette of its moment: the one at the start until the palette
        // write, the one at the end from then on.
        bool changed = false;
        for (size_t i = 0; i < gif.frames.size(); ++i) {
            const auto& colours = gif.frames[i].colours;
            // Once set, this stays set: a frame that went back to the old colours after the
            // palette write would fail. In a.gif both tables are the same, so every frame has to
            // match the one.
            if (colours != start_colours) changed = true;
            EXPECT_EQ(colours, changed ? end_colours : start_colours) << part.gif << " frame " << i;
            EXPECT_GE(gif.frames[i].delay, 2) << part.gif << " frame " << i;
        }
        // Nanoseconds to hundredths of a second, 10 million to one. The comparison allows one
        // hundredth for each frame.
        const double modelled = double(part.to_ns - part.from_ns) / 1e7;
        EXPECT_NEAR(gif.total_delay(), modelled, double(gif.frames.size()))
            << part.gif << ": " << gif.frames.size() << " frames";
        EXPECT_GT(modelled, 30) << "too short a run to tell";
    }
}

}  // namespace
}  // namespace zandrel
