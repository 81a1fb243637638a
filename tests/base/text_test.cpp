#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

TEST(Quoted, ControlCharactersAreEscapedAndCharactersKept) {
    const struct {
        std::string word;
        std::string shown;
    } cases[] = {
        {"", "''"},
        {"   ", "''"},
        {" \t ", "''"},
        {" x ", "' x '"},
        {"a\x1b[2J", "'a\\x1b[2J'"},
        {"\x7f", "'\\x7f'"},
        {"\x9b"
         "2J",
         "'\\x9b2J'"},        // C1, raw
        {"\x85", "'\\x85'"},  // C1, raw
        {"\xc2\x9b"
         "2J",
         "'\\xc2\\x9b2J'"},  // C1, UTF-8 encoded
        {"\xc2\x80\xc2\x9f", "'\\xc2\\x80\\xc2\\x9f'"},
        {"\xc2\xa0", "'\xc2\xa0'"},          // the first character past C1
        {"\xe2\x82\xac", "'\xe2\x82\xac'"},  // a continuation byte in 0x80..0x9F is no C1
        {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
        {"\xe2\x82", "'\xe2\\x82'"},           // cut short: the stray 0x82 is raw C1
        {"\xe0\x82\x9b", "'\xe0\\x82\\x9b'"},  // an over-long form is no character
        {"\xed\xa0\x80", "'\xed\xa0\\x80'"},   // nor is a surrogate
        {"\xe9t\xe9", "'\xe9t\xe9'"},          // Latin-1 letters are no controls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(quoted(c.word), c.shown);
    }
}

// At most 40 bytes of the word are shown, cut between characters.
TEST(Quoted, LongWordsAreCutBetweenCharacters) {
    const std::string euro = "\xe2\x82\xac";
    const struct {
        std::string word;
        std::string shown;
    } cases[] = {
        {std::string(40, 'a'), "'" + std::string(40, 'a') + "'"},
        {std::string(41, 'a'), "'" + std::string(40, 'a') + "...'"},
        {std::string(37, 'a') + euro, "'" + std::string(37, 'a') + euro + "'"},
        {std::string(38, 'a') + euro, "'" + std::string(38, 'a') + "...'"},
        {std::string(39, 'a') + euro + "b", "'" + std::string(39, 'a') + "...'"},
        {std::string(39, 'a') + "\x1b" + "b", "'" + std::string(39, 'a') + "\\x1b...'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(quoted(c.word), c.shown);
    }
}

// A path in a command shown to be run: whole, however long, and right for the shell; what
// steers a terminal as \xNN in the $'...' form, the only form in which the shell reads it so.
TEST(ShellWord, QuotesWholeAndEscapesControls) {
    const struct {
        std::string word;
        std::string shown;
    } cases[] = {
        {"/home/u/.xscreensaver", "'/home/u/.xscreensaver'"},
        {"/home/a b/.x", "'/home/a b/.x'"},
        {"/home/o'neil", "'/home/o'\\''neil'"},
        {"/home/\x1b[31mred", "$'/home/\\x1b[31mred'"},
        {"/h/\x1b'q\\", "$'/h/\\x1b\\'q\\\\'"},
        {"/h/\xc2\x9b\xe2\x82\xac", "$'/h/\\xc2\\x9b\xe2\x82\xac'"},
        {std::string(300, 'a'), "'" + std::string(300, 'a') + "'"},
        {"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shell_word(c.word), c.shown);
    }
    EXPECT_EQ(escaped("no compositor (X='a\x1b]0;t\x07')"), "no compositor (X='a\\x1b]0;t\\x07')");
}

// Every C library we build with reads a number alike, below the smallest normal double too
// (where glibc and mingw's call 1e-310 out of range and musl does not call 4.9e-324 so).
TEST(ReadNumber, WholeFiniteNumbersDownToTheSmallest) {
    EXPECT_EQ(read_number("2.5"), 2.5);
    EXPECT_EQ(read_number("1e-310"), 1e-310);
    EXPECT_EQ(read_number("4.9e-324"), 4.9e-324);
    EXPECT_EQ(read_number("1e-400"), 0.0);
    EXPECT_EQ(read_number("-1e-310"), -1e-310);
    for (const char* text : {"", " 1", "1 ", "1s", "1e400", "-1e400", "inf", "nan"})
        EXPECT_FALSE(read_number(text)) << "'" << text << "'";
}

}  // namespace
}  // namespace zandrel
