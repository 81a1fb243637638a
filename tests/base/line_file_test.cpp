#include "base/line_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zandrel {
namespace {

struct Lines {
    std::vector<std::pair<uint64_t, std::string>> lines;
    LineFileRead read;
};

Lines read_all(const std::string& text, LineFileLimits limits) {
    std::istringstream in(text);
    Lines result;
    result.read = read_line_file(in, limits, [&](uint64_t number, std::string_view line) {
        result.lines.emplace_back(number, std::string(line));
    });
    return result;
}

TEST(LineFile, LinesAsTheCallerGetsThem) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string text;
        std::vector<std::pair<uint64_t, std::string>> lines;
    } cases[] = {
        {"", {}},
        {"\n", {{1, ""}}},
        {"a\nb", {{1, "a"}, {2, "b"}}},  // no LF after the last line
        {"a\r\nb\r", {{1, "a"}, {2, "b"}}},
        {"a\r\r\n", {{1, "a\r"}}},  // one CR belongs to the line end, the other to the line
        {bom + "a\n" + bom + "b\n", {{1, "a"}, {2, bom + "b"}}},  // a mark only before line 1
        // Over-long: cut to the limit and two bytes, the CR not dropped; the next line whole.
        {"ok\n" + std::string(10, 'x') + "\r\nok\n", {{1, "ok"}, {2, "xxxxxx"}, {3, "ok"}}},
        {"\nxxxxx\r", {{1, ""}, {2, "xxxxx"}}},  // whole with its CR: the caller tells
        {bom + std::string(9, 'x') + "\n", {{1, "xxxxxx"}}},
    };
    for (const auto& c : cases) {
        const Lines got = read_all(c.text, LineFileLimits{4, 1000});
        EXPECT_EQ(got.lines, c.lines) << c.text;
        EXPECT_FALSE(got.read.too_long);
        EXPECT_EQ(got.read.error, "");
    }
}

TEST(LineFile, StopsAtTheLimitWithTheLinesBeforeHandedOver) {
    // Every byte counts, the line ends too: "ab\n" and "cd\n" are 6 bytes.
    const struct {
        uint64_t limit;
        size_t lines;
        bool too_long;
        uint64_t stopped_in;
    } cases[] = {
        {6, 2, false, 0},
        {5, 1, true, 2},
        {2, 0, true, 1},
    };
    for (const auto& c : cases) {
        const Lines got = read_all("ab\ncd\n", LineFileLimits{SIZE_MAX, c.limit});
        EXPECT_EQ(got.lines.size(), c.lines) << c.limit;
        EXPECT_EQ(got.read.too_long, c.too_long) << c.limit;
        EXPECT_EQ(got.read.stopped_in, c.stopped_in) << c.limit;
    }
    // An endless line ends at the limit too, though no piece of it is kept.
    const Lines endless = read_all(std::string(200'000, 'x'), LineFileLimits{4, 150'000});
    EXPECT_TRUE(endless.lines.empty());
    EXPECT_TRUE(endless.read.too_long);
    EXPECT_EQ(endless.read.stopped_in, 1u);
}

}  // namespace
}  // namespace zandrel
