/*
 * Feeds drawing commands to the console reader and checks the text it prints and the pixels it
 * leaves. Many tests go through run_text, which runs a string against a fresh display and returns
 * the state, both output streams and the outcome; expect_frame then compares the frame with a
 * pixel list built by hand or with add_run. Others call run_console on a path, or start the built
 * binary through the shell, to check exit statuses as well. A bad line is often followed by a good
 * one, whose lone pixel shows that reading went on and that the bad line drew nothing.
 */
#include "console/console.h"

#include "base/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "scratch_dir.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;

// Wraps text for the shell in single quotes, within which nothing is special but the quote itself.
// A quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text gives '', which is still one argument.
std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One expected pixel. Coordinates count from 0 at the top left, and entry is narrowed to a byte
// when compared, so it must lie in 0..255.
struct Pixel {
    int x;
    int y;
    int entry;
};
using Pixels = std::vector<Pixel>;

// Appends the pixels from (x0, y0) to (x1, y1), moving each coordinate by -1, 0 or 1 a step. From
// (145, 120) to (142, 117) both steps are -1, which gives four pixels.
void add_run(Pixels& p, int x0, int y0, int x1, int y1, int entry) {
    // Horizontal, vertical or 45-degree runs, both ends included.
    int sx = (x1 > x0) - (x1 < x0), sy = (y1 > y0) - (y1 < y0);
    // The loop ends only when x and y reach the end together, so a run of any other slope would
    // miss the end and keep growing the list. The test comes after the push, so a run whose ends
    // coincide gives one pixel.
    for (int x = x0, y = y0;; x += sx, y += sy) {
        p.push_back({x, y, entry});
        if (x == x1 && y == y1) break;
    }
}

// The whole frame against the listed pixels, every other pixel 0.
void expect_frame(const uint8_t* frame, const Pixels& expected) {
    // Starts at entry 0, so stray pixels are caught as well as absent ones. The list may name a
    // pixel twice, the later entry winning, but its coordinates are not checked and must lie on
    // the screen.
    std::array<uint8_t, frame_bytes> want{};
    for (const Pixel& p : expected)
        want[p.y * screen_width + p.x] = static_cast<uint8_t>(p.entry);
    int wrong = 0;
    for (int i = 0; i < frame_bytes; ++i) {
        if (frame[i] == want[i]) continue;
        // Details stop after ten pixels while the count goes on, so a badly wrong picture doesn't
        // flood the log and the final check still tells how many differ.
        if (++wrong <= 10) {
            ADD_FAILURE() << "pixel (" << i % screen_width << ", " << i / screen_width << ") is "
                          << int(frame[i]) << ", expected " << int(want[i]);
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels differ";
}

// What one run leaves behind. The display state is owned through a pointer, so returning a run
// moves it without copying the frame; assigning a new run over an old one frees the old state, and
// pointers into that frame go with it.
struct ConsoleRun {
    std::unique_ptr<DisplayState> ds = std::make_unique<DisplayState>();
    std::string out;
    std::string err;
    ConsoleOutcome outcome;
};

// Runs text on a new display in graphics mode, so no pen, scale or pixel carries over from an
// earlier call. The mode check is an EXPECT because a fatal ASSERT can only be used in a function
// that returns void.
ConsoleRun run_text(const std::string& text) {
    ConsoleRun r;
    EXPECT_TRUE(set_graphics_mode(*r.ds));
    std::istringstream in(text);
    std::ostringstream out, err;
    r.outcome = run_console_stream(*r.ds, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The example file through the binary, each picture against the pixels its examples list.
TEST(ConsoleExample, PixelsFileDrawsExactlyTheListedPixels) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // The cd comes first so that the relative names, those of the pictures and of out.txt and
    // err.txt, land in the scratch directory. With && the binary does not start if the cd fails.
    std::string command = "cd " + shell_quoted(dir.path.string()) + " && " +
                          shell_quoted(ZANDREL_BINARY) + " --draw " +
                          shell_quoted(std::string(ZANDREL_SOURCE_DIR) + "/examples/pixels.draw") +
                          " >out.txt 2>err.txt";
    // system returns a wait status, not an exit code. WEXITSTATUS has a meaning only once
    // WIFEXITED holds, hence the ASSERT before it.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir.path / "err.txt"), "");
    EXPECT_EQ(read_file(dir.path / "out.txt"),
              "last_point 319 230 scale 0\n"
              "last_point 140 120 scale 0\n"
              "last_point 134 115 scale 1\n");

    Pixels segments_a = {{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}};
    segments_a.insert(segments_a.end(), {{0, 3, 2}, {1, 3, 2}});
    add_run(segments_a, 2, 4, 6, 4, 2);
    add_run(segments_a, 7, 5, 10, 5, 2);

    Pixels segments_b;
    add_run(segments_b, 0, 0, 2, 0, 4);
    add_run(segments_b, 3, 1, 10, 1, 4);

    Pixels boxes_a = {{319, 199, 5}};
    add_run(boxes_a, 100, 99, 219, 99, 68);
    add_run(boxes_a, 100, 100, 219, 100, 68);

    // Only columns 118 and 201 are expected, from top to bottom: the horizontal sides of this box
    // leave no pixels on the screen.
    Pixels boxes_b;
    add_run(boxes_b, 118, 0, 118, 199, 255);
    add_run(boxes_b, 201, 0, 201, 199, 255);

    Pixels ellipses = {{40, 40, 7},                                             // radius 0
                       {59, 40, 8},  {61, 40, 8},   {60, 39, 8},  {60, 41, 8},  // radius 1
                       {79, 40, 9},  {81, 40, 9},   {80, 39, 9},  {80, 41, 9},  // aspect 2
                       {99, 40, 10}, {100, 40, 10}, {101, 40, 10}};             // aspect 0.2
    // The ring around (160, 100) has three pixels on each side, two away from the centre, and no
    // corners: 12 in all. This loop adds the left and right sides, the next one the top and
    // bottom.
    for (int y = 99; y <= 101; ++y)
        ellipses.insert(ellipses.end(), {{158, y, 11}, {162, y, 11}});
    for (int x = 159; x <= 161; ++x)
        ellipses.insert(ellipses.end(), {{x, 98, 11}, {x, 102, 11}});

    Pixels turtle;
    add_run(turtle, 130, 120, 140, 120, 5);

    // The letter's strokes, vertex by vertex.
    constexpr int strokes[][4] = {{125, 120, 135, 110}, {135, 110, 140, 110}, {140, 110, 150, 120},
                                  {150, 120, 145, 120}, {145, 120, 142, 117}, {142, 117, 134, 117},
                                  {134, 117, 131, 120}, {131, 120, 126, 120}, {126, 120, 131, 115},
                                  {135, 115, 140, 115}, {140, 115, 138, 113}, {138, 113, 136, 113},
                                  {136, 113, 134, 115}};
    // Strokes that meet list their shared vertex twice, which expect_frame accepts. The runs hold
    // 78 pixels, and 11 joints are counted twice, which leaves the 67 checked at the end.
    Pixels logo;
    for (const auto& s : strokes)
        add_run(logo, s[0], s[1], s[2], s[3], 1);

    // The table refers to the lists above instead of copying them, so they must stay alive and
    // unmoved until the loop is done.
    const struct {
        const char* file;
        const Pixels& pixels;
    } pictures[] = {{"segments-a.raw", segments_a},
                    {"segments-b.raw", segments_b},
                    {"boxes-a.raw", boxes_a},
                    {"boxes-b.raw", boxes_b},
                    {"ellipses.raw", ellipses},
                    {"turtle.raw", turtle},
                    {"logo.raw", logo}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.file);
        std::string raw = read_file(dir.path / picture.file);
        // Must be fatal: expect_frame reads frame_bytes bytes from a bare pointer and would run
        // off the end of a short file. The 768 bytes that follow the frame count towards the size
        // but are not compared.
        ASSERT_EQ(raw.size(), size_t{frame_bytes + 768});
        expect_frame(reinterpret_cast<const uint8_t*>(raw.data()), picture.pixels);
    }
    std::string letter = read_file(dir.path / "logo.raw");
    // The count stops at the end of the frame, since a byte of value 1 in the tail of the file
    // would otherwise be taken for a pixel.
    EXPECT_EQ(std::count(letter.begin(), letter.begin() + frame_bytes, '\1'), 67);
}

TEST(ConsoleErrors, UnreadableLineIsReportedAndTheRunGoesOn) {
    const struct {
        // A std::string, not a C string, because one case holds a NUL: it is built with an
        // explicit length of 15, the 14 visible characters and the NUL, where a plain literal
        // would be cut at the NUL.
        std::string line;
        std::string message;
    } cases[] = {
        {"circle 1 2 3",
         "unknown command 'circle' (commands: line box ellipse turtle fill cls out state snap)"},
        {"line 1 2 3 4", "line is missing C (usage: line X1 Y1 X2 Y2 C)"},
        {"line 1 2 3 4 5 6", "line has an extra argument '6' (usage: line X1 Y1 X2 Y2 C)"},
        {"box 1 2 x 4 5", "box X2 is not a number: 'x'"},
        {"line 1e3 2 3 4 5", "line X1 is not a number: '1e3'"},
        {"line 0x10 2 3 4 5", "line X1 is not a number: '0x10'"},
        {"line 1 2 3 4 --5", "line C is not a number: '--5'"},
        {"line 1 2 3 4 .", "line C is not a number: '.'"},
        {"line 1 2\x1b 3 4 5", "line Y1 is not a number: '2\\x1b'"},
        {"line 1 2 3 4 40000", "line C is out of range -32768..32767: '40000'"},
        {"box 1 2 3 4 32767.5", "box C is out of range -32768..32767: '32767.5'"},
        {"ellipse 1 2", "ellipse is missing R (usage: ellipse CX CY R C [ASPECT])"},
        {"ellipse 1 2 3 4 5 6",
         "ellipse has an extra argument '6' (usage: ellipse CX CY R C [ASPECT])"},
        {"ellipse 1 2 nan 4", "ellipse R is not a number: 'nan'"},
        {"ellipse 1 2 3 4 inf", "ellipse ASPECT is not a number: 'inf'"},
        {"fill 1.5 2 3 4", "fill X is not a whole number: '1.5'"},
        {"fill 1 40000 3 4", "fill Y is out of range -32768..32767: '40000'"},
        {"fill 1 2 256 4", "fill PAINT is out of range 0..255: '256'"},
        {"fill 1 2 3 -1", "fill BORDER is out of range 0..255: '-1'"},
        {"fill 1 2 3 0x4", "fill BORDER is not a number: '0x4'"},
        {"out 0x3C8", "out is missing VALUE (usage: out PORT VALUE)"},
        {"out 65536 1", "out PORT is out of range 0..65535: '65536'"},
        {"out 0x3C9 0x100", "out VALUE is out of range 0..255: '0x100'"},
        {"out 0x3G9 1", "out PORT is not a number: '0x3G9'"},
        {"out 0x3C7 1", "out PORT is not a palette port (0x3C8 or 0x3C9): '0x3C7'"},
        {"out 0 1", "out PORT is not a palette port (0x3C8 or 0x3C9): '0'"},
        {"BOGUS 1",
         "unknown command 'BOGUS' (commands: line box ellipse turtle fill cls out "
         "state snap)"},
        {"Line 1 2", "line is missing X2 (usage: line X1 Y1 X2 Y2 C)"},
        {"cls now", "cls has an extra argument 'now' (usage: cls)"},
        {"state 1", "state has an extra argument '1' (usage: state)"},
        {"turtle", "turtle is missing TEXT (usage: turtle TEXT)"},
        {"snap", "snap is missing FILE (usage: snap FILE)"},
        {"snap picture.bmp", "snap FILE must end in .raw or .png: 'picture.bmp'"},
        {std::string("line 1 2 3 4 5\0", 15), "contains a NUL byte"},
        {std::string(4097, '#'), "longer than 4096 bytes"},
        {std::string(100000, 'x'), "longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters, as one of the cases is 100000 long.
        SCOPED_TRACE(c.line.substr(0, 60));
        ConsoleRun r = run_text(c.line + "\nline 5 5 5 5 9\n");
        EXPECT_EQ(r.outcome.read_error, "");
        // Compares the whole error text, so a second message, or one from the good line, fails
        // too.
        EXPECT_EQ(r.err, "line 1: " + c.message + "\n");
        expect_frame(r.ds->frame.data(), {{5, 5, 9}});
    }
}

TEST(ConsoleErrors, RefusedServiceCallReportsTheServiceMessage) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"ellipse 10 10 -1 5", "Illegal function call"},
        {"ellipse 10 10 3 -2", "Illegal function call"},
        {"ellipse 10 10 32767.5 5", "Overflow"},
        {"ellipse 32768 10 3 5", "Overflow"},
        {"line 0 0 32768 0 1", "Overflow"},
        {"box -32769 0 0 0 1", "Overflow"},
        {"turtle C5 Z", "Illegal function call"},
        {"turtle S0", "Illegal function call"},
    };
    // These lines parse, and it is the drawing service that refuses them. The frame check also
    // shows that a refused call leaves no partial drawing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleRun r = run_text(std::string(c.line) + "\nline 5 5 5 5 9\n");
        EXPECT_EQ(r.err, std::string("line 1: ") + c.message + "\n");
        expect_frame(r.ds->frame.data(), {{5, 5, 9}});
    }
}

// Every decimal argument is the float its digits convert to, infinity past the float range;
// the service then decides, as it would for any float.
TEST(ConsoleLines, DecimalsPastTheFloatRangeReachTheServices) {
    // The largest float is about 3.4 * 10^38, so 10^39 converts to infinity. The tiny value,
    // 10^-51, is below the smallest float above zero and converts to 0, so its line is the single
    // pixel (0, 0).
    const std::string huge = "1" + std::string(39, '0');  // 10^39
    const std::string tiny = "0." + std::string(50, '0') + "1";
    Pixels column;  // an aspect of 10^39 squeezes the width to nothing
    add_run(column, 160, 90, 160, 110, 5);
    const struct {
        std::string line;
        std::string err;
        // The pen after the line, which shows how far a refused call got. A bad radius leaves the
        // pen at the new centre, 50 60, while a centre or end point that overflows leaves it at
        // the starting 160 100.
        std::string state;
        Pixels pixels;
    } cases[] = {
        {"ellipse 50 60 " + huge + " 5", "Overflow", "50 60", {}},
        {"ellipse 50 60 -" + huge + " 5", "Illegal function call", "50 60", {}},
        {"ellipse 160 100 10 5 " + huge, "", "160 100", column},
        {"ellipse " + huge + " 60 1 5", "Overflow", "160 100", {}},
        {"line 0 0 " + huge + " 0 1", "Overflow", "160 100", {}},
        {"line 1 2 3 " + std::string(50, '9') + " 5", "Overflow", "160 100", {}},
        {"box 0 -" + huge + " 0 0 1", "Overflow", "160 100", {}},
        {"line " + tiny + " 0 -" + tiny + " 0 7", "", "0 0", {{0, 0, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleRun r = run_text(c.line + "\nstate\n");
        EXPECT_EQ(r.err, c.err.empty() ? "" : "line 1: " + c.err + "\n");
        EXPECT_EQ(r.out, "last_point " + c.state + " scale 0\n");
        expect_frame(r.ds->frame.data(), c.pixels);
    }
}

TEST(ConsoleErrors, LinesAreNumberedFromOneCountingBlanksAndComments) {
    ConsoleRun r = run_text("\n# note\nbogus\nline 0 0 0 0 9\nline 1\n");
    EXPECT_EQ(r.err,
              "line 3: unknown command 'bogus' (commands: line box ellipse turtle fill cls out "
              "state snap)\n"
              "line 5: line is missing Y1 (usage: line X1 Y1 X2 Y2 C)\n");
}

// Accepted spellings: decimals rounded to nearest with ties to even, colours mapped to entries.
TEST(ConsoleLines, NumbersAndBlanksAreReadAsWritten) {
    // The expected result of a fill with border 9 on an empty frame: no pixel has that entry, so
    // the paint reaches every edge.
    Pixels whole_screen;
    for (int y = 0; y < screen_height; ++y)
        add_run(whole_screen, 0, y, screen_width - 1, y, 5);
    // Ties go to the even neighbour: 0.5 becomes 0 and 3.5 becomes 4, hence five pixels, while 7.5
    // gives entry 8 and 6.5 gives 6. Apart from -1, the colours outside 0..255 come out as their
    // low eight bits: -188 + 256 is 68, 511 - 256 is 255, and -32767 gives 1.
    const struct {
        const char* line;
        Pixels pixels;
    } cases[] = {
        {"line 0.5 0 3.5 0 7", {{0, 0, 7}, {1, 0, 7}, {2, 0, 7}, {3, 0, 7}, {4, 0, 7}}},
        {"line 2.5 2 1.5 2 6", {{2, 2, 6}}},
        {"box -0.5 0.4 0 0 6", {{0, 0, 6}}},
        {"line 0 0 0 0 7.5", {{0, 0, 8}}},
        {"line 0 0 0 0 6.5", {{0, 0, 6}}},
        {"line 0 0 0 0 +3", {{0, 0, 3}}},
        {"line 0 0 0 0 1.", {{0, 0, 1}}},
        {"line 0 0 0 0 -188", {{0, 0, 68}}},
        {"line 0 0 0 0 511", {{0, 0, 255}}},
        {"line 0 0 0 0 -32767", {{0, 0, 1}}},
        {"line 0 0 0 0 -1", {{0, 0, 15}}},  // the text colour
        {"ellipse 40.5 40.5 0 7", {{40, 40, 7}}},
        {"ellipse 41.5 40 0.4 7", {{42, 40, 7}}},
        {"fill 3.0 +3 5 9", whole_screen},
        {"turtle C 1 2 R1", {{160, 100, 12}, {161, 100, 12}}},
        {"  \tline\t1 1  1\t1 3  ", {{1, 1, 3}}},
        {"LINE 1 1 1 1 3", {{1, 1, 3}}},
        {"Turtle C3 BM1,1 R0", {{1, 1, 3}}},
        {"line 1 1 1 1 3\r", {{1, 1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleRun r = run_text(std::string(c.line) + "\n");
        EXPECT_EQ(r.err, "");
        expect_frame(r.ds->frame.data(), c.pixels);
    }
}

TEST(ConsoleLines, BlankLinesCommentsAndLineEndsAreSkipped) {
    // The fourth line holds only blanks before its CR LF and must count as blank, not as an
    // unknown command. The final state has no line end and must still run.
    ConsoleRun r = run_text("# a comment\n   # an indented one\n\n \t \r\nline 1 1 1 1 3\r\nstate");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "last_point 1 1 scale 0\n");  // the last line has no LF
    expect_frame(r.ds->frame.data(), {{1, 1, 3}});
}

// The text is the rest of the line after the one blank, as it stands: empty or blank strings
// run (and do nothing), blanks inside and at either end reach the interpreter.
TEST(ConsoleLines, TurtleTextIsTheRestOfTheLineVerbatim) {
    // The second line has its one blank and then an empty text, which is accepted; without the
    // blank, turtle is reported as missing TEXT. A tab serves as the blank just as well.
    ConsoleRun r = run_text("turtle S7\nturtle \nturtle    \nturtle\tC3 R1 \nstate\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "last_point 161 100 scale 7\n");  // R1 at scale 7 moves 7/4, that is 1
    expect_frame(r.ds->frame.data(), {{160, 100, 3}, {161, 100, 3}});
}

TEST(ConsoleLines, ByteOrderMarkIsSkippedBeforeTheFirstLineOnly) {
    const std::string bom = "\xEF\xBB\xBF";
    // On the second line the mark is ordinary bytes, so it becomes part of the command word and
    // the word is unknown.
    ConsoleRun r = run_text(bom + "line 1 1 1 1 3\n" + bom + "line 2 2 2 2 3\n");
    // rfind from position 0 can match only at the start, so this is a prefix test; the list of
    // commands that follows is left out.
    EXPECT_EQ(r.err.rfind("line 2: unknown command '" + bom + "line'", 0), 0u) << r.err;
    expect_frame(r.ds->frame.data(), {{1, 1, 3}});

    // The mark does not count against the first line's limit.
    std::string comment = "#" + std::string(console_line_limit - 1, 'x');
    // The first line has three bytes of mark, then exactly console_line_limit bytes, then a CR, so
    // it is read only if neither the mark nor the CR is counted.
    r = run_text(bom + comment + "\r\nline 1 1 1 1 3\n");
    EXPECT_EQ(r.err, "");
    expect_frame(r.ds->frame.data(), {{1, 1, 3}});
}

TEST(ConsoleLines, LineAtTheLimitIsRead) {
    std::string comment = "#" + std::string(console_line_limit - 1, 'x');
    // Both comments fill the limit exactly, one ending in LF and one in CR LF. A single byte more
    // is an error, as the case of 4097 characters in ConsoleErrors shows.
    ConsoleRun r = run_text(comment + "\n" + comment + "\r\nline 1 1 1 1 3\n");
    EXPECT_EQ(r.err, "");
    expect_frame(r.ds->frame.data(), {{1, 1, 3}});
}

TEST(ConsoleState, PrintsThePenAndTheScale) {
    // The pen follows the drawing: a line leaves it at its end point, 3 4, and an ellipse at its
    // centre, 9 8. The scale outlasts both, and cls puts pen and scale back to their starting
    // values.
    ConsoleRun r =
        run_text("state\nturtle S7\nline 1 2 3 4 5\nstate\nellipse 9 8 1 1\nstate\ncls\nstate\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "last_point 160 100 scale 0\n"
              "last_point 3 4 scale 7\n"
              "last_point 9 8 scale 7\n"
              "last_point 160 100 scale 0\n");
}

TEST(ConsolePorts, DataWritesFillTheEntryTheIndexNames) {
    // One index write, then three data writes that fill the parts of entry 1 in turn. The port may
    // be written in either case of hex or in decimal: 969 is 0x3C9.
    ConsoleRun r = run_text("out 0x3C8 1\nout 0x3C9 10\nout 0X3c9 20\nout 969 30\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.ds->palette[1], (DacEntry{10, 20, 30}));
}

TEST(ConsoleFill, FillsInsideTheBorder) {
    // The second fill starts left of the screen, at x -1; it must report nothing and change
    // nothing.
    ConsoleRun r = run_text("box 10 10 20 20 4\nfill 15 15 6 4\nfill -1 15 7 4\n");
    EXPECT_EQ(r.err, "");
    Pixels want;
    // The rows take the corners, so the side columns run from 11 to 19 only, and the painted
    // inside is 11..19 both ways.
    add_run(want, 10, 10, 20, 10, 4);
    add_run(want, 10, 20, 20, 20, 4);
    add_run(want, 10, 11, 10, 19, 4);
    add_run(want, 20, 11, 20, 19, 4);
    for (int y = 11; y <= 19; ++y)
        add_run(want, 11, y, 19, y, 6);
    expect_frame(r.ds->frame.data(), want);
}

TEST(ConsoleSnap, UnwritableSnapshotIsALineError) {
    ScratchDir dir;
    // The directory named here is never created, so opening the file fails with a reason that can
    // be predicted.
    std::string path = (dir.path / "missing" / "x.png").string();
    ConsoleRun r = run_text("snap " + path + "\nline 5 5 5 5 9\n");
    EXPECT_EQ(r.err, "line 1: cannot write " + zandrel::quoted_path(path) +
                         ": No such file or directory\n");
    expect_frame(r.ds->frame.data(), {{5, 5, 9}});
}

// head, then `zeros` NUL bytes made on demand, then tail: an input of any size in little memory.
class MadeInput : public std::streambuf {
  public:
    // Takes over both strings, because the stream reads straight from their storage. The object
    // must therefore outlive the istream that uses it.
    MadeInput(std::string head, uint64_t zeros, std::string tail)
        : head_(std::move(head)), zeros_(zeros), tail_(std::move(tail)) {}

  protected:
    // Called when the current piece is used up. It offers the head once, then blocks of zeros
    // until none are left, then the tail once, then end of file. An empty piece is passed over,
    // since show reads the first byte of whatever it is given.
    int_type underflow() override {
        if (part_ == 0) {
            // Moved on before the return, so the next call does not show the head again.
            part_ = 1;
            if (!head_.empty()) return show(head_.data(), head_.size());
        }
        if (part_ == 1 && zeros_ > 0) {
            // At most one block of 65536 bytes a call: 100000 zeros come as 65536 and then 34464.
            // The same block is shown each time, so memory use does not grow with the count.
            const uint64_t n = std::min<uint64_t>(zeros_, block_.size());
            zeros_ -= n;
            return show(block_.data(), static_cast<size_t>(n));
        }
        if (part_ == 1) {
            part_ = 2;
            if (!tail_.empty()) return show(tail_.data(), tail_.size());
        }
        return traits_type::eof();
    }

  private:
    // Makes a piece the read area and returns its first byte without consuming it, as underflow
    // must. size must be at least 1. to_int_type keeps a byte of 0xFF from being mistaken for end
    // of file.
    int_type show(char* data, size_t size) {
        setg(data, data, data + size);
        return traits_type::to_int_type(*data);
    }
    std::string head_;
    uint64_t zeros_;
    std::string tail_;
    // The next piece to offer: 0 the head, 1 the zeros and then the tail, 2 nothing more.
    int part_ = 0;
    std::array<char, 1 << 16> block_{};
};

TEST(ConsoleFile, ReadingStopsPastTheReadLimit) {
    const std::string first = "line 1 1 1 1 3\n";
    const std::string after = "\nline 5 5 5 5 9\n";
    const struct {
        uint64_t zeros;
        std::string read_error;
        std::string err;
        Pixels pixels;
    } cases[] = {
        // Exactly at the limit: the long line is one error, and the reader goes on.
        {console_read_limit - first.size() - after.size(),
         "",
         "line 2: longer than 4096 bytes\n",
         {{1, 1, 3}, {5, 5, 9}}},
        // One byte past it: the lines wholly within it have run, the one across it has not.
        {console_read_limit - first.size() - after.size() + 1,
         "longer than 64 MiB (stopped in line 3)",
         "line 2: longer than 4096 bytes\n",
         {{1, 1, 3}}},
        // A line that never ends.
        {UINT64_MAX, "longer than 64 MiB (stopped in line 2)", "", {{1, 1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zeros);
        MadeInput made(first, c.zeros, after);
        // Declared after the buffer it reads, so it is destroyed first.
        std::istream in(&made);
        auto ds = std::make_unique<DisplayState>();
        ASSERT_TRUE(set_graphics_mode(*ds));
        std::ostringstream out, err;
        ConsoleOutcome outcome = run_console_stream(*ds, in, out, err);
        EXPECT_EQ(outcome.read_error, c.read_error);
        EXPECT_EQ(err.str(), c.err);
        expect_frame(ds->frame.data(), c.pixels);
    }
}

TEST(ConsoleFile, EndlessDeviceEndsWithTwo) {
    std::ostringstream out, err;
    EXPECT_EQ(run_console("/dev/zero", out, err), 2);
    EXPECT_EQ(err.str(),
              "zandrel: cannot read '/dev/zero': longer than 64 MiB (stopped in line 1)\n");
}

// A picture asked for and not written is a failed run; other line errors are not.
TEST(ConsoleFile, SnapshotNotWrittenExitsWithOne) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string missing = (dir.path / "missing" / "x.png").string();
    // A snap refused for its name or for having none counts as a picture not written, in capitals
    // too. In the last case two other lines fail, but the picture is written, so the status is 0.
    const struct {
        std::string text;
        int status;
    } cases[] = {
        {"snap " + missing + "\nline 0 0 0 0 9\n", 1},
        {"snap picture.bmp\n", 1},
        {"SNAP\n", 1},
        {"bogus\nsnap " + (dir.path / "ok.png").string() + "\nline 1 2\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fs::path file = dir.path / "snaps.draw";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // run_console opens the file. Each pass replaces the contents left by the one before.
        std::ofstream(file) << c.text;
        std::ostringstream out, err;
        EXPECT_EQ(run_console(file.string(), out, err), c.status);
        EXPECT_NE(err.str(), "");
    }
    EXPECT_TRUE(fs::exists(dir.path / "ok.png"));
}

TEST(ConsoleFile, UnreadableFileExitsWithTwo) {
    ScratchDir dir;
    // The last name holds terminal control bytes. Its literal is in two parts because a hex escape
    // takes in every hex digit after it, so the 2 would otherwise join \x9b.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir.path / "none.draw").string(), "No such file or directory"},
        {dir.path.string(), "Is a directory"},
        {"\x1b]0;title\x07\x9b"
         "2J.draw",
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::ostringstream out, err;
        EXPECT_EQ(run_console(c.path, out, err), 2);
        EXPECT_EQ(err.str(),
                  "zandrel: cannot read " + zandrel::quoted(c.path) + ": " + c.reason + "\n");
        // The name must be shown with its control bytes escaped, so that printing the error cannot
        // retitle or clear the user's terminal.
        EXPECT_EQ(err.str().find_first_of("\x1b\x07\x9b"), std::string::npos);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ConsoleFile, BinaryExitsWithTwoForAMissingFile) {
    ScratchDir dir;
    std::string missing = (dir.path / "none.draw").string();
    // There is no cd here, so the file for the errors is given by its full path.
    std::string command = shell_quoted(ZANDREL_BINARY) + " --draw " + shell_quoted(missing) +
                          " 2>" + shell_quoted((dir.path / "err.txt").string());
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(dir.path / "err.txt"),
              "zandrel: cannot read " + zandrel::quoted(missing) + ": No such file or directory\n");
}

TEST(ConsoleFile, LinesWithErrorsStillExitWithZero) {
    ScratchDir dir;
    fs::path file = dir.path / "bad.draw";
    // One unknown command and one call the service refuses, but no snap, so the run still counts
    // as done: the errors show on err and not in the status.
    std::ofstream(file) << "bogus\nellipse 1 1 -1 1\nline 0 0 0 0 9\n";
    std::ostringstream out, err;
    EXPECT_EQ(run_console(file.string(), out, err), 0);
    EXPECT_NE(err.str(), "");
}

}  // namespace
}  // namespace zandrel
