#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace zandrel {
namespace {

// Which window saver mode draws in: --window-id, then the daemon's variable, then the root
// window (0); a variable that is no window id is an error naming it.
TEST(SaverWindowTest, WindowIdThenTheDaemonsVariableThenTheRootWindow) {
    struct Case {
        std::vector<std::string> args;
        const char* variable;  // XSCREENSAVER_WINDOW; nullptr: not set
        std::optional<uint64_t> want;
        const char* error;  // the start of the error when there is none
    };
    const std::vector<Case> cases = {
        {{"--root"}, nullptr, 0, ""},
        {{"-root"}, "", 0, ""},
        {{"--root"}, "0x2a00007", 0x2a00007, ""},
        {{"-root"}, "44040199", 44040199, ""},  // xsecurelock's decimal
        {{"--window-id", "0x1c00003"}, "0x2a00007", 0x1c00003, ""},
        {{"--root", "-window-id", "123"}, "0x2a00007", 123, ""},
        {{"--root"}, "banana", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
        {{"--root"}, "0", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
        {{"--root"}, "-5", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
        {{"--root"}, "0x100000000", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
        {{"--root"}, " 12", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
        // Decimal, never octal: a leading 0 is a decimal digit like any other.
        {{"--root"}, "010", 10, ""},
        {{"--root"}, "09", 9, ""},
        {{"--root"}, "0X1F", 0x1f, ""},
        {{"--window-id", "0010"}, nullptr, 10, ""},
        {{"--window-id", "08"}, nullptr, 8, ""},
        {{"--root"}, "00", std::nullopt, "XSCREENSAVER_WINDOW needs a window id"},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<Options> options = parse_options(c.args, error);
        ASSERT_TRUE(options) << error;
        ASSERT_TRUE(options->saver());
        const std::optional<uint64_t> window = saver_window(*options, c.variable, error);
        EXPECT_EQ(window, c.want) << (c.variable != nullptr ? c.variable : "(unset)");
        if (!c.want) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

TEST(SaverWindowTest, BadWindowIdsOnTheCommandLineAreRefused) {
    for (const char* id :
         {"0", "-1", "+5", "0x", "12abc", "4294967296", " 7", "", "0x-5", "0x 5", "0b101", "000"}) {
        std::string error;
        EXPECT_FALSE(parse_options({"--window-id", id}, error)) << id;
        EXPECT_EQ(error.rfind("--window-id needs a window id", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace zandrel
