#include "cli/options.h"

#include <charconv>
#include <cmath>

#include "host/text.h"

namespace zandrel {

namespace {

bool read_speed(const std::string& text, double& speed) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, speed);
    return ec == std::errc() && end == last && std::isfinite(speed);
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::vector<std::string> words;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            words.push_back(arg);
            continue;
        }
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--draw") {
            const std::string* file = value("a file name");
            if (file == nullptr) return std::nullopt;
            options.draw_file = *file;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            const std::string* file = value("a file name");
            if (file == nullptr) return std::nullopt;
            options.script_file = *file;
        } else if (arg == "--no-vga") {
            options.no_vga = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--square-pixels") {
            options.square_pixels = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--speed") {
            const std::string* text = value("a number from 0.1 to 100");
            if (text == nullptr) return std::nullopt;
            if (!read_speed(*text, options.speed) || options.speed < 0.1 || options.speed > 100) {
                error = "--speed needs a number from 0.1 to 100, not ";
                error += quoted(*text);
                return std::nullopt;
            }
        } else {
            error = "unknown option ";
            error += quoted(arg);
            error += " (see --help)";
            return std::nullopt;
        }
    }
    if (options.headless && !options.script_file) {
        error = "--headless needs --script FILE";
        return std::nullopt;
    }
    if (options.script_file && !options.headless) {
        error = "--script goes with --headless";
        return std::nullopt;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) options.tail += ' ';
        options.tail += words[i];
    }
    return options;
}

std::string usage_text() {
    return R"(Usage: zandrel [OPTIONS] [SECONDS]

A screen saver of flowing colour bands in 320x200 with 256 colours.
SECONDS switches to a random pattern every that many seconds (1 to 6000).

Keys:
  H  horizontal bars (default)   V  vertical bars
  B  bigger and bigger boxes     S  squares
  C  circles                     E  ellipses and circles
  F  frames                      A  the letter logo
  P  turns the yellow ramp purple
  Q  farewell screen; any key then ends the program
  Any other key stops a pattern and leaves the picture standing.
  Alt+Enter toggles full screen.

Window options:
  --fullscreen        start full screen
  --square-pixels     show square pixels instead of the monitor's 4:3 shape
  --speed X           pace multiplier, 0.1 to 100 (default 1)
  --unpaced           run as fast as the machine allows
  --stats             print frame and CPU figures at exit

Without a window:
  --draw FILE                         run a drawing-console file (see the README)
  --headless --script FILE [--no-vga] run the program on a scripted keyboard and clock

  --help              this text
  --version           the version
  --                  ends the options; what follows is the command tail
)";
}

}  // namespace zandrel
