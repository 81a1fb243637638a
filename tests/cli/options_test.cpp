#include "cli/options.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(Options, HostOptionsStandAnywhereAndTheRestIsTheTail) {
    std::string error;
    auto options =
        parse_options({"5", "--fullscreen", "abc", "--speed", "2.5", "--", "--x"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->fullscreen);
    EXPECT_DOUBLE_EQ(options->speed, 2.5);
    EXPECT_EQ(options->tail, "5 abc --x");
}

TEST(Options, BadCommandLinesSayWhatWasWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--speed", "200"}, "--speed needs a number from 0.1 to 100, not '200'"},
        {{"--speed", "fast"}, "--speed needs a number from 0.1 to 100, not 'fast'"},
        {{"--speed"}, "--speed needs a number from 0.1 to 100"},
        {{"--draw"}, "--draw needs a file name"},
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--headless"}, "--headless needs --script FILE"},
        {{"--script", "x"}, "--script goes with --headless"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_options(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace zandrel
