// The real-time host on a clock of our own and a window that only records (fake_world.h).
#include "realtime/realtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "realtime/fake_world.h"
#include "realtime/pace.h"
#include "scratch_dir.h"

namespace zandrel {
namespace {

using fake::World;

class Realtime : public ::testing::Test {
  protected:
    int run(const fake::Settings& settings, const zw_table* table = &fake::table) {
        return fake::run(w, settings, table).status;
    }
    void SetUp() override { w.now = 1'000'000'000; }  // not zero: no origin is special
    World w;
};

constexpr uint64_t second = ns_per_second;

TEST_F(Realtime, KeysLeadThroughTitlePatternAndFarewell) {
    const uint64_t start = w.now;
    w.key(start + second, ZW_SCANCODE_SPACE, ' ');      // leaves the title
    w.key(start + 3 * second, ZW_SCANCODE_Q, 'q');      // the farewell
    w.key(start + 4 * second, ZW_SCANCODE_SPACE, ' ');  // ends the program
    EXPECT_EQ(run(fake::Settings{}), 0);
    EXPECT_EQ(w.text, "Goodbye...\n");
    EXPECT_TRUE(w.closed);
    EXPECT_TRUE(w.errors.empty());
    // The last key came at 4 s: the run ended soon after it, having slept, not spun.
    EXPECT_GE(w.now, start + 4 * second);
    EXPECT_LT(w.now, start + 5 * second);
    EXPECT_GT(w.slept_ns, 3 * second);
}

TEST_F(Realtime, FramesKeepTheBeatAndModelledTimeFollowsTheClock) {
    const uint64_t start = w.now;
    w.key(start, ZW_SCANCODE_SPACE, ' ');
    zw_event quit{};
    quit.type = ZW_EVENT_QUIT;
    w.at(start + 3 * second, quit);
    fake::Settings settings;
    settings.run.arguments = "";
    EXPECT_EQ(run(settings), 0);  // the quit event ends the run from inside a pattern
    ASSERT_GT(w.window.presents_ns.size(), 100u);
    // H changes the picture every frame: the presents fall one refresh apart.
    size_t on_beat = 0;
    for (size_t i = 1; i < w.window.presents_ns.size(); ++i) {
        const uint64_t gap = w.window.presents_ns[i] - w.window.presents_ns[i - 1];
        if (gap >= frame_ns - 1'000'000 && gap <= frame_ns + 1'000'000) ++on_beat;
    }
    EXPECT_GT(on_beat, (w.window.presents_ns.size() - 1) * 9 / 10);
    // About 70 frames a second over the two seconds and more that H ran.
    const double seconds =
        static_cast<double>(w.window.presents_ns.back() - w.window.presents_ns.front()) / 1e9;
    EXPECT_NEAR(static_cast<double>(w.window.presents_ns.size() - 1) / seconds, 70.0, 2.0);
}

// The window's own measure of a rectangle's cost goes to the change finder: a window that
// says a rectangle costs less is sent more, narrower ones, fewer pixels beside the changes.
TEST_F(Realtime, TheChangeFinderTakesTheWindowsCostOfARectangle) {
    zw_table measured = fake::table;
    measured.rect_cost = [](zw_window*) -> uint32_t { return 16; };
    fake::Settings settings;
    settings.run.first_pattern = 'E';
    auto run_with = [&](World& world, const zw_table* table) {
        world.now = w.now;
        world.key(w.now + second, ZW_SCANCODE_SPACE, ' ');
        world.stop_at = w.now + 4 * second;
        EXPECT_EQ(fake::run(world, settings, table).status, 0);
    };
    World plain;
    World cheap;
    run_with(plain, &fake::table);
    run_with(cheap, &measured);
    ASSERT_GT(plain.window.presents, 100);
    EXPECT_EQ(cheap.window.presents, plain.window.presents);
    EXPECT_EQ(cheap.window.frame, plain.window.frame) << "the same pictures";
    EXPECT_GT(cheap.window.changed_rects, plain.window.changed_rects);
    EXPECT_LT(cheap.window.changed_area, plain.window.changed_area * 9 / 10);
}

// After a stop key or P, every pattern starts; a window whose waits end only for the keys
// given it (no key releases, as on the page) shows whether the host ever blocks there for
// another key. Keys 0.3 s apart after the one that leaves the title; the last pattern must
// keep the picture moving, and Q leads to the farewell.
TEST_F(Realtime, PatternsStartAfterAStopKeyOrP) {
    const char* const rows[] = {"vxh", "cxb", "hxv", "exh", "bxh", "cphvb",
                                "hpv", "eph", "cxe", "cxs", "cxq"};
    for (const std::string keys : rows) {
        SCOPED_TRACE(keys);
        World world;
        world.now = w.now;
        world.key(world.now + second, ZW_SCANCODE_SPACE, ' ');
        uint64_t at = world.now + 2 * second;
        for (const char c : keys) {
            world.key(at, static_cast<zw_scancode>(ZW_SCANCODE_A + (c - 'a')), c);
            at += 300 * fake::ms;
        }
        const uint64_t last = at - 300 * fake::ms;
        if (keys.back() == 'q') {
            world.key(at + second, ZW_SCANCODE_SPACE, ' ');  // ends the farewell
        } else {
            world.stop_at = last + 3 * second;
        }
        EXPECT_EQ(fake::run(world, fake::Settings{}).status, 0);
        if (keys.back() == 'q') {
            EXPECT_EQ(world.text, "Goodbye...\n");
            continue;
        }
        const auto& shown = world.window.presents_ns;
        const auto moving = std::count_if(shown.begin(), shown.end(), [&](uint64_t t) {
            return t > last + second && t <= last + 2 * second;
        });
        EXPECT_GT(moving, 30) << "pictures in the second second after the last key";
    }
}

TEST_F(Realtime, WithoutAWindowTheProgramSaysSoAndEnds) {
    EXPECT_EQ(run(fake::Settings{}, nullptr), 0);
    EXPECT_EQ(w.text, "Do you here something in the title 'Zandrel' that tells\nyou something?\n");
    EXPECT_TRUE(w.window.presents_ns.empty());
}

TEST_F(Realtime, AWindowThatCannotOpenIsReportedAndTheProgramEnds) {
    w.open_failure = ZW_OPEN_NO_DISPLAY;
    w.open_error = "no display for a window (a test)";
    EXPECT_EQ(run(fake::Settings{}), 0);
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], "zandrel: no display for a window (a test)");
    EXPECT_NE(w.text.find("you something?"), std::string::npos);
}

TEST_F(Realtime, NoVgaRefusesTheGraphicsModeWithoutOpeningAWindow) {
    fake::Settings settings;
    settings.run.no_vga = true;
    EXPECT_EQ(run(settings), 0);
    EXPECT_FALSE(w.closed);
    EXPECT_NE(w.text.find("you something?"), std::string::npos);
}

TEST_F(Realtime, StatsComeAsOneLineAtTheEnd) {
    const uint64_t start = w.now;
    w.key(start, ZW_SCANCODE_SPACE, ' ');
    zw_event quit{};
    quit.type = ZW_EVENT_QUIT;
    w.at(start + 5 * second, quit);
    fake::Settings settings;
    settings.run.arguments = "1";
    settings.realtime.stats = true;
    EXPECT_EQ(run(settings), 0);
    ASSERT_EQ(w.errors.size(), 1u);  // the --stats line
    EXPECT_EQ(w.errors[0].rfind("zandrel: ", 0), 0u);
    EXPECT_NE(w.errors[0].find("frames presented"), std::string::npos);
    EXPECT_GE(w.now, start + 5 * second);
}

// The title tells what the picture must not: a recording when the window opens, Ctrl+F5's
// capture for two seconds, then a key that waits while S finishes its run, then the plain name
// once S takes the key.
TEST_F(Realtime, TheTitleTellsOfCapturesRecordingsAndAWaitingKey) {
    test::ScratchDir dir;
    const uint64_t start = w.now;
    w.key(start + second, ZW_SCANCODE_SPACE, ' ');
    w.key(start + second + second / 5, static_cast<zw_scancode>(22), 's');  // S: a 5.9 s run
    zw_event capture{};
    capture.type = ZW_EVENT_KEY_DOWN;
    capture.key = {ZW_SCANCODE_F5, ZW_KEY_F5, ZW_MOD_LCTRL};
    w.at(start + 2 * second + second / 2, capture);
    w.key(start + 3 * second, ZW_SCANCODE_B, 'b');  // waits for the end of S's run
    w.key(start + 9 * second, ZW_SCANCODE_Q, 'q');
    w.key(start + 10 * second, ZW_SCANCODE_SPACE, ' ');
    fake::Settings settings;
    settings.run.capture.capture_dir = dir.path.string();
    settings.run.capture.record_file = (dir.path / "run.gif").string();
    ASSERT_EQ(run(settings), 0);

    const std::set<std::string> files = dir.names();
    ASSERT_EQ(files.size(), 2u);  // run.gif and the capture
    const std::string saved = *files.rbegin();
    ASSERT_TRUE(saved.starts_with("zandrel-") && saved.ends_with(".png")) << saved;
    const uint64_t frame = 2 * frame_ns + 1;  // a key is seen at a frame, a notice ends at one
    struct Want {
        uint64_t from_ns, to_ns;  // after start
        std::string text;
    };
    const uint64_t capture_at = 2 * second + second / 2;
    const std::vector<Want> want = {
        {0, frame, "Zandrel - recording run.gif"},
        {2 * second, 2 * second + frame, "Zandrel"},
        {capture_at, capture_at + frame, "Zandrel - saved " + saved},
        {capture_at + 2 * second, capture_at + 2 * second + frame, "Zandrel - key waiting"},
        {6 * second, 8 * second, "Zandrel"},  // S read the keys at the end of its run
    };
    const auto& titles = w.window.titles;
    ASSERT_EQ(titles.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(titles[i].text, want[i].text);
        EXPECT_GE(titles[i].at_ns - start, want[i].from_ns);
        EXPECT_LE(titles[i].at_ns - start, want[i].to_ns);
    }
}

TEST_F(Realtime, PrintScreenSaysWhereItSavedAndAFailedOneFailsTheRun) {
    namespace fs = std::filesystem;
    const test::ScratchDir dir;
    const std::string name = "zandrel-20260101-000000.png";
    const struct {
        const char* name;
        std::string folder;  // --capture-dir
        bool folder_gone;    // removed as Print Screen is pressed
        int status;
        std::string line;  // on standard error
    } cases[] = {
        {"saved", (dir.path / "shots").string(), false, 0,
         "zandrel: saved the screen to " + quoted_path((dir.path / "shots" / name).string())},
        {"a name with escapes", (dir.path / "\x1b]0;owned\x07").string(), false, 0,
         "zandrel: saved the screen to " +
             quoted_path((dir.path / "\x1b]0;owned\x07" / name).string())},
        {"folder gone", (dir.path / "gone").string(), true, 1,
         "zandrel: cannot write " + quoted_path((dir.path / "gone" / name).string()) +
             ": No such file or directory"},
        {"no folder", (dir.path / "missing").string(), false, 2,
         "zandrel: --capture-dir " + quoted_path((dir.path / "missing").string()) +
             ": No such file or directory"},
        {"a file", (dir.path / "file").string(), false, 2,
         "zandrel: --capture-dir " + quoted_path((dir.path / "file").string()) +
             ": Not a directory"},
    };
    std::ofstream(dir.path / "file") << "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w = World{};
        w.now = 1'000'000'000;
        if (c.status != 2) fs::create_directory(c.folder);
        if (c.folder_gone) w.before_capture = [&] { fs::remove(c.folder); };
        const uint64_t start = w.now;
        w.key(start + second, ZW_SCANCODE_SPACE, ' ');
        zw_event print{};
        print.type = ZW_EVENT_KEY_DOWN;
        print.key.scancode = ZW_SCANCODE_PRINTSCREEN;
        w.at(start + 2 * second, print);
        zw_event quit{};
        quit.type = ZW_EVENT_QUIT;
        w.at(start + 3 * second, quit);
        fake::Settings settings;
        settings.run.capture.capture_dir = c.folder;
        EXPECT_EQ(run(settings), c.status);
        EXPECT_EQ(w.errors, std::vector<std::string>{c.line});
        EXPECT_EQ(fs::exists(fs::path(c.folder) / name), c.status == 0);
        if (c.status == 2) {
            EXPECT_TRUE(w.window.presents_ns.empty());  // refused before the run
        }
    }
}

// Where there is no folder (the page), Print Screen offers the picture on screen under the
// name a folder's file would have, the second in a second numbered 2, and says nothing.
TEST_F(Realtime, PrintScreenOffersThePictureWhereThereIsNoFolder) {
    w.offers_pictures = true;
    const uint64_t start = w.now;
    w.key(start + second, ZW_SCANCODE_SPACE, ' ');
    w.key(start + 2 * second, static_cast<zw_scancode>(ZW_SCANCODE_A + 23), 'x');  // stands
    zw_event print{};
    print.type = ZW_EVENT_KEY_DOWN;
    print.key.scancode = ZW_SCANCODE_PRINTSCREEN;
    w.at(start + 3 * second, print);
    w.at(start + 3 * second + 100 * fake::ms, print);
    w.stop_at = start + 4 * second;
    EXPECT_EQ(run(fake::Settings{}), 0);
    EXPECT_TRUE(w.errors.empty());
    ASSERT_EQ(w.offered.size(), 2u);
    EXPECT_EQ(w.offered[0].name, "zandrel-20260101-000000.png");  // the fake's local time
    EXPECT_EQ(w.offered[1].name, "zandrel-20260101-000000-2.png");
    for (size_t i = 0; i < w.offered[0].picture.size(); ++i) {
        ASSERT_EQ(w.offered[0].picture[i], w.window.colours[w.window.frame[i]]) << "pixel " << i;
        ASSERT_EQ(w.offered[1].picture[i], w.offered[0].picture[i]) << "pixel " << i;
    }
}

}  // namespace
}  // namespace zandrel
