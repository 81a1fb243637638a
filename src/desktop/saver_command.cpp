/*
 * Turns the arguments Windows gives a saver into a SaverCommand, and the settings text into
 * SaverSettings and back, then joins the two into ordinary command-line options. Control runs from
 * parse_saver_command, which refuses a bad line with a reason, to saver_options, which is meant
 * for a screen or preview run. Nothing here touches a window or a file, and the functions share no
 * state. The two inputs are treated differently: one wrong argument refuses the whole command,
 * while a wrong settings line is skipped and the value so far stands.
 */
#include "desktop/saver_command.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "base/text.h"
#include "patterns/patterns.h"

namespace zandrel {

namespace {

// Window handles carry 32 significant bits, so that 32-bit and 64-bit programs share them.
std::optional<uint64_t> read_window(std::string_view text) {
    uint32_t value = 0;
    // The whole text has to be the number: "12x" stops from_chars early and "4294967296" overflows
    // the 32 bits, so both are refused. Zero is accepted, so a caller that needs a real window has
    // to check for it.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return {};
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool needs_window(std::string& error, const std::string& word, std::string_view value) {
    error = word + " needs a window handle, an unsigned decimal number, not " +
            quoted_path(std::string(value));
    return false;
}

}  // namespace

// On failure the result is empty and error holds the reason; on success error is left as it was.
// No arguments give the default command, the settings without an owner.
std::optional<SaverCommand> parse_saver_command(const std::vector<std::string>& args,
                                                std::string& error) {
    SaverCommand command;
    if (args.empty()) return command;
    const std::string& word = args[0];
    if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) {
        error = "unknown screen-saver command " + quoted_path(word) +
                "; expected /s, /p HWND, /c or nothing";
        return {};
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    std::string_view rest = std::string_view(word).substr(2);
    const std::string name = lowered(std::string_view(word).substr(0, 2));
    size_t used = 1;
    std::optional<std::string_view> value;
    // The value follows a colon or is the next argument, and used counts the arguments taken:
    // "/p:123" leaves used at 1, "/p 123" makes it 2. "/p:" yields an empty value rather than
    // none, which read_window then refuses. Only p and c take the next argument, so "/s 5" fails
    // at the leftover check below.
    if (!rest.empty()) {
        if (rest.front() != ':') {
            error = "unknown screen-saver command " + quoted_path(word) +
                    "; expected /s, /p HWND, /c or nothing";
            return {};
        }
        value = rest.substr(1);
    } else if (args.size() > 1 && (letter == 'p' || letter == 'c')) {
        value = args[1];
        used = 2;
    }
    switch (letter) {
        case 's':
            if (value) {
                error = name + " takes no window";
                return {};
            }
            command.action = SaverAction::screen;
            break;
        case 'p': {
            if (!value) {
                error = name + " needs a window handle, an unsigned decimal number";
                return {};
            }
            const std::optional<uint64_t> window = read_window(*value);
            // A preview needs a window to draw in, so 0 is refused here, while "/c 0" passes below
            // and means no owner.
            if (!window || *window == 0) {
                needs_window(error, name, *value);
                return {};
            }
            command.action = SaverAction::preview;
            command.window = *window;
            break;
        }
        case 'c': {
            command.action = SaverAction::settings;
            if (value) {
                const std::optional<uint64_t> window = read_window(*value);
                if (!window) {
                    needs_window(error, name, *value);
                    return {};
                }
                command.window = *window;
            }
            break;
        }
        case 'a':
            error = name + " (a password, which only Windows 95 asked of savers) is not supported";
            return {};
        default:
            error = "unknown screen-saver command " + quoted_path(word) +
                    "; expected /s, /p HWND, /c or nothing";
            return {};
    }
    if (args.size() > used) {
        error = "unexpected " + quoted_path(args[used]) + " after " + quoted_path(word);
        return {};
    }
    return command;
}

// The upper bound is exclusive: 6000.5 passes and 6001 does not. The settings text and the Windows
// dialog both come through here, so they accept the same range.
std::optional<double> read_cycle_seconds(std::string_view text) {
    const std::optional<double> seconds = read_number(std::string(text));
    if (!seconds || *seconds < 0 || *seconds >= 6001) return {};
    return seconds;
}

SaverSettings parse_saver_settings(const std::string& text) {
    SaverSettings settings;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its LF; end is then the text's size and start moves one past it,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Names and values are compared without trimming, so "cycle =5" has an unknown name. When
        // a name repeats, the last usable line wins.
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (name == "pattern") {
            if (value == "random") {
                settings.pattern = 0;
            } else if (const Pattern* pattern = value.size() == 1
                                                    ? find_pattern(static_cast<char>(std::toupper(
                                                          static_cast<unsigned char>(value[0]))))
                                                    : nullptr) {
                settings.pattern = pattern->letter;
            }
        } else if (name == "cycle") {
            if (const std::optional<double> seconds = read_cycle_seconds(value))
                settings.cycle_seconds = *seconds;
        } else if (name == "square-pixels") {
            if (value == "yes" || value == "no") settings.square_pixels = value == "yes";
        }
    }
    return settings;
}

// Writes the three names parse_saver_settings looks for, so a name changed here has to change
// there too. %g keeps six significant digits: 12.34567 is saved as 12.3457. Pattern 0 is spelled
// out, since it would otherwise put a NUL into the text.
std::string format_saver_settings(const SaverSettings& settings) {
    char cycle[32];
    std::snprintf(cycle, sizeof cycle, "%g", settings.cycle_seconds);
    std::string text = "pattern=";
    text += settings.pattern == 0 ? std::string("random") : std::string(1, settings.pattern);
    text += "\ncycle=";
    text += cycle;
    text += "\nsquare-pixels=";
    text += settings.square_pixels ? "yes" : "no";
    text += '\n';
    return text;
}

// A preview in window 123 with the default settings gives --window-id 123 --cycle 10: a random
// pattern and 4:3 are expressed by leaving their options out. A settings command would come out as
// --saver, so the caller has to deal with it first.
std::vector<std::string> saver_options(const SaverCommand& command, const SaverSettings& settings) {
    std::vector<std::string> args;
    if (command.action == SaverAction::preview) {
        args = {"--window-id", std::to_string(command.window)};
    } else {
        args = {"--saver"};
    }
    char cycle[32];
    std::snprintf(cycle, sizeof cycle, "%g", settings.cycle_seconds);
    args.insert(args.end(), {"--cycle", cycle});
    if (settings.pattern != 0)
        args.insert(args.end(), {"--pattern", std::string(1, settings.pattern)});
    if (settings.square_pixels) args.emplace_back("--square-pixels");
    return args;
}

}  // namespace zandrel
