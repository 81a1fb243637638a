// The command line of the zandrel binary: options anywhere, `--` ends them, the rest is the
// program's command tail. Options come as `--name value`, `--name=value`, and for the few that
// savers and users type that way, a single-dash form (-h, -V, -root, -window-id ID).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/run.h"
#include "base/system.h"
#include "patterns/patterns.h"
#include "realtime/realtime.h"

namespace zandrel {

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> draw_file;    // --draw FILE: the drawing console
    bool headless = false;                   // --headless --script FILE
    std::optional<std::string> script_file;  // --script FILE

    // The run as the options set it: what every host is given (the command tail, --cycle,
    // --pattern, --no-vga, the capture options), and the real-time host's own part (the pace,
    // the present, and the window as the port opens it). The window a daemon names in the
    // environment is the entry's to set, in saver mode.
    RunSettings run;
    RealtimeSettings realtime;

    // Saver mode: drawing into a window that a screen-saver daemon hands over.
    bool root = false;                  // --root: $XSCREENSAVER_WINDOW or the root window
    std::optional<uint64_t> window_id;  // --window-id ID

    Backend backend = Backend::automatic;  // --backend
    // --allow-flashing: the paces above safe_speed_limit and --unpaced, which flash.
    bool allow_flashing = false;

    bool add_to_xscreensaver = false;  // --add-to-xscreensaver: list zandrel there, and end

    // A line for standard error before the run starts: what the options changed and why.
    std::string notice;

    // Drawing into a daemon's X window.
    bool saver() const { return root || window_id.has_value(); }
};

// Where the options come from: the command line takes them all; the page, which has no files,
// no terminal and no desktop around it, takes those of a run in a window and says so of the
// rest.
enum class OptionSource { command_line, page };

// Reads argv[1..]; on a bad command line returns nothing and sets error to a one-line reason.
// An option that the platform has not (--backend, --root and --add-to-xscreensaver, which
// are the X desktop's, on Windows) is unknown there.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error,
                                     OptionSource source = OptionSource::command_line,
                                     Platform platform = this_platform());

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
// The platform's options, in the table's order.
const std::vector<OptionHelp>& option_help(Platform platform = this_platform());

// A pattern as the keys' list names it: "horizontal bars (default)".
std::string pattern_key_name(const Pattern& pattern);

// The --help text: the platform's options and its ways to end.
std::string usage_text(Platform platform = this_platform());

// The --version text: the version and the licence.
std::string version_text();

}  // namespace zandrel
