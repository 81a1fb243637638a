/*
 * Checks how parse_options turns a list of words into an Options value or a one-line error, and
 * that the help text matches the options. Each test hands over the words without a program name,
 * plus an error string; success is read back through the fields of the result, failure through the
 * exact wording left in that string. The optional last arguments choose where the words come from
 * (command line or page) and the platform, and the later tests run the same words under different
 * choices to show what each one accepts. The message texts are compared in full nearly everywhere,
 * so rewording one in the parser means changing it here too.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(Options, HostOptionsStandAnywhereAndTheRestIsTheTail) {
    std::string error;
    // The bare -- ends option reading and is itself dropped: --x and -y after it would otherwise
    // be refused as unknown options. What is left over is joined with single spaces in the order
    // given, so 5 and abc come through although options stand between and after them.
    auto options =
        parse_options({"5", "--fullscreen", "abc", "--speed", "2.5", "--", "--x", "-y"}, error);
    // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
    // when parsing failed.
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->realtime.window.fullscreen);
    EXPECT_DOUBLE_EQ(options->realtime.speed, 2.5);
    EXPECT_EQ(options->run.arguments, "5 abc --x -y");
}

TEST(Options, ValuesAfterAnEqualsSignAndSingleDashForms) {
    std::string error;
    // Mixes the two ways to give a value, after an equals sign or as the next word, with the
    // single-dash spellings that -root and -window-id also have. 0x2a is read as hex, 2 * 16 + 10
    // = 42, and the pattern letter c is stored as a capital.
    auto options = parse_options({"--speed=3", "-root", "-window-id", "0x2a", "--cycle=0",
                                  "--pattern", "c", "--scaling=nearest", "--present=whole"},
                                 error);
    ASSERT_TRUE(options) << error;
    EXPECT_DOUBLE_EQ(options->realtime.speed, 3);
    EXPECT_TRUE(options->root);
    EXPECT_EQ(options->window_id, 42u);
    EXPECT_EQ(options->run.cycle_seconds, 0.0);
    EXPECT_EQ(options->run.first_pattern, 'C');
    EXPECT_EQ(options->realtime.window.scaling, ZW_SCALING_NEAREST);
    EXPECT_TRUE(options->realtime.whole_presents);
    EXPECT_TRUE(options->saver());
    // The separate words 0x2a and c were used up as option values, so neither may turn up again in
    // the tail.
    EXPECT_TRUE(options->run.arguments.empty());
    // More than 0 however small: it comes to no cycle, as the SECONDS word 1E-310 does.
    EXPECT_EQ(parse_options({"--cycle", "1e-310"}, error)->run.cycle_seconds, 1e-310);

    for (const char* help : {"-h", "-help", "--help"}) {
        auto o = parse_options({help}, error);
        ASSERT_TRUE(o) << help;
        EXPECT_TRUE(o->help) << help;
    }
    auto v = parse_options({"-V"}, error);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->version);
    // A word that starts with a dash but reads as a number goes to the tail without needing --
    // before it, while --stats between the two is still taken as an option.
    auto negative = parse_options({"-3", "--stats", "-.5"}, error);
    ASSERT_TRUE(negative) << error;
    EXPECT_EQ(negative->run.arguments, "-3 -.5");  // numbers are the program's, not options
    auto id = parse_options({"--window-id", "12345"}, error);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->window_id, 12345u);
    // The idle daemons' saver is our own full-screen picture, not a daemon's window.
    auto idle = parse_options({"--saver", "--backend=x11"}, error);
    ASSERT_TRUE(idle) << error;
    EXPECT_TRUE(idle->realtime.window.idle_saver);
    EXPECT_FALSE(idle->saver());
    EXPECT_EQ(idle->backend, Backend::x11);
}

// Each row is a command line that must be refused, with the whole message expected for it.
TEST(Options, BadCommandLinesSayWhatWasWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Some rows pin down less obvious rules. In "--speed=", "1" the empty text after the equals
    // sign is the value, and the next word is not borrowed. Only some options have a single-dash
    // form, so -fullscreen is unknown. A clash with --draw names --draw first even when it is
    // typed second. --cycle refuses a negative value however tiny, and 6001 itself is already too
    // much. For --record-limit, 4194303 is one byte short of 4M, and 4194304T is 2^22 * 2^40 =
    // 2^62, the first size that is too large.
    const Case cases[] = {
        {{"--speed", "200"}, "--speed needs a number from 0.1 to 100, not '200'"},
        {{"--speed", "fast"}, "--speed needs a number from 0.1 to 100, not 'fast'"},
        {{"--speed=", "1"}, "--speed needs a number from 0.1 to 100, not ''"},
        {{"--speed"}, "--speed needs X"},
        {{"--draw"}, "--draw needs FILE"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"-help2"}, "unknown option '-help2' (see --help)"},
        {{"-fullscreen"}, "unknown option '-fullscreen' (see --help)"},
        {{"--headless"}, "--headless needs --script FILE"},
        {{"--script", "x"}, "--script goes with --headless"},
        {{"--no-vga"}, "--no-vga goes with --headless"},
        {{"--draw", "a", "--draw", "b"}, "--draw is given twice"},
        {{"--headless", "--script", "a", "--script", "b"}, "--script is given twice"},
        {{"--draw", "a", "--headless"}, "--draw and --headless cannot go together"},
        {{"--script", "s", "--draw", "a"}, "--draw and --script cannot go together"},
        {{"--draw", "a", "--speed=2"}, "--draw and --speed cannot go together"},
        {{"--draw", "a", "-root"}, "--draw and -root cannot go together"},
        {{"--window-id", "0"}, "--window-id needs a window id in decimal or 0x hex, not '0'"},
        {{"--window-id", "0xZZ"}, "--window-id needs a window id in decimal or 0x hex, not '0xZZ'"},
        {{"--window-id", "-5"}, "--window-id needs a window id in decimal or 0x hex, not '-5'"},
        {{"--cycle", "6001"},
         "--cycle needs 0, or more than 0 and less than 6001 seconds, not '6001'"},
        {{"--cycle", "-1e-310"},
         "--cycle needs 0, or more than 0 and less than 6001 seconds, not '-1e-310'"},
        {{"--cycle", "5", "7"}, "--cycle and the SECONDS word '7' cannot go together"},
        {{"--pattern", "Q"}, "--pattern needs one of the letters H V B S C E F A, not 'Q'"},
        {{"--scaling", "smooth"}, "--scaling needs sharp or nearest, not 'smooth'"},
        {{"--present", "all"}, "--present needs changed or whole, not 'all'"},
        {{"--record", "run.png"}, "--record needs a file name ending in .gif, not 'run.png'"},
        {{"--record", "rec/"}, "--record needs a file name ending in .gif, not 'rec/'"},
        {{"--record="}, "--record needs a file name ending in .gif, not ''"},
        {{"--record-limit", "4194303"},
         "--record-limit needs a size of at least 4M, such as 500M or 2G, not '4194303'"},
        {{"--record-limit", "1X"},
         "--record-limit needs a size of at least 4M, such as 500M or 2G, not '1X'"},
        {{"--record-limit", "-1G"},
         "--record-limit needs a size of at least 4M, such as 500M or 2G, not '-1G'"},
        {{"--record-limit", "5 M"},
         "--record-limit needs a size of at least 4M, such as 500M or 2G, not '5 M'"},
        {{"--record-limit", "99999999999T"},
         "--record-limit needs a size below 4194304T (2^62 bytes), not '99999999999T'"},
        {{"--record-limit", "4194304T"},
         "--record-limit needs a size below 4194304T (2^62 bytes), not '4194304T'"},
        {{"--record-limit", "123456789012345678901234"},
         "--record-limit needs a size below 4194304T (2^62 bytes), not '123456789012345678901234'"},
        {{"--record-limit", "2G"},
         "--record-limit goes with --record, or with --headless and a "
         "script that records"},
        {{"--record-limit=2G", "--root"},
         "--record-limit goes with --record, or with --headless "
         "and a script that records"},
        {{"--backend", "sdl"}, "--backend needs x11 or wayland, not 'sdl'"},
        {{"--saver", "-root"}, "--saver and --root cannot go together"},
        {{"--window-id", "7", "--saver"}, "--saver and --window-id cannot go together"},
        {{"--backend=wayland", "-root"},
         "--root draws in an X window and cannot go with --backend wayland"},
        {{"--saver", "--draw", "a"}, "--draw and --saver cannot go together"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so that a message left by the row before cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(parse_options(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Above --speed 6 the patterns flash in the range that can set off seizures; such a pace, and
// --unpaced, which draws faster still, needs the option that says so.
TEST(Options, PacesThatFlashNeedAllowFlashing) {
    // The tail shared by the refusals for --speed and --unpaced; only the start of the message
    // differs between them.
    const std::string after =
        ", beyond which the patterns flash over 3 times a second across much of the "
        "screen, a seizure risk (WCAG 2.3.1); --allow-flashing lifts the limit";
    // The limit itself is allowed: 6 passes and 6.0000001 does not, and the message quotes the
    // number as typed, not rounded. --unpaced is refused even beside --speed 0.5. --allow-flashing
    // lifts only the limit of 6, so 101 still fails the 0.1 to 100 range.
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: taken
    } cases[] = {
        {{"--speed", "6"}, ""},
        {{"--speed", "0.1"}, ""},
        {{"--speed", "6.0000001"}, "--speed 6.0000001 is above 6" + after},
        {{"--unpaced"}, "--unpaced is faster than --speed 6" + after},
        {{"--unpaced", "--speed", "0.5"}, "--unpaced is faster than --speed 6" + after},
        {{"--speed", "100", "--allow-flashing"}, ""},
        {{"--allow-flashing", "--unpaced", "3"}, ""},
        {{"--speed", "101", "--allow-flashing"},
         "--speed needs a number from 0.1 to 100, not '101'"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Options> options = parse_options(c.args, error);
        // An empty expected error stands for success, so one comparison covers both kinds of row;
        // the next line then also requires that a successful parse leaves no message.
        EXPECT_EQ(options.has_value(), c.error.empty()) << c.args[0] << " " << error;
        EXPECT_EQ(error, c.error);
    }
    // A saver that a daemon starts with an old setting runs at the limit, and says so.
    const struct {
        std::vector<std::string> args;
        double speed;
        // The start of the expected notice, not always all of it; empty means that no notice may
        // be given.
        std::string notice;
    } savers[] = {
        {{"--speed=10", "-root"},
         6,
         "--speed 10 is above 6, beyond which the patterns flash over 3 times a second across "
         "much of the screen, a seizure risk (WCAG 2.3.1); the saver runs at 6 "
         "(--allow-flashing lifts the limit)"},
        {{"--speed", "7", "--window-id", "5"}, 6, "--speed 7 is above 6"},
        {{"--speed", "7", "--saver"}, 6, "--speed 7 is above 6"},
        {{"--speed", "5", "-root"}, 5, ""},
        {{"--speed", "9", "-root", "--allow-flashing"}, 9, ""},
    };
    for (const auto& c : savers) {
        std::string error;
        const std::optional<Options> options = parse_options(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_DOUBLE_EQ(options->realtime.speed, c.speed) << c.args[0] << " " << c.args[1];
        // Compares only as many characters as the row supplies, so the first row checks the long
        // wording and the others just its opening. An empty expectation would match any notice
        // here, which is why the next line compares emptiness as well.
        EXPECT_EQ(options->notice.substr(0, c.notice.size()), c.notice);
        EXPECT_EQ(options->notice.empty(), c.notice.empty());
    }
    // Lowering to the limit applies to --speed only: --unpaced is refused even for a saver.
    std::string unpaced_error;
    EXPECT_FALSE(parse_options({"--unpaced", "-root"}, unpaced_error));
    EXPECT_EQ(unpaced_error, "--unpaced is faster than --speed 6" + after);

    // The page takes the same rule.
    std::string error;
    // On the page a speed above the limit is refused as in a plain window, not lowered to 6 with a
    // notice.
    EXPECT_FALSE(parse_options({"--speed", "8"}, error, OptionSource::page));
    EXPECT_EQ(error, "--speed 8 is above 6" + after);
    EXPECT_TRUE(parse_options({"--speed", "8", "--allow-flashing"}, error, OptionSource::page));
}

// Suffixes count in 1024s in either case, and a trailing B or iB changes nothing: 1tb is 2^40
// bytes, not 10^12. 4096k is 4096 * 1024 = 4194304, the smallest size taken, and 4194303T is the
// largest whole number of T below 2^62. Leading zeros do not make a number too large, however many
// there are.
TEST(Options, RecordLimitsReadInBytesOrIn1024s) {
    const struct {
        const char* text;
        // The expected values are built from uint64_t because shifts such as 2 << 30 do not fit in
        // an int.
        uint64_t bytes;
    } cases[] = {
        {"4194304", uint64_t{4} << 20},        {"4096k", uint64_t{4} << 20},
        {"500M", uint64_t{500} << 20},         {"2G", uint64_t{2} << 30},
        {"2GiB", uint64_t{2} << 30},           {"1tb", uint64_t{1} << 40},
        {"4194303T", uint64_t{4194303} << 40}, {"0000000000000000000004M", uint64_t{4} << 20},
    };
    for (const auto& c : cases) {
        std::string error;
        // --record is there because --record-limit is refused on its own.
        const std::optional<Options> options =
            parse_options({"--record", "r.gif", "--record-limit", c.text}, error);
        ASSERT_TRUE(options) << c.text << ": " << error;
        EXPECT_EQ(options->run.capture.record_limit, c.bytes) << c.text;
    }
    std::string error;
    // With no option given the limit is 1G, 2^30 bytes.
    EXPECT_EQ(parse_options({}, error)->run.capture.record_limit, uint64_t{1} << 30);
    // A scripted run's record lines take it too.
    EXPECT_TRUE(parse_options({"--headless", "--script", "s", "--record-limit", "8M"}, error))
        << error;
}

// The scripted run takes --pattern and --cycle as the window does; an option that could only
// change what a window shows would do nothing there, so it is refused naming both.
TEST(Options, TheScriptedRunRefusesOptionsThatOnlyAWindowHas) {
    const std::vector<std::vector<std::string>> window_only = {
        {"--speed", "2"},    {"--unpaced"},          {"--stats"},
        {"--scaling=sharp"}, {"--present", "whole"}, {"--square-pixels"},
        {"--fullscreen"},    {"--capture-dir", "d"}, {"--backend", "x11"},
    };
    for (const std::vector<std::string>& option : window_only) {
        // Starts from a scripted run that is complete in itself, so the added option is the only
        // possible reason for the refusal.
        std::vector<std::string> args = {"--headless", "--script", "s"};
        args.insert(args.end(), option.begin(), option.end());
        std::string error;
        EXPECT_FALSE(parse_options(args, error)) << option[0];
        // The message names the option without its value: --scaling=sharp is cut to --scaling.
        // Where there is no equals sign, find returns npos and substr keeps the whole word.
        EXPECT_EQ(error, "--headless and " + option[0].substr(0, option[0].find('=')) +
                             " cannot go together");
    }
    std::string error;
    // Options are placed on both sides of --headless to show that the order does not matter.
    const auto options =
        parse_options({"--pattern", "c", "--headless", "--script", "s", "--cycle=5"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->run.first_pattern, 'C');
    EXPECT_EQ(options->run.cycle_seconds, 5.0);
    // --draw is stricter than the scripted run and refuses --pattern as well.
    EXPECT_FALSE(parse_options({"--draw", "a", "--pattern", "C"}, error));
    EXPECT_EQ(error, "--draw and --pattern cannot go together");
}

// The page reads its query string with the same table: a run's options and what a window
// shows, but nothing that needs files, a terminal or a desktop around it.
TEST(Options, ThePageTakesTheOptionsOfARunInAWindowOnly) {
    std::string error;
    const auto taken =
        parse_options({"--pattern", "f", "--cycle=3", "--speed", "2"}, error, OptionSource::page);
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(taken->run.first_pattern, 'F');
    EXPECT_EQ(taken->run.cycle_seconds, 3.0);
    EXPECT_DOUBLE_EQ(taken->realtime.speed, 2);
    // Clashes between options and the words of the tail are found on the page just as on the
    // command line.
    EXPECT_FALSE(parse_options({"--cycle=3", "7"}, error, OptionSource::page));
    EXPECT_EQ(error, "--cycle and the SECONDS word '7' cannot go together");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--record", "x.gif"},
             {"--headless", "--script", "s"},
             {"--draw", "f"},
             {"-root"},
             {"--saver"},
             {"--add-to-xscreensaver"},
             {"--capture-4x3"},
         }) {
        EXPECT_FALSE(parse_options(args, error, OptionSource::page)) << args[0];
        // The option is named as it was typed, so -root keeps its single dash.
        EXPECT_EQ(error, args[0] + " cannot be used on the page");
        // The same words must pass as a command line, which shows that the page refused the option
        // itself and not a malformed use of it.
        EXPECT_TRUE(parse_options(args, error)) << args[0] << ": " << error;
    }
}

TEST(Options, HelpListsEveryOptionWithinEightyColumns) {
    // Both platforms are checked whichever one the test runs on, since the table and the text
    // depend on the argument.
    for (const Platform platform : {Platform::posix, Platform::windows}) {
        const std::string text = usage_text(platform);
        for (const OptionHelp& option : option_help(platform)) {
            const std::string form = option.form;
            // Only the part of the form before its first space is looked for, so the option's name
            // has to appear in the text but its value need not follow in the same shape.
            EXPECT_NE(text.find(form.substr(0, form.find(' '))), std::string::npos) << form;
        }
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // 79 characters leave the last of the eighty columns free.
            EXPECT_LE(line.size(), 79u) << line;
            // Blank lines are allowed; testing for them first also keeps back() from being called
            // on an empty string.
            EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
            start = end + 1;
        }
    }
}

// The X desktop's options are not Windows's: unknown there, and not in its --help, which says
// how a run ends there instead.
TEST(Options, WindowsHasOnlyItsOwnOptions) {
    const std::vector<std::vector<std::string>> x_desktop = {
        {"--backend", "x11"}, {"--root"}, {"-root"}, {"--add-to-xscreensaver"}};
    for (const std::vector<std::string>& args : x_desktop) {
        std::string error;
        // Accepted on posix first, so the refusal on Windows below comes from the platform and not
        // from a mistake in the words.
        EXPECT_TRUE(parse_options(args, error, OptionSource::command_line, Platform::posix))
            << args[0] << ": " << error;
        EXPECT_FALSE(parse_options(args, error, OptionSource::command_line, Platform::windows));
        EXPECT_EQ(error, "unknown option '" + args[0] + "' (see --help)");
    }
    const std::string windows = usage_text(Platform::windows);
    const std::string posix = usage_text(Platform::posix);
    // Each word must be missing from one text and present in the other; without the second check,
    // a word misspelt here would count as missing and prove nothing.
    for (const char* word : {"--backend", "--root", "XSCREENSAVER_WINDOW", "--add-to-xscreensaver",
                             "SIGUSR1", "man zandrel", "swayidle"}) {
        EXPECT_EQ(windows.find(word), std::string::npos) << word;
        EXPECT_NE(posix.find(word), std::string::npos) << word;
    }
    EXPECT_NE(windows.find("STATUS_CONTROL_C_EXIT"), std::string::npos);
    // Options that the Windows help must still list, so that leaving out the X desktop's does not
    // take these with them.
    for (const char* word : {"--saver", "--window-id", "--record", "--headless", "--draw"})
        EXPECT_NE(windows.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace zandrel
