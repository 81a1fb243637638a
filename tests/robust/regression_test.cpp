// Faults found by feeding the program hostile input, one test each, so they stay fixed.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "scripted/script.h"

namespace zandrel {
namespace {

bool has_control_byte(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// A bad word was echoed whole: a megabyte line gave a megabyte message, and an argument with
// escape sequences reached the terminal raw. Now a message shows 40 bytes of it and escapes
// control bytes.
TEST(HostileInput, ReasonsQuoteAShortAndHarmlessPartOfTheWord) {
    const std::string huge(1'000'000, 'x');
    const std::string shown = "'" + std::string(40, 'x') + "...'";
    struct Case {
        const char* what;
        std::string reason;
        std::string contains;
    };
    auto script_reason = [](const std::string& line) {
        auto read = read_script_line(line);
        return std::holds_alternative<std::string>(read) ? std::get<std::string>(read) : "";
    };
    auto key_reason = [](const std::string& word) {
        auto read = read_key_name(word);
        return std::holds_alternative<std::string>(read) ? std::get<std::string>(read) : "";
    };
    auto option_error = [](const std::vector<std::string>& args) {
        std::string error;
        return parse_options(args, error) ? "" : error;
    };
    const Case cases[] = {
        {"wait with a huge count", script_reason("wait " + huge), shown},
        {"a huge key name", script_reason("key " + huge), shown},
        {"a huge command", script_reason(huge), shown},
        {"a key name with an escape", key_reason("a\x1b[2J"), "'a\\x1b[2J'"},
        {"a huge option", option_error({"--" + huge}), "'--" + std::string(38, 'x') + "...'"},
        {"an option with escapes", option_error({"--\x1b]0;title\x07"}), "'--\\x1b]0;title\\x07'"},
        {"a speed with an escape", option_error({"--speed", "\x1b[31m"}), "'\\x1b[31m'"},
    };
    for (const Case& c : cases) {
        EXPECT_LT(c.reason.size(), 200u) << c.what;
        EXPECT_FALSE(has_control_byte(c.reason)) << c.what;
        EXPECT_NE(c.reason.find(c.contains), std::string::npos) << c.what << ": " << c.reason;
    }
}

}  // namespace
}  // namespace zandrel
