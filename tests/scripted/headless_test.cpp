/*
 * Runs whole scripts through run_headless and checks what a caller would see: the exit status, the
 * two text streams and the files left behind. A test either hands script text to the fixture,
 * which writes it into a temporary folder, or fills in HeadlessSettings itself when it needs a
 * recording, a stop request or a script of its own. Both ways meet in one helper that gathers the
 * result. Snapshots are then read back from the folder and compared byte by byte, with each other,
 * with a frame built in the test or with stored reference values.
 */
#include "scripted/headless.h"

#include "base/system.h"
#include "base/text.h"
#include "capture/reference_picture.h"
#include "scripted/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// The status starts at -1, a value no test here expects, so a result that was never filled in
// cannot pass for a finished run.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that is missing or cannot be opened gives an empty string, not an error. Callers that
// compare two files therefore check that one is not empty, or go through frame_of, which checks
// the size.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frame buffer of a .raw snapshot: its first 320x200 bytes.
std::string frame_of(const fs::path& raw) {
    std::string bytes = read_bytes(raw);
    // A short snapshot is noted as a failure but does not stop the test: the ASSERT macros need a
    // function that returns void. The resize then pads it with zeros, so callers can index all
    // 64,000 bytes.
    EXPECT_GE(bytes.size(), 64000u) << raw;
    bytes.resize(64000);
    return bytes;
}

// Empty when the two frames match; otherwise where they first differ, rather than 64,000 bytes.
std::string first_difference(const std::string& got, const std::string& expected) {
    // The sizes must be compared first, since the loop below indexes both strings by the length of
    // the first.
    if (got.size() != expected.size()) {
        return std::to_string(got.size()) + " bytes, not " + std::to_string(expected.size());
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            // Offset 641 reads as pixel (1, 2): 641 % 320 is 1 and 641 / 320 is 2. When whole .raw
            // files are compared, a row of 200 or more means the difference lies after the frame.
            // The casts keep bytes above 127 from printing as negative numbers.
            return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") is " +
                   std::to_string(uint8_t(got[i])) + ", not " +
                   std::to_string(uint8_t(expected[i]));
        }
    }
    return "";
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own. Cases looped over inside one test share that folder, and files from an earlier case are
// still there in the next.
class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zandrel-headless-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer. The
        // path is copied to dir only once the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the script, in which every $ stands for the temporary folder, and runs it.
    RunResult run(std::string script, bool no_vga = false, std::string words = "") {
        for (size_t at = script.find('$'); at != std::string::npos; at = script.find('$', at)) {
            script.replace(at, 1, dir.string());
        }
        fs::path file = dir / "test.script";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // completely on disk before run_file opens it. A named stream would still hold buffered
        // text at that point.
        std::ofstream(file, std::ios::binary) << script;
        HeadlessSettings options;
        options.script_file = file.string();
        options.run.no_vga = no_vga;
        options.run.arguments = words;
        return run_file(options);
    }

    // Takes finished settings and writes no script, so a test can point it at a missing file, a
    // folder or a device, or set options that run() does not offer.
    static RunResult run_file(const HeadlessSettings& options) {
        std::ostringstream out;
        std::ostringstream err;
        RunResult result;
        result.status = run_headless(options, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    fs::path dir;
};

TEST_F(Headless, TheProgramsOwnWaysOutEndTheRun) {
    struct Case {
        const char* name;
        bool no_vga;
        std::string out;
    };
    const Case cases[] = {
        {"title key, Q, farewell key", false, "Goodbye...\n"},
        {"no graphics mode", true,
         "Do you here something in the title 'Zandrel' that tells\nyou something?\n"},
    };
    for (const Case& c : cases) {
        // The program ends while the long wait is still going on, and a line cut short this way
        // earns no note, hence the empty error text.
        SCOPED_TRACE(c.name);
        // More script than the program uses: it ends by itself at the farewell key.
        RunResult result = run("key space q x\nwait 100000\n", c.no_vga);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(Headless, ABadLineStopsTheRunBeforeTheProgramStarts) {
    // Without a graphics mode the program would print at once; nothing may reach out.
    RunResult result = run("snap $/early.raw\nkey space\n\nwait 0\nwait 1\n", true);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "line 4: wait needs a whole number of polls from 1 to 1000000000, not '0'\n");
    EXPECT_FALSE(fs::exists(dir / "early.raw"));
}

// These cases call run_file directly, because run() would first write a readable script.
TEST_F(Headless, AScriptThatCannotBeReadExitsWithStatus2) {
    struct Case {
        fs::path file;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "missing.script", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const Case& c : cases) {
        HeadlessSettings options;
        options.script_file = c.file.string();
        RunResult result = run_file(options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "zandrel: cannot read " + zandrel::quoted_path(c.file.string()) +
                                  ": " + c.reason + "\n");
    }
}

TEST_F(Headless, WaitGoesOnAtTheStartOfTheNthPollBeforeItTakesAKey) {
    // Polls: 1 and 2 in the title wait (2 takes the space), 3 the first read step (the
    // selection becomes H), 4 the read step that starts H, 5 before H's step 0 (column 0 in
    // entry 0, still black), 6 before step 1, 7 before step 2 (column 1 drawn in entry 1).
    RunResult result =
        run("wait 1\nsnap $/title1.raw\nwait 1\nsnap $/title2.raw\nkey space\n"
            "wait 4\nsnap $/before.raw\nwait 1\nsnap $/after.raw\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The title was complete at the first poll: the last line, on row 25 in entry 11, is there,
    // and the second poll sees the same picture.
    std::string title = frame_of(dir / "title1.raw");
    EXPECT_EQ(first_difference(frame_of(dir / "title2.raw"), title), "");
    // Row 25 of text begins at pixel row 24 * 8 = 192, so the search starts at offset 61,440. It
    // cannot match anything after the picture, because frame_of cut the snapshot to the frame.
    EXPECT_NE(title.find('\x0b', 192 * 320), std::string::npos);

    // The waits add up: 1 + 1 + 4 puts before.raw at poll 6, when only column 0 has been drawn, in
    // entry 0, which looks the same as an empty screen. One more poll lets step 1 run, so
    // after.raw differs by exactly column 1.
    EXPECT_EQ(first_difference(frame_of(dir / "before.raw"), std::string(64000, '\0')), "");
    std::string column_1(64000, '\0');
    for (int y = 0; y < 200; ++y)
        column_1[y * 320 + 1] = 1;
    EXPECT_EQ(first_difference(frame_of(dir / "after.raw"), column_1), "");
}

TEST_F(Headless, KeysBeyondTheFifteenthAreDropped) {
    struct Case {
        int blanks;  // unlisted keys before q: the program idles over them
        std::string out;
        std::string err;
    };
    // With 13 blanks, q and space make 15 keys and all fit. With 14, q is the fifteenth and the
    // space is dropped, so the farewell never gets its key: the script runs out first and
    // "Goodbye..." is not printed. A dropped key is reported but leaves the status at 0.
    const Case cases[] = {
        {13, "Goodbye...\n", ""},  // 15 keys: the last one ends the farewell
        {14, "", "line 1: the keyboard buffer holds 15 keys; 1 key dropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blanks);
        std::string keys = "key";
        for (int i = 0; i < c.blanks; ++i)
            keys += " x";
        RunResult result = run(keys + " q space\nwait 100000\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(Headless, TheSameScriptGivesTheSamePictures) {
    // The auto-cycle seeds from the clock, so the picks come from the script too. The waits
    // stay short: a pick that does not poll runs once for every poll waited.
    const std::string script =
        "time 10:20:30.40\nkey space\nwait 300\ntick 18\nwait 300\nsnap $/1.raw\n"
        "tick 18\nwait 100\nsnap $/2.raw\n";
    for (const char* name : {"first", "second"}) {
        RunResult result = run(script, false, "1");
        ASSERT_EQ(result.status, 0) << result.err;
        // Both runs write the same two names, so the first pair has to be moved away before the
        // second run. The rename also throws if a run left no snapshot.
        fs::rename(dir / "1.raw", dir / (std::string(name) + "1.raw"));
        fs::rename(dir / "2.raw", dir / (std::string(name) + "2.raw"));
    }
    for (const char* snap : {"1.raw", "2.raw"}) {
        SCOPED_TRACE(snap);
        std::string first = read_bytes(dir / ("first" + std::string(snap)));
        // Two unreadable files would both come back empty and compare as equal.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first_difference(read_bytes(dir / ("second" + std::string(snap))), first), "");
    }
}

TEST_F(Headless, ASnapshotThatCannotBeWrittenFailsTheRunButNotTheRest) {
    RunResult result =
        run("wait 1\nsnap $/no/such/folder/x.png\nsnap $/ok.png\nkey space q x\nwait 100\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Goodbye...\n");
    EXPECT_EQ(result.err.rfind("line 2: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(fs::exists(dir / "ok.png"));
}

TEST_F(Headless, LinesAfterTheProgramHasEndedAreReportedAndAMissedSnapFailsTheRun) {
    struct Case {
        const char* script;
        bool no_vga;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"key space q x\nwait 100\nkey a\nend\n", false, 0,
         "line 3: not run: the program had ended\n"},
        {"key space q x\nwait 100\nsnap $/late.png\nend\n", false, 1,
         "line 3: not run: the program had ended\n"},
        {"key space q x\nwait 100\ntick 5\nkey a\nsnap $/late.png\nsnap $/later.raw\n", false, 1,
         "line 3: not run: the program had ended\nline 5: not run: the program had ended\n"
         "line 6: not run: the program had ended\n"},
        {"wait 1\nsnap $/late.png\n", true, 1, "line 2: not run: the program had ended\n"},
        // Lines after an end are never run, whichever ended first, the program or the script.
        {"wait 1\nkey space\nwait 1\nkey q x\nwait 10\nend\nsnap $/late.png\n", false, 0, ""},
        {"wait 1\nkey space\nwait 1\nwait 10\nend\nsnap $/late.png\n", false, 0, ""},
        {"key space q x\nwait 100\nkey a\nend\nsnap $/late.png\n", false, 0,
         "line 3: not run: the program had ended\n"},
        {"wait 1\nend\nsnap $/late.png\n", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult result = run(c.script, c.no_vga);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "late.png"));
    }
}

// --pattern: its letter follows the first key pressed, as if typed right after it.
TEST_F(Headless, APatternGivenIsPressedAfterTheFirstKey) {
    for (char letter : {'C', 'V', 'A'}) {
        SCOPED_TRACE(letter);
        // The option holds a capital while the script types the small letter: 'C' plus 32 is 'c'.
        // Both scripts wait the same 300 polls, so the frames match only if the pattern began at
        // the same poll.
        const std::string typed = std::string(1, static_cast<char>(letter + ('a' - 'A')));
        ASSERT_EQ(run("key space " + typed + "\nwait 300\nsnap $/typed.raw\n").status, 0);
        std::ofstream(dir / "given.script")
            << "key space\nwait 300\nsnap " << (dir / "given.raw").string() << "\n";
        HeadlessSettings options;
        options.script_file = (dir / "given.script").string();
        options.run.first_pattern = letter;
        const RunResult given = run_file(options);
        ASSERT_EQ(given.status, 0) << given.err;
        EXPECT_EQ(first_difference(frame_of(dir / "given.raw"), frame_of(dir / "typed.raw")), "");
    }
}

// A signal's stop request, seen after a given number of looks.
int looks_before_stop = 0;
bool stop_after_looks() {
    // The count drops before the test: starting from 0 the first look already says stop, from 200
    // the 201st does. It stays below zero afterwards, so later looks go on saying stop.
    return --looks_before_stop < 0;
}

TEST_F(Headless, AStopRequestEndsALongWaitAsTheEndOfTheScriptDoes) {
    struct Case {
        const char* name;
        int looks;
        bool record;
    };
    const Case cases[] = {
        {"at the first look", 0, false},
        {"in a billion polls of H", 200, false},
        {"recording", 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "long.script")
            << "key space h\nwait 1000000000\nsnap " << (dir / "never.png").string() << "\n";
        HeadlessSettings options;
        options.script_file = (dir / "long.script").string();
        options.run.capture.record_file = c.record ? (dir / "h.gif").string() : "";
        // The settings keep only a pointer to this object, so it has to live until run_file
        // returns.
        System stopping;
        stopping.stop_requested = [](void*) { return stop_after_looks(); };
        options.system = &stopping;
        // Each run uses the counter up, so it is set again for every case.
        looks_before_stop = c.looks;
        RunResult result = run_file(options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "") << "no notes of lines left over";
        // Below zero means that a look was answered with "stop"; had the run ended for another
        // reason, the count could still be zero or more.
        EXPECT_LT(looks_before_stop, 0) << "the flag was looked at";
        EXPECT_FALSE(fs::exists(dir / "never.png"));
        if (c.record) {
            const std::string gif = read_bytes(dir / "h.gif");
            ASSERT_FALSE(gif.empty());
            // A complete GIF ends with the byte 0x3B, which is ';'.
            EXPECT_EQ(gif.back(), ';') << "the recording is finished with its trailer";
        }
    }
}

TEST_F(Headless, EndlessOrHugeScriptsAndFloodsOfBadLinesEndWithStatus2) {
    const std::string too_long = ": longer than 64 MB; a script is at most 67108864 bytes\n";
    const fs::path huge = dir / "huge.script";
    {
        // The enclosing block closes the stream before the file is read. The loop goes on while
        // the count is at or below the limit, so the file ends up at least one byte over it.
        std::ofstream out(huge, std::ios::binary);
        const std::string line = "# a comment line that makes the file long\n";
        for (size_t written = 0; written <= max_script_bytes; written += line.size())
            out << line;
    }
    // /dev/zero never ends and has no useful size to ask for, so the limit must hold while
    // reading; the second file is an ordinary one just past it.
    for (const fs::path& file : {fs::path("/dev/zero"), huge}) {
        SCOPED_TRACE(file);
        HeadlessSettings options;
        options.script_file = file.string();
        RunResult result = run_file(options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "zandrel: cannot read " + zandrel::quoted(file.string()) + too_long);
    }

    std::string flood;
    for (int i = 0; i < 100000; ++i)
        flood += "jump\n";
    RunResult result = run(flood);
    EXPECT_EQ(result.status, 2);
    // Twenty bad lines are quoted and one more line sums up the rest: 100,000 - 20 = 99,980.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 21);
    EXPECT_NE(result.err.find("line 20: unknown command 'jump'"), std::string::npos);
    EXPECT_TRUE(result.err.ends_with("\n... and 99980 more lines that cannot be read\n"))
        << result.err.substr(result.err.size() - 100);
}

TEST_F(Headless, RecordingTargetsThatCannotTakeAFileAreRefusedBeforeTheRun) {
    fs::create_directory(dir / "folder.gif");
    // Opening a FIFO for writing blocks until somebody reads from it, so a target like this has to
    // be recognised before it is opened, or the test would hang.
    ASSERT_EQ(mkfifo((dir / "fifo.gif").c_str(), 0644), 0);
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {(dir / "folder.gif").string(), "Is a directory"},
        {(dir / "fifo.gif").string(), "a FIFO, not a regular file"},
        {(dir / "missing" / "x.gif").string(), "No such file or directory"},
    };
    fs::path file = dir / "test.script";
    std::ofstream(file) << "wait 1\nkey space q\nwait 5\nkey x\nwait 5\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        HeadlessSettings options;
        options.script_file = file.string();
        options.run.capture.record_file = c.target;
        const RunResult result = run_file(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "zandrel: cannot write " + quoted_path(c.target) + ": " + c.reason + "\n");
        EXPECT_EQ(result.out, "");  // the program never ran: no "Goodbye..."
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order. The exact list shows that a refusal leaves no
        // partial file behind and does not create the "missing" folder.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fifo.gif", "folder.gif", "test.script"}));
        EXPECT_TRUE(fs::is_fifo(dir / "fifo.gif"));
        EXPECT_TRUE(fs::is_empty(dir / "folder.gif"));
    }
}

TEST_F(Headless, ARecordingAtItsLimitEndsWholeAndTheRunGoesOn) {
    fs::path file = dir / "test.script";
    std::ofstream(file) << "wait 1\nkey space h\nwait 30000\nsnap " << (dir / "end.raw").string()
                        << "\n";
    HeadlessSettings options;
    options.script_file = file.string();
    options.run.capture.record_file = (dir / "h.gif").string();
    // 4 << 20 is 4,194,304 bytes, the "4 MiB" of the message. The 30,000 polls must record more
    // than that, or the note would not appear.
    options.run.capture.record_limit = uint64_t{4} << 20;
    options.run.capture.capture_4x3 = true;
    const RunResult result = run_file(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "zandrel: the recording " +
                              zandrel::quoted(options.run.capture.record_file) +
                              " reached its limit of 4 MiB; it ends here, whole\n");
    // The limit covers the finished file, so whatever is written to close the recording has to fit
    // under it too.
    EXPECT_LE(fs::file_size(dir / "h.gif"), options.run.capture.record_limit);
    EXPECT_TRUE(fs::exists(dir / "end.raw"));  // the script went on to its end
}

TEST_F(Headless, TheTourShowsEveryPatternAndSaysGoodbye) {
    // The tour names its snapshots without a folder, so the run has to take place inside the
    // temporary one. The old path is stored before the constructor body changes it, and the
    // destructor puts it back when the test body ends, before TearDown removes the folder.
    struct InFolder {
        fs::path old = fs::current_path();
        explicit InFolder(const fs::path& dir) { fs::current_path(dir); }
        ~InFolder() { fs::current_path(old); }
    } in_folder(dir);
    HeadlessSettings options;
    options.script_file = std::string(ZANDREL_SOURCE_DIR) + "/examples/tour.script";
    RunResult result = run_file(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Goodbye...\n");
    EXPECT_EQ(result.err, "");
    const char* names[] = {"title", "h", "v", "b", "s", "c", "e", "f", "a", "p", "goodbye"};
    std::vector<std::string> pictures;
    for (const char* name : names) {
        pictures.push_back(read_bytes(dir / (std::string(name) + ".png")));
        EXPECT_FALSE(pictures.back().empty()) << name;
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            // Compared inside EXPECT_TRUE so that a failure prints two names and not the bytes of
            // two pictures.
            EXPECT_TRUE(pictures[i] != pictures[j]) << names[i] << " and " << names[j];
        }
    }
}

// The tour stops every pattern with a key at a known step, so each of its pictures is known
// whole: the same tour with .raw snapshots, against the pictures checked by eye once.
TEST_F(Headless, TheToursPicturesAreTheReferencePictures) {
    std::istringstream tour(read_bytes(fs::path(ZANDREL_SOURCE_DIR) / "examples/tour.script"));
    std::string script;
    for (std::string line; std::getline(tour, line);) {
        // "snap " and ".png" take 9 characters, so a longer line has a name between them. For
        // "snap title.png", 14 characters long, substr(5, 5) gives "title", and the line becomes a
        // snap of title.raw in the temporary folder. Other lines pass through unchanged.
        if (line.rfind("snap ", 0) == 0 && line.size() > 9 && line.ends_with(".png"))
            line = "snap " + (dir / line.substr(5, line.size() - 9)).string() + ".raw";
        script += line + "\n";
    }
    std::ofstream(dir / "tour.script", std::ios::binary) << script;
    HeadlessSettings options;
    options.script_file = (dir / "tour.script").string();
    const RunResult result = run_file(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::pair<const char*, uint32_t> references[] = {
        {"title", 0xa52e7de3}, {"h", 0xbabf4432}, {"v", 0x6a187adb},       {"b", 0x99bbb230},
        {"s", 0x5e7af4cf},     {"c", 0xe78776cc}, {"e", 0x4e4fea27},       {"f", 0x58cbb9f5},
        {"a", 0xb315b8c3},     {"p", 0x7b627433}, {"goodbye", 0x3a522f4c},
    };
    for (const auto& [name, reference] : references) {
        // The snapshot is handed over whole, not cut to the frame as frame_of would do.
        EXPECT_TRUE(test::picture_is(read_bytes(dir / (std::string(name) + ".raw")), reference,
                                     std::string("tour-") + name));
    }
}

}  // namespace
}  // namespace zandrel
