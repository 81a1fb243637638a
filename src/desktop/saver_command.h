// The command line a Windows screen saver (zandrel.scr) is started with, and its settings.
//
//   /s            run full screen                       -> --saver
//   /p HWND       draw the preview in that window       -> --window-id HWND
//   /p:HWND       the same
//   /c, /c:HWND   show the settings (over that window)
//   (nothing)     show the settings
//
// A dash does as well as a slash, in any case; a window is an unsigned decimal number. The
// settings are a few "name=value" lines (pattern, cycle, square-pixels), turned into the
// options of the ordinary command line, where they are checked as there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

enum class SaverAction { screen, preview, settings };

struct SaverCommand {
    SaverAction action = SaverAction::settings;
    uint64_t window = 0;  // the preview's window, or the settings' owner (0: none)
};

// Reads argv[1..]; nothing, with a one-line reason, for a command line that is none of them.
std::optional<SaverCommand> parse_saver_command(const std::vector<std::string>& args,
                                                std::string& error);

struct SaverSettings {
    char pattern = 0;            // upper case; 0: a random one
    double cycle_seconds = 10;   // 0: one pattern
    bool square_pixels = false;  // 8:5 instead of 4:3
};

// Seconds per pattern as the settings hold them: 0, or more than 0 and less than 6001.
std::optional<double> read_cycle_seconds(std::string_view text);

// The settings from their file's text; lines that are not ours, or whose values are out of
// range, keep the defaults (a settings file never stops the saver).
SaverSettings parse_saver_settings(const std::string& text);
std::string format_saver_settings(const SaverSettings& settings);

// The ordinary command line for a saver run (screen or preview) with these settings.
std::vector<std::string> saver_options(const SaverCommand& command, const SaverSettings& settings);

// Started by the desktop as its screen saver (on Windows, as zandrel.scr): the command line
// above, in args, is turned into the ordinary one for a screen or a preview, with the saved
// settings; or, for the settings or a command line that is none of these, what it asks is done
// here and its exit status returned. Nothing returned: args hold the ordinary command line,
// as they always do where the desktop starts savers with it (XScreenSaver: --root).
std::optional<int> take_desktop_saver_command(std::vector<std::string>& args);

}  // namespace zandrel
