#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "display/input.h"
#include "display/turtle.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

constexpr std::string_view logo_path = "bm130,120bl5E10r5f10l5h3l8g3l5e5br4r5f-2l2e-2s";

// Room for the longest string the pattern builds (65 characters) and then some.
using CommandBuffer = std::array<char, 128>;

void append(CommandBuffer& buffer, std::size_t& length, std::string_view text) {
    const std::size_t n = std::min(text.size(), buffer.size() - length);
    text.copy(buffer.data() + length, n);
    length += n;
}

// The turtle string of one step, built in the caller's buffer: the pattern runs 200 of them
// back to back. The number texts are a few bytes and stay inside their std::string.
std::string_view logo_command(CommandBuffer& buffer, float colour, float scale) {
    std::size_t length = 0;
    const std::string colour_text = number_to_text(colour);
    append(buffer, length, "c");
    append(buffer, length, colour_text);
    append(buffer, length, logo_path);
    append(buffer, length, number_to_text(scale));
    append(buffer, length, "P");
    append(buffer, length, colour_text);
    append(buffer, length, ",");
    append(buffer, length, colour_text);
    return {buffer.data(), length};
}

}  // namespace

PatternResult pattern_a(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    CommandBuffer buffer;
    // Each string sets the scale only at its end, so it draws at the scale the one before
    // it left.
    for (float i = 1.0f; i <= 100.0f; i += 1.0f) {
        event_poll(ds);
        const std::string_view command = logo_command(buffer, i, i);
        event_poll(ds);
        run_turtle(ds, command);
    }
    float c = 256.0f;
    for (float i = 100.0f; i >= 1.0f; i -= 1.0f) {
        event_poll(ds);
        const std::string_view command = logo_command(buffer, c, i);
        c += 1.0f;
        event_poll(ds);
        run_turtle(ds, command);
    }
    return PatternResult::completed;
}

}  // namespace zandrel
