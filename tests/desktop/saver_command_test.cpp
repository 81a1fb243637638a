/*
 * Checks the path a Windows screen-saver start takes: parse_saver_command turns the arguments into
 * an action and a window handle, and saver_options turns that command plus a SaverSettings into
 * arguments that parse_options reads like any others. The settings come from text, so
 * format_saver_settings and parse_saver_settings are checked against each other and on damaged
 * input. The tests share no state, and failures are told through an error string that the caller
 * passes in.
 */
#include "desktop/saver_command.h"

#include <gtest/gtest.h>

#include "cli/options.h"

namespace zandrel {
namespace {

struct CommandCase {
    std::vector<std::string> args;
    SaverAction action;
    // 0 stands for no window given, as in the rows for "/s" and a bare "/c".
    uint64_t window;
};

TEST(SaverCommand, TheFormsWindowsStartsSaversWith) {
    // The handle may follow as its own argument or after a colon, and the switch may start with
    // '/' or '-' in either case. No arguments at all means settings.
    const CommandCase cases[] = {
        {{}, SaverAction::settings, 0},
        {{"/s"}, SaverAction::screen, 0},
        {{"-S"}, SaverAction::screen, 0},
        {{"/p", "1234"}, SaverAction::preview, 1234},
        {{"/P:1234"}, SaverAction::preview, 1234},
        {{"-p", "4294967295"}, SaverAction::preview, UINT32_MAX},
        {{"/c"}, SaverAction::settings, 0},
        {{"/c:655"}, SaverAction::settings, 655},
        {{"-C", "77"}, SaverAction::settings, 77},
    };
    for (const CommandCase& c : cases) {
        std::string error;
        const std::optional<SaverCommand> command = parse_saver_command(c.args, error);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        // Must be an ASSERT: the lines below dereference the optional, which holds nothing after a
        // failed parse.
        ASSERT_TRUE(command) << shown << ": " << error;
        EXPECT_EQ(command->action, c.action) << shown;
        EXPECT_EQ(command->window, c.window) << shown;
    }
}

TEST(SaverCommand, BadCommandLinesSayWhatIsWrong) {
    // Each reason is only a part of the expected message, so the rest of the wording may change.
    // Handles stop at 32 bits: 4294967295 is accepted in the test above, 4294967296 is refused
    // here.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"/p"}, "/p needs a window handle"},
        {{"/p", "0"}, "/p needs a window handle, an unsigned decimal number, not '0'"},
        {{"/p", "-5"}, "not '-5'"},
        {{"/p", "0x10"}, "not '0x10'"},
        {{"/p:"}, "not ''"},
        {{"/p", "4294967296"}, "not '4294967296'"},
        {{"/c:abc"}, "/c needs a window handle"},
        {{"/s:5"}, "/s takes no window"},
        {{"/a"}, "only Windows 95"},
        {{"/x"}, "unknown screen-saver command '/x'"},
        {{"/sx"}, "unknown screen-saver command '/sx'"},
        {{"s"}, "unknown screen-saver command 's'"},
        {{"/s", "extra"}, "unexpected 'extra' after '/s'"},
    };
    for (const auto& [args, reason] : cases) {
        std::string error;
        // args[0] needs no guard here, as every row has at least one argument.
        EXPECT_FALSE(parse_saver_command(args, error)) << args[0];
        EXPECT_NE(error.find(reason), std::string::npos) << args[0] << ": " << error;
    }
}

TEST(SaverCommand, SettingsSurviveTheirFileAndBadLinesKeepTheDefaults) {
    const SaverSettings saved{'C', 2.5, true};
    const SaverSettings read = parse_saver_settings(format_saver_settings(saved));
    EXPECT_EQ(read.pattern, 'C');
    EXPECT_DOUBLE_EQ(read.cycle_seconds, 2.5);
    EXPECT_TRUE(read.square_pixels);

    const SaverSettings odd = parse_saver_settings(
        "pattern=q\r\ncycle=6001\r\nsquare-pixels=maybe\r\nnoise\r\ncycle=-1\n=5\n");
    // Compared with a default-constructed SaverSettings rather than literals, so this check still
    // holds if the defaults change.
    const SaverSettings defaults;
    EXPECT_EQ(odd.pattern, defaults.pattern);
    EXPECT_EQ(odd.cycle_seconds, defaults.cycle_seconds);
    EXPECT_EQ(odd.square_pixels, defaults.square_pixels);

    // A lower-case pattern letter is read as its capital, and the '\r' before each line end does
    // not spoil the value.
    EXPECT_EQ(parse_saver_settings("pattern=e\r\ncycle=0\r\n").pattern, 'E');
    // 0 is a valid cycle, unlike the -1 and 6001 above, which leave the default.
    EXPECT_EQ(parse_saver_settings("cycle=0\n").cycle_seconds, 0.0);
    EXPECT_FALSE(read_cycle_seconds(""));
    EXPECT_FALSE(read_cycle_seconds("nan"));
    EXPECT_FALSE(read_cycle_seconds("10s"));
}

TEST(SaverCommand, SaverRunsBecomeTheOrdinaryOptions) {
    std::string error;
    // As Windows reads them, which has no root window to draw in.
    const std::optional<Options> screen =
        parse_options(saver_options({SaverAction::screen, 0}, {'F', 30, true}), error,
                      OptionSource::command_line, Platform::windows);
    ASSERT_TRUE(screen) << error;
    EXPECT_EQ(screen->realtime.window.idle_saver, 1);
    EXPECT_FALSE(screen->saver());
    EXPECT_EQ(screen->run.first_pattern, 'F');
    EXPECT_EQ(screen->run.cycle_seconds, 30.0);
    EXPECT_TRUE(screen->realtime.window.square_pixels);

    const std::optional<Options> preview =
        parse_options(saver_options({SaverAction::preview, 4242}, SaverSettings{}), error,
                      OptionSource::command_line, Platform::windows);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->window_id, 4242u);
    // Default settings name no first pattern, so none may reach the options.
    EXPECT_FALSE(preview->run.first_pattern);
    EXPECT_EQ(preview->run.cycle_seconds, 10.0);
    EXPECT_FALSE(preview->realtime.window.square_pixels);
}

}  // namespace
}  // namespace zandrel
