// The command line of the zandrel binary: host options anywhere, `--` ends them, the rest is
// the program's command tail.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zandrel {

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> draw_file;    // --draw FILE: the drawing console
    bool headless = false;                   // --headless --script FILE
    std::optional<std::string> script_file;  // --script FILE
    bool no_vga = false;                     // --no-vga: the graphics mode is refused
    bool fullscreen = false;
    bool square_pixels = false;
    double speed = 1.0;  // --speed X, 0.1 to 100
    bool unpaced = false;
    bool stats = false;
    std::string tail;  // the non-option words joined by single blanks
};

// Reads argv[1..]; on a bad command line returns nothing and sets error to a one-line reason.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

// The --help text.
std::string usage_text();

}  // namespace zandrel
