// The command line of the zandrel binary: options anywhere, `--` ends them, the rest is the
// program's command tail. Options come as `--name value`, `--name=value`, and for the few that
// savers and users type that way, a single-dash form (-h, -V, -root, -window-id ID).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

enum class Scaling {
    sharp,    // whole-number scaling, with only the rows and columns across a boundary blended
    nearest,  // every window pixel takes the picture pixel under its centre
};

// Which window system shows the window.
enum class Backend {
    automatic,  // Wayland where WAYLAND_DISPLAY names a compositor, else X11
    x11,
    wayland,
};

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> draw_file;    // --draw FILE: the drawing console
    bool headless = false;                   // --headless --script FILE
    std::optional<std::string> script_file;  // --script FILE
    bool no_vga = false;                     // --no-vga: the graphics mode is refused

    // The window.
    bool fullscreen = false;
    bool square_pixels = false;
    Scaling scaling = Scaling::sharp;
    double speed = 1.0;  // --speed X, 0.1 to 100
    bool unpaced = false;
    bool stats = false;
    bool whole_presents = false;  // --present whole: every picture in full

    // Saver mode: drawing into a window that a screen-saver daemon hands over.
    bool root = false;                    // --root: $XSCREENSAVER_WINDOW or the root window
    std::optional<uint64_t> window_id;    // --window-id ID
    std::optional<double> cycle_seconds;  // --cycle SECONDS (0: one pattern)
    std::optional<char> pattern;          // --pattern LETTER, upper case

    // Capture.
    std::optional<std::string> record_file;  // --record FILE.gif
    bool capture_4x3 = false;                // --capture-4x3: 1600x1200, pixels 5 by 6
    std::optional<std::string> capture_dir;  // --capture-dir DIR: where Print Screen saves

    std::string tail;  // the non-option words joined by single blanks

    // --saver: the saver an idle daemon (swayidle, xidlehook) starts, full screen, ended by input.
    bool idle_saver = false;
    Backend backend = Backend::automatic;  // --backend

    // Drawing into a daemon's X window.
    bool saver() const { return root || window_id.has_value(); }
};

// Reads argv[1..]; on a bad command line returns nothing and sets error to a one-line reason.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

// The window saver mode draws in: --window-id, else $XSCREENSAVER_WINDOW (the daemon's, in
// decimal or 0x hex), else 0 for the root window. Nothing, with a one-line reason, when the
// variable holds no window id.
std::optional<uint64_t> saver_window(const Options& options, const char* xscreensaver_window,
                                     std::string& error);

// One option as --help and the manual page show it.
struct OptionHelp {
    const char* group;  // the heading it stands under
    const char* form;   // "--speed X"
    const char* text;   // what it does, one sentence
};
const std::vector<OptionHelp>& option_help();

// The --help text.
std::string usage_text();

// The --version text: the version and the licence.
std::string version_text();

}  // namespace zandrel
