/*
 * Runs turtle command strings and flood fills on a display state and compares the whole frame with
 * one built from expected dots or small character maps, so a stray pixel fails a test just as a
 * missing one does. Strings go through reset and run_turtle, then checks of the frame, pen, scale
 * or colour. Fills call flood_fill directly on a prepared frame. The tests share a fixture that
 * enters the graphics mode first, and since table rows reuse one state, the loops must restore it
 * between rows.
 */
#include "display/turtle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/cost.h"
#include "display/frame_check.h"
#include "display/screen.h"

namespace zandrel {
namespace {

struct Dot {
    int x;
    int y;
    uint8_t entry;
};

// Both ends are included and y comes first: row(120, 130, 140, 5) is the 11 pixels from (130, 120)
// to (140, 120). If x1 is past x2 the list is empty.
std::vector<Dot> row(int y, int x1, int x2, uint8_t entry) {
    std::vector<Dot> d;
    for (int x = x1; x <= x2; ++x)
        d.push_back({x, y, entry});
    return d;
}

std::vector<Dot> column(int x, int y1, int y2, uint8_t entry) {
    std::vector<Dot> d;
    for (int y = y1; y <= y2; ++y)
        d.push_back({x, y, entry});
    return d;
}

std::vector<Dot> operator+(std::vector<Dot> a, const std::vector<Dot>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Dots are written in list order, so duplicates are harmless and a later entry wins. Coordinates
// must lie on the screen, as the index is not checked: (3, 3) lands on 3 * 320 + 3 = 963.
Frame frame_with(const std::vector<Dot>& dots, uint8_t background = 0) {
    Frame f;
    f.fill(background);
    for (const Dot& d : dots)
        f[d.y * screen_width + d.x] = d.entry;
    return f;
}

class Turtle : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(set_graphics_mode(ds)); }
    // A cleared screen: pen (160, 100), no scale.
    void reset(int scale = 0) {
        // Loops call this before a row because the scale and colour that a string sets stay in the
        // state and would otherwise carry over into the next row.
        clear_screen(ds);
        ds.turtle_scale = scale;
        ds.turtle_colour = 15;
    }
    // ds binds to *owned while the fixture is built, and members are initialised in the order they
    // are declared, so owned must stay first.
    std::unique_ptr<DisplayState> owned = std::make_unique<DisplayState>();
    DisplayState& ds = *owned;
};

TEST_F(Turtle, CommandsMoveAndDrawAsWritten) {
    struct Case {
        std::string commands;
        int scale;
        std::vector<Dot> want;
        PixelPos pen;
        int scale_after;
    };
    // A 10x10 box outline in entry 5 with the pen inside it.
    const std::string box = "C5 BM10,10 R10 D10 L10 U10 BF5 ";
    // Moves of 10 cover 11 pixels, since both ends are drawn, and the sides share their corners.
    // U10 returns the pen to (10, 10) and BF5 takes it to (15, 15), where the fills start.
    const std::vector<Dot> outline =
        row(10, 10, 20, 5) + row(20, 10, 20, 5) + column(10, 10, 20, 5) + column(20, 10, 20, 5);
    std::vector<Dot> inside;
    for (int y = 11; y <= 19; ++y)
        inside = inside + row(y, 11, 19, 7);
    // A nonzero scale multiplies a count, which is then divided by 4. At scale 1, R5 moves 1 and
    // R3 moves 0, which still draws the starting pixel; at scale 2, F-2 moves -1, so down-right
    // becomes up-left, to (129, 119). In B C3 S8 R5 R1 the blank move waits for R5, which goes 10
    // pixels to x = 20, and R1 then draws 20 to 22. R32767 from x = 160 gives 32927, which wraps
    // to 32927 - 65536 = -32609, so the stroke runs to the left edge.
    const std::vector<Case> cases = {
        {"C 5 B M 130,120 R 10", 0, row(120, 130, 140, 5), {140, 120}, 0},
        {"c5bm130,120r10", 0, row(120, 130, 140, 5), {140, 120}, 0},
        {"C\t5\tBM130,120\tR10", 0, row(120, 130, 140, 5), {140, 120}, 0},
        {"C5;BM130,120;R10;", 0, row(120, 130, 140, 5), {140, 120}, 0},
        // scale 0 and 4 leave counts as they are; 1 and 2 shorten them, truncating
        {"C5BM130,120R5", 0, row(120, 130, 135, 5), {135, 120}, 0},
        {"C5BM130,120R5", 4, row(120, 130, 135, 5), {135, 120}, 4},
        {"C5BM130,120R5", 1, row(120, 130, 131, 5), {131, 120}, 1},
        {"C5BM130,120R3", 1, {{130, 120, 5}}, {130, 120}, 1},
        {"C5BM130,120F-2", 2, {{130, 120, 5}, {129, 119, 5}}, {129, 119}, 2},
        {"C5BM130,120", 7, {}, {130, 120}, 7},
        {"C5BM10,10R5S7", 0, row(10, 10, 15, 5), {15, 10}, 7},
        // a count is 1 at the end of the text and before a letter
        {"C5 BM10,10 R", 0, row(10, 10, 11, 5), {11, 10}, 0},
        {"C5 BM10,10 RD", 0, row(10, 10, 11, 5) + column(11, 10, 11, 5), {11, 11}, 0},
        {"C5 BM10,10 R0", 0, {{10, 10, 5}}, {10, 10}, 0},
        // the eight directions
        {"C5 BM50,50 U2 D2 L2 R2", 0, column(50, 48, 50, 5) + row(50, 48, 50, 5), {50, 50}, 0},
        {"C5 BM50,50 E2 F2 G2 H2",
         0,
         {{50, 50, 5},
          {51, 49, 5},
          {52, 48, 5},
          {53, 49, 5},
          {54, 50, 5},
          {53, 51, 5},
          {52, 52, 5},
          {51, 51, 5}},
         {50, 50},
         0},
        // signs repeat; blanks inside a number are ignored
        {"C5 BM10,10 R--3", 0, row(10, 10, 13, 5), {13, 10}, 0},
        {"C5 BM10,10 R+-3", 0, row(10, 7, 10, 5), {7, 10}, 0},
        {"C5 BM10,10 R-+-1 2", 0, row(10, 10, 22, 5), {22, 10}, 0},
        // M with a sign on x is relative and scaled
        {"C5 BM10,10 M+5,0 M-3,3",
         0,
         row(10, 10, 15, 5) + std::vector<Dot>{{14, 11, 5}, {13, 12, 5}, {12, 13, 5}},
         {12, 13},
         0},
        {"S8 C5 BM10,10 M+5,0", 0, row(10, 10, 20, 5), {20, 10}, 8},
        // the largest scale: a count of 1 is 255/4 pixels, cut to 63
        {"S255 C5 BM10,10 R1", 0, row(10, 10, 73, 5), {73, 10}, 255},
        // N draws without moving; B and N survive C, S and P
        {"C5 BM10,10 NR5 D2", 0, row(10, 10, 15, 5) + column(10, 10, 12, 5), {10, 12}, 0},
        {"C5 BM10,10 N C6 R3 D1", 0, row(10, 10, 13, 6) + column(10, 10, 11, 6), {10, 11}, 0},
        {"C5 BM10,10 B C3 S8 R5 R1", 0, row(10, 20, 22, 3), {22, 10}, 8},
        {"C5 BM10,10 R0 B P5,5 R5 R1", 0, {{10, 10, 5}, {15, 10, 5}, {16, 10, 5}}, {16, 10}, 0},
        // fills: inside the box; on the stroke just drawn; from off the screen
        {box + "P7,5", 0, outline + inside, {15, 15}, 0},
        {box + "S 5P 7, 5", 0, outline + inside, {15, 15}, 5},
        {"C3 BM10,10 R5 P3,3", 0, row(10, 10, 15, 3), {15, 10}, 0},
        {"C3 BM0,-5 P3,3", 0, {}, {0, -5}, 0},
        // targets wrap in 16 bits
        {"C5 BM160,100 R32767", 0, row(100, 0, 160, 5), {-32609, 100}, 0},
        {"BM32767,0 BR1", 0, {}, {-32768, 0}, 0},
        {"", 0, {}, {160, 100}, 0},
    };
    for (const Case& c : cases) {
        reset(c.scale);
        run_turtle(ds, c.commands);
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want))) << '"' << c.commands << '"';
        EXPECT_EQ(ds.last_point, c.pen) << '"' << c.commands << '"';
        EXPECT_EQ(ds.turtle_scale, c.scale_after) << '"' << c.commands << '"';
    }
}

// Blank moves from x = 20 show the rounding on the pen alone. At scale 3, BR-2 is -6 / 4 = -1.5,
// cut to -1, so x is 19; rounding down would give 18. At scale 255, BR-1 is -63.75, cut to -63,
// and the pen may leave the screen, at -43.
TEST_F(Turtle, ScaledCountsTruncateTowardZero) {
    struct Case {
        int scale;
        const char* move;
        int16_t x;
    };
    const Case cases[] = {
        {1, "BR5", 21},  {1, "BR3", 20},   {3, "BR-2", 19},    {6, "BR10", 35},
        {1, "BR-6", 19}, {255, "BR1", 83}, {255, "BR-1", -43},
    };
    for (const Case& c : cases) {
        reset(c.scale);
        run_turtle(ds, std::string("BM20,20") + c.move);
        EXPECT_EQ(ds.last_point, (PixelPos{c.x, 20})) << "scale " << c.scale << " " << c.move;
    }
}

// C355 is 355 - 256 = 99 and C-1 is 255. Blanks do not end a number, so C 1 2 is 12. A semicolon
// straight after C stands for 0, while a bare C or CR is refused.
TEST_F(Turtle, ColoursKeepTheLowEightBits) {
    struct Case {
        const char* commands;
        uint8_t entry;
    };
    const Case cases[] = {{"C256", 0}, {"C355", 99}, {"C-1", 255}, {"C 1 2", 12}, {"C;", 0}};
    for (const Case& c : cases) {
        reset();
        // Entry 0 is an expected result here, and its dot would not show on a cleared screen.
        ds.frame.fill(200);
        run_turtle(ds, std::string(c.commands) + "BM3,3R0");
        EXPECT_TRUE(frame_is(ds.frame, frame_with({{3, 3, c.entry}}, 200))) << c.commands;
        EXPECT_EQ(ds.turtle_colour, c.entry) << c.commands;
    }
}

// In these strings the error comes before a move or fill is complete, so frame and pen must stay
// as they were. M10 20 and P5 6 fail for want of a comma, because the blank is skipped and the
// numbers read 1020 and 56. C 3 2 7 6 8 reads 32768, one past the largest signed 16-bit number, so
// it overflows even though C keeps just the low eight bits.
TEST_F(Turtle, RefusedStringsStopAtTheError) {
    struct Case {
        const char* commands;
        const char* message;
    };
    const Case cases[] = {
        {"Q", "Illegal function call"},
        {"5", "Illegal function call"},
        {",", "Illegal function call"},
        {";", "Illegal function call"},
        {"+5", "Illegal function call"},
        {"C", "Illegal function call"},
        {"CR", "Illegal function call"},
        {"C-", "Illegal function call"},
        {"S", "Illegal function call"},
        {"S0", "Illegal function call"},
        {"S256", "Illegal function call"},
        {"S-1", "Illegal function call"},
        {"SR", "Illegal function call"},
        {"M", "Illegal function call"},
        {"M10", "Illegal function call"},
        {"M10,", "Illegal function call"},
        {"M10 20", "Illegal function call"},
        {"M+", "Illegal function call"},
        {"M+5", "Illegal function call"},
        {"M-5,", "Illegal function call"},
        {"P", "Illegal function call"},
        {"P5", "Illegal function call"},
        {"P5,", "Illegal function call"},
        {"P5 6", "Illegal function call"},
        {"R-", "Illegal function call"},
        {"=5", "Illegal function call"},
        {"A1", "Illegal function call"},
        {"TA90", "Illegal function call"},
        {"X", "Illegal function call"},
        {"\xe9", "Illegal function call"},
        {"R40000", "Overflow"},
        {"C 3 2 7 6 8", "Overflow"},
        {"M1,99999", "Overflow"},
    };
    for (const Case& c : cases) {
        reset();
        ds.frame.fill(200);
        try {
            run_turtle(ds, c.commands);
            ADD_FAILURE() << '"' << c.commands << "\" was accepted";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), c.message) << '"' << c.commands << '"';
        }
        EXPECT_TRUE(frame_is(ds.frame, frame_with({}, 200))) << '"' << c.commands << '"';
        EXPECT_EQ(ds.last_point, (PixelPos{160, 100})) << '"' << c.commands << '"';
    }
}

// The charge counts the characters read: blanks only once the reader has looked past them,
// so a refused string is charged up to the character that stopped it ("P5 6" reads 56).
TEST_F(Turtle, ChargesTheCharactersReadUpToTheStop) {
    struct Case {
        const char* commands;
        uint64_t characters;
    };
    // BR5 with two blanks costs 5, as the reader passes both while looking for another digit.
    // R40000 with two blanks costs 6, since its last digit already overflows, whereas S 0 with two
    // blanks costs 5: its range is checked once the number has ended.
    const Case cases[] = {
        {"BR5  ", 5}, {"C3 ", 3},      {"X  ", 1},           {"BX ", 2},         {"M10 X 5", 5},
        {"P5 6 ", 5}, {"R40000  ", 6}, {"C 3 2 7 6 8 ", 11}, {" bu 5 ; B ", 10}, {"S 0  ", 5},
    };
    for (const Case& c : cases) {
        reset();
        // Zeroed after reset, so that work charged there stays out of the sum.
        ds.work_ns = 0;
        try {
            run_turtle(ds, c.commands);
        } catch (const ServiceError&) {
        }
        // One fixed charge for the call and one per character, for accepted and refused strings
        // alike. No row draws, so no drawing cost can enter the sum.
        EXPECT_EQ(ds.work_ns, cost::call_ns + c.characters * cost::turtle_char_ns)
            << '"' << c.commands << '"';
    }
}

// An error does not undo what came before it. U5;; is drawn and then refused at the second
// semicolon, since one may follow a command but not stand alone. S0 leaves the 7 set by S7 in
// place, and the R5 after it does not run.
TEST_F(Turtle, CommandsBeforeAnErrorHaveTakenEffect) {
    struct Case {
        const char* commands;
        std::vector<Dot> want;
        PixelPos pen;
        int scale;
        uint8_t colour;
    };
    const std::vector<Case> cases = {
        {"C4 BM10,10 R3 Z", row(10, 10, 13, 4), {13, 10}, 0, 4},
        {"C4 BM10,10 U5;;", column(10, 5, 10, 4), {10, 5}, 0, 4},
        {"S7 C9 BM10,10 S0 R5", {}, {10, 10}, 7, 9},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_THROW(run_turtle(ds, c.commands), ServiceError) << c.commands;
        EXPECT_TRUE(frame_is(ds.frame, frame_with(c.want))) << c.commands;
        EXPECT_EQ(ds.last_point, c.pen) << c.commands;
        EXPECT_EQ(ds.turtle_scale, c.scale) << c.commands;
        EXPECT_EQ(ds.turtle_colour, c.colour) << c.commands;
    }
}

TEST_F(Turtle, RefusedOutsideTheGraphicsMode) {
    // Undoes the mode that SetUp chose. The empty string must be refused too, so the mode has to
    // be checked even when there is no command to run.
    set_text_mode(ds);
    for (const char* commands : {"", "R5"}) {
        try {
            run_turtle(ds, commands);
            ADD_FAILURE() << '"' << commands << "\" was accepted";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "Illegal function call");
        }
    }
}

// The logo pattern's string: "c" colour, the path, the scale, then the fill in the colour.
std::string logo_string(int colour, int scale) {
    // The scale comes after the path, so the path is drawn at the scale already in force and the
    // new one counts from then on. The closing fill starts on a pixel the path has just drawn in
    // the border colour, so it paints nothing.
    return "c " + std::to_string(colour) + "bm130,120bl5E10r5f10l5h3l8g3l5e5br4r5f-2l2e-2s " +
           std::to_string(scale) + "P " + std::to_string(colour) + ", " + std::to_string(colour);
}

// A horizontal, vertical or diagonal stroke, ends included.
std::vector<Dot> stroke(int x1, int y1, int x2, int y2, uint8_t entry) {
    std::vector<Dot> d;
    const int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    // The loop ends only on meeting the end point exactly, so a slope such as (0, 0) to (3, 1)
    // would run past it.
    for (int x = x1, y = y1;; x += sx, y += sy) {
        d.push_back({x, y, entry});
        if (x == x2 && y == y2) return d;
    }
}

TEST_F(Turtle, LogoLetterAtFullSize) {
    reset();
    run_turtle(ds, logo_string(1, 1));
    // The drawn moves of the letter, vertex to vertex.
    const int vertices[][4] = {
        {125, 120, 135, 110}, {135, 110, 140, 110}, {140, 110, 150, 120}, {150, 120, 145, 120},
        {145, 120, 142, 117}, {142, 117, 134, 117}, {134, 117, 131, 120}, {131, 120, 126, 120},
        {126, 120, 131, 115}, {135, 115, 140, 115}, {140, 115, 138, 113}, {138, 113, 136, 113},
        {136, 113, 134, 115},
    };
    std::vector<Dot> want;
    for (const auto& v : vertices)
        want = want + stroke(v[0], v[1], v[2], v[3], 1);
    const Frame letter = frame_with(want);
    // Checks the expected list itself: the 13 strokes hold 78 dots, and 11 joints are counted
    // twice, which leaves 67. The blank BR4 from (131, 115) to (135, 115) is the one break in the
    // path.
    EXPECT_EQ(std::count(letter.begin(), letter.end(), 1), 67);
    EXPECT_TRUE(frame_is(ds.frame, letter));
    EXPECT_EQ(ds.last_point, (PixelPos{134, 115}));
    EXPECT_EQ(ds.turtle_scale, 1);
    EXPECT_EQ(ds.turtle_colour, 1);
}

// Counts are cut to a quarter: BL5 moves 1 to x = 129, E10 moves 2 to (131, 118), and R5 and F10
// go on to (134, 120). Counts of 2 and 3 shrink to nothing, so the letter collapses into three
// rows.
TEST_F(Turtle, LogoLetterAtScaleOne) {
    reset(1);
    run_turtle(ds, logo_string(2, 2));
    const std::vector<Dot> want = row(120, 129, 134, 2) + row(119, 130, 133, 2) +
                                  std::vector<Dot>{{131, 118, 2}, {132, 118, 2}};
    EXPECT_TRUE(frame_is(ds.frame, frame_with(want)));
    EXPECT_EQ(ds.turtle_scale, 2);
}

// Maps for the fill: '#' border (5), '.' 0, 'o' paint (7) before, '*' paint after.
void draw_map(DisplayState& ds, const std::vector<std::string>& map) {
    // The map goes to the top left corner and the rest of the frame is left alone, so the caller
    // clears the frame first.
    for (std::size_t y = 0; y < map.size(); ++y)
        for (std::size_t x = 0; x < map[y].size(); ++x)
            ds.frame[y * screen_width + x] = map[y][x] == '#' ? 5 : map[y][x] == 'o' ? 7 : 0;
}

// Starts from a frame of 0, so paint that leaks out of the map is caught as well.
Frame frame_of(const std::vector<std::string>& map, uint8_t painted = 7) {
    Frame f{};
    for (std::size_t y = 0; y < map.size(); ++y)
        for (std::size_t x = 0; x < map[y].size(); ++x) {
            const char c = map[y][x];
            f[y * screen_width + x] = c == '#' ? 5 : c == 'o' ? 7 : c == '*' ? painted : 0;
        }
    return f;
}

class Fill : public Turtle {};

// (1, 5), (5, 3) and (8, 1) lie in one winding region, so the result must not depend on where in
// it the fill begins. Starting on a border pixel, or off the screen on the left, right or bottom,
// paints nothing.
TEST_F(Fill, PaintsTheReachableRegion) {
    // The serpentine makes the fill turn back below runs it found from above.
    const std::vector<std::string> before = {
        "##############", "#........#...#", "#.######.#...#", "#.#....#.#####",
        "#.#.##.#.##.##", "#...##...#####", "##############",
    };
    const std::vector<std::string> left = {
        "##############", "#********#...#", "#*######*#...#", "#*#****#*#####",
        "#*#*##*#*##.##", "#***##***#####", "##############",
    };
    const std::vector<std::string> chamber = {
        "##############", "#........#***#", "#.######.#***#", "#.#....#.#####",
        "#.#.##.#.##.##", "#...##...#####", "##############",
    };
    const std::vector<std::string> pocket = {
        "##############", "#........#...#", "#.######.#...#", "#.#....#.#####",
        "#.#.##.#.##*##", "#...##...#####", "##############",
    };
    struct Case {
        PixelPos start;
        uint8_t paint;
        const std::vector<std::string>* want;
    };
    const Case cases[] =
        {
            {{1, 5}, 7, &left},     {{5, 3}, 7, &left},     {{8, 1}, 7, &left},
            {{11, 2}, 7, &chamber}, {{11, 4}, 7, &pocket},  {{0, 0}, 7, &before},
            {{-1, 0}, 7, &before},  {{0, 200}, 7, &before}, {{320, 3}, 7, &before},
            {{1, 5}, 5, &left},  // paint = border: the painted pixels wall the fill in
        };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_map(ds, before);
        flood_fill(ds, c.start, c.paint, 5);
        EXPECT_TRUE(frame_is(ds.frame, frame_of(*c.want, c.paint)))
            << "start " << c.start.x << "," << c.start.y << " paint " << int{c.paint};
    }
}

// Pixels already in the paint entry stop the fill much as the border does. A full row of 7 shields
// the row below it, but one gap at x = 2 lets the fill through, and it then spreads along the
// whole lower row.
TEST_F(Fill, RunsAlreadyInPaintAreNotFollowed) {
    struct Case {
        std::vector<std::string> before, after;
    };
    const std::vector<Case> cases = {
        {{"#####", "#...#", "#ooo#", "#...#", "#####"},
         {"#####", "#***#", "#ooo#", "#...#", "#####"}},
        {{"#####", "#...#", "#o.o#", "#...#", "#####"},
         {"#####", "#***#", "#o*o#", "#***#", "#####"}},
    };
    for (const Case& c : cases) {
        ds.frame.fill(0);
        draw_map(ds, c.before);
        flood_fill(ds, {1, 1}, 7, 5);
        EXPECT_TRUE(frame_is(ds.frame, frame_of(c.after))) << c.before[2];
    }
}

TEST_F(Fill, ReachesTheScreenEdges) {
    for (const PixelPos start : {PixelPos{0, 0}, PixelPos{319, 199}, PixelPos{200, 7}}) {
        ds.frame.fill(0);
        flood_fill(ds, start, 3, 5);
        Frame all;
        all.fill(3);
        EXPECT_TRUE(frame_is(ds.frame, all)) << start.x << "," << start.y;
    }
}

// Every even row cut into 160 single pixels, every odd row open: 16,100 runs, all in one
// region, well within the work list.
TEST_F(Fill, DenseRegionFitsTheWorkList) {
    // The 100 even rows give 160 runs each and the 100 odd rows one each: 16,000 + 100. The single
    // pixels connect only through the odd rows next to them.
    Frame comb{};
    for (int y = 0; y < screen_height; y += 2)
        for (int x = 1; x < screen_width; x += 2)
            comb[y * screen_width + x] = 5;
    Frame want = comb;
    for (uint8_t& p : want)
        if (p == 0) p = 7;

    ds.frame = comb;
    flood_fill(ds, {0, 1}, 7, 5);
    EXPECT_TRUE(frame_is(ds.frame, want));

    ds.frame = comb;
    // With paint equal to border, painted pixels turn into walls as the fill goes, and it must
    // still reach the whole region.
    flood_fill(ds, {0, 1}, 5, 5);
    Frame walled;
    walled.fill(5);
    EXPECT_TRUE(frame_is(ds.frame, walled));
}

// The same comb needs more than 100 waiting runs. The fill then stops partway and keeps what it
// has painted, so the check accepts both painted and unpainted pixels inside the region.
TEST_F(Fill, FullWorkListIsOutOfMemory) {
    Frame comb{};
    for (int y = 0; y < screen_height; y += 2)
        for (int x = 1; x < screen_width; x += 2)
            comb[y * screen_width + x] = 5;
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
        ds.frame = comb;
        std::vector<FillRun> list(capacity);
        try {
            flood_fill(ds, {0, 1}, 7, 5, list);
            ADD_FAILURE() << "capacity " << capacity << " sufficed";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "Out of memory");
        }
        // What was painted is inside the region; no border pixel was touched.
        for (int i = 0; i < frame_bytes; ++i)
            ASSERT_TRUE(comb[i] == 5 ? ds.frame[i] == 5 : ds.frame[i] != 5) << "pixel " << i;
    }
    // A plain rectangle needs only the two runs found from the start's row at a time.
    std::vector<FillRun> two(2);
    ds.frame.fill(0);
    flood_fill(ds, {100, 100}, 7, 5, two);
    Frame all;
    all.fill(7);
    EXPECT_TRUE(frame_is(ds.frame, all));
}

}  // namespace
}  // namespace zandrel
