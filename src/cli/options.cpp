#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/text.h"

namespace zandrel {

namespace {

// Where an option belongs, for the checks of options that cannot go together.
enum class Kind { general, console, scripted, window, saver, capture };

struct OptionSpec {
    const char* name;        // the long form, without its dashes
    bool single_dash;        // also taken as -name
    const char* value_name;  // nullptr: a switch
    Kind kind;
    const char* group;
    const char* text;
    // Sets the option from its value (nullptr for a switch); false with error set.
    bool (*set)(Options& options, const std::string* value, std::string& error);
};

bool read_double(const std::string& text, double& value) {
    // strtod rather than from_chars: every C++ library we build with has it for doubles.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool needs(std::string& error, const char* option, const char* what, const std::string& text) {
    error = std::string(option) + " needs " + what + ", not " + quoted(text);
    return false;
}

const OptionSpec specs[] = {
    {"help", true, nullptr, Kind::general, "General", "this text",
     [](Options& o, const std::string*, std::string&) { return o.help = true; }},
    {"version", false, nullptr, Kind::general, "General", "the version and the licence",
     [](Options& o, const std::string*, std::string&) { return o.version = true; }},

    {"fullscreen", false, nullptr, Kind::window, "Window", "start full screen",
     [](Options& o, const std::string*, std::string&) { return o.fullscreen = true; }},
    {"square-pixels", false, nullptr, Kind::window, "Window",
     "show square pixels instead of the monitor's 4:3 shape",
     [](Options& o, const std::string*, std::string&) { return o.square_pixels = true; }},
    {"scaling", false, "MODE", Kind::window, "Window",
     "sharp (default: even pixels at any size) or nearest (plain nearest neighbour)",
     [](Options& o, const std::string* v, std::string& error) {
         if (*v == "sharp") {
             o.scaling = Scaling::sharp;
         } else if (*v == "nearest") {
             o.scaling = Scaling::nearest;
         } else {
             return needs(error, "--scaling", "sharp or nearest", *v);
         }
         return true;
     }},
    {"present", false, "WHAT", Kind::window, "Window",
     "changed (default: only what changed goes to the display) or whole (every picture in full)",
     [](Options& o, const std::string* v, std::string& error) {
         if (*v == "changed") {
             o.whole_presents = false;
         } else if (*v == "whole") {
             o.whole_presents = true;
         } else {
             return needs(error, "--present", "changed or whole", *v);
         }
         return true;
     }},
    {"speed", false, "X", Kind::window, "Window", "pace multiplier, 0.1 to 100 (default 1)",
     [](Options& o, const std::string* v, std::string& error) {
         if (!read_double(*v, o.speed) || o.speed < 0.1 || o.speed > 100)
             return needs(error, "--speed", "a number from 0.1 to 100", *v);
         return true;
     }},
    {"unpaced", false, nullptr, Kind::window, "Window", "run as fast as the machine allows",
     [](Options& o, const std::string*, std::string&) { return o.unpaced = true; }},
    {"stats", false, nullptr, Kind::window, "Window", "print frame and CPU figures at exit",
     [](Options& o, const std::string*, std::string&) { return o.stats = true; }},
    {"cycle", false, "SECONDS", Kind::window, "Window",
     "switch to a random pattern every SECONDS (more than 0, less than 6001); 0 keeps one "
     "pattern; default 10 in saver mode",
     [](Options& o, const std::string* v, std::string& error) {
         double seconds = 0;
         if (!read_double(*v, seconds) || seconds < 0 || seconds >= 6001)
             return needs(error, "--cycle", "0, or more than 0 and less than 6001 seconds", *v);
         o.cycle_seconds = seconds;
         return true;
     }},
    {"pattern", false, "LETTER", Kind::window, "Window",
     "the first pattern: H, V, B, S, C, E, F or A (default H; a random one in saver mode)",
     [](Options& o, const std::string* v, std::string& error) {
         const std::string_view letters = "HVBSCEFA";
         if (v->size() != 1 ||
             letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>((*v)[0])))) ==
                 std::string_view::npos) {
             return needs(error, "--pattern", "one of the letters H V B S C E F A", *v);
         }
         o.pattern = static_cast<char>(std::toupper(static_cast<unsigned char>((*v)[0])));
         return true;
     }},

    {"root", true, nullptr, Kind::saver, "Saver mode",
     "draw in the window a screen-saver daemon hands over ($XSCREENSAVER_WINDOW), else in "
     "the root window",
     [](Options& o, const std::string*, std::string&) { return o.root = true; }},
    {"window-id", true, "ID", Kind::saver, "Saver mode",
     "draw in the window ID (decimal or 0x hex), as a saver's preview does",
     [](Options& o, const std::string* v, std::string& error) {
         errno = 0;
         char* end = nullptr;
         const unsigned long long id = std::strtoull(v->c_str(), &end, 0);
         if (v->empty() || (*v)[0] == '-' || (*v)[0] == '+' || end != v->c_str() + v->size() ||
             errno != 0 || id == 0 || id > UINT32_MAX) {
             return needs(error, "--window-id", "a window id in decimal or 0x hex", *v);
         }
         o.window_id = id;
         return true;
     }},

    {"record", false, "FILE.gif", Kind::capture, "Capture",
     "record everything shown as an animated GIF with the exact palette",
     [](Options& o, const std::string* v, std::string& error) {
         if (v->empty()) return needs(error, "--record", "a file name", *v);
         o.record_file = *v;
         return true;
     }},
    {"capture-4x3", false, nullptr, Kind::capture, "Capture",
     "capture at 1600x1200, each pixel 5 wide and 6 tall, instead of 320x200",
     [](Options& o, const std::string*, std::string&) { return o.capture_4x3 = true; }},
    {"capture-dir", false, "DIR", Kind::capture, "Capture",
     "where Print Screen saves its PNG (default the current folder)",
     [](Options& o, const std::string* v, std::string& error) {
         if (v->empty()) return needs(error, "--capture-dir", "a folder", *v);
         o.capture_dir = *v;
         return true;
     }},

    {"draw", false, "FILE", Kind::console, "Without a window",
     "run a drawing-console file (see the README)",
     [](Options& o, const std::string* v, std::string& error) {
         if (o.draw_file) {
             error = "--draw is given twice";
             return false;
         }
         o.draw_file = *v;
         return true;
     }},
    {"headless", false, nullptr, Kind::scripted, "Without a window",
     "run the program on a scripted keyboard and clock (with --script)",
     [](Options& o, const std::string*, std::string&) { return o.headless = true; }},
    {"script", false, "FILE", Kind::scripted, "Without a window", "the script of a --headless run",
     [](Options& o, const std::string* v, std::string& error) {
         if (o.script_file) {
             error = "--script is given twice";
             return false;
         }
         o.script_file = *v;
         return true;
     }},
    {"no-vga", false, nullptr, Kind::scripted, "Without a window",
     "a --headless run where the graphics mode is refused",
     [](Options& o, const std::string*, std::string&) { return o.no_vga = true; }},
};

const OptionSpec* find_spec(std::string_view name) {
    for (const OptionSpec& spec : specs) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

// A single-dash word that the command tail takes: a number such as -3 or -.5.
bool reads_as_number(const std::string& word) {
    return word.size() >= 2 &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The form an error names an option by: as typed, without any =value.
std::string shown_as(const std::string& arg) {
    return arg.substr(0, arg.find('='));
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options options;
    std::vector<std::string> words;
    bool options_ended = false;
    // The first option of each kind given, as typed, to name in a conflict.
    std::string first_of[6];
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-' ||
            (arg[1] != '-' && reads_as_number(arg))) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const bool two_dashes = arg[1] == '-';
        std::string name = arg.substr(two_dashes ? 2 : 1);
        std::optional<std::string> inline_value;
        if (const size_t equals = name.find('='); two_dashes && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionSpec* spec = find_spec(name);
        if (!two_dashes) {
            if (arg == "-h") spec = find_spec("help");
            if (arg == "-V") spec = find_spec("version");
            if (spec != nullptr && !spec->single_dash && arg != "-h" && arg != "-V") spec = nullptr;
        }
        if (spec == nullptr) {
            error = "unknown option " + quoted(shown_as(arg)) + " (see --help)";
            return std::nullopt;
        }
        const std::string* value = nullptr;
        if (spec->value_name != nullptr) {
            if (inline_value) {
                value = &*inline_value;
            } else if (i + 1 < args.size()) {
                value = &args[++i];
            } else {
                error = shown_as(arg) + " needs " + spec->value_name;
                return std::nullopt;
            }
        } else if (inline_value) {
            error = shown_as(arg) + " takes no value";
            return std::nullopt;
        }
        if (!spec->set(options, value, error)) return std::nullopt;
        std::string& first = first_of[static_cast<int>(spec->kind)];
        if (first.empty()) first = shown_as(arg);
    }

    auto conflict = [&](Kind a, Kind b) {
        const std::string& x = first_of[static_cast<int>(a)];
        const std::string& y = first_of[static_cast<int>(b)];
        if (x.empty() || y.empty()) return false;
        error = x + " and " + y + " cannot go together";
        return true;
    };
    if (conflict(Kind::console, Kind::scripted) || conflict(Kind::console, Kind::window) ||
        conflict(Kind::console, Kind::saver) || conflict(Kind::console, Kind::capture) ||
        conflict(Kind::scripted, Kind::saver)) {
        return std::nullopt;
    }
    if (options.headless && !options.script_file) {
        error = "--headless needs --script FILE";
        return std::nullopt;
    }
    if (options.script_file && !options.headless) {
        error = "--script goes with --headless";
        return std::nullopt;
    }
    if (options.no_vga && !options.headless) {
        error = "--no-vga goes with --headless";
        return std::nullopt;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) options.tail += ' ';
        options.tail += words[i];
    }
    if (options.cycle_seconds && !options.tail.empty()) {
        error = "--cycle and the SECONDS word " + quoted(options.tail) + " cannot go together";
        return std::nullopt;
    }
    return options;
}

const std::vector<OptionHelp>& option_help() {
    // The forms are built once and live as long as the program, so the list can point at them.
    static const std::vector<std::string> forms = [] {
        std::vector<std::string> list;
        for (const OptionSpec& spec : specs) {
            std::string form = std::string("--") + spec.name;
            if (std::string_view(spec.name) == "help") {
                form += ", -h";
            } else if (std::string_view(spec.name) == "version") {
                form += ", -V";
            } else if (spec.single_dash) {
                form += ", -" + std::string(spec.name);
            }
            if (spec.value_name != nullptr) form += std::string(" ") + spec.value_name;
            list.push_back(form);
        }
        return list;
    }();
    static const std::vector<OptionHelp> help = [] {
        std::vector<OptionHelp> list;
        for (size_t i = 0; i < forms.size(); ++i)
            list.push_back(OptionHelp{specs[i].group, forms[i].c_str(), specs[i].text});
        return list;
    }();
    return help;
}

std::string usage_text() {
    std::string text = R"(Usage: zandrel [OPTIONS] [SECONDS]

A screen saver of flowing colour bands in 320x200 with 256 colours.
SECONDS switches to a random pattern every that many seconds: more than 0 and
less than 6001, rounded to whole seconds. The switch comes when the running
pattern next reads the keys.

Keys:
  H  horizontal bars (default)   V  vertical bars
  B  bigger and bigger boxes     S  squares
  C  circles                     E  ellipses and circles
  F  frames                      A  the letter logo
  P  turns the yellow ramp purple
  Q  farewell screen; any key then ends the program
  Any other key stops a pattern and leaves the picture standing.
  S, F and A finish their run before they read the keys.
  Alt+Enter toggles full screen.
)";
    const char* group = nullptr;
    for (const OptionHelp& option : option_help()) {
        if (group == nullptr || std::string_view(group) != option.group) {
            group = option.group;
            text += std::string("\n") + group + ":\n";
        }
        std::string line = std::string("  ") + option.form;
        if (line.size() < 24) {
            line.resize(24, ' ');
        } else {
            line += "\n" + std::string(24, ' ');
        }
        // Fold the text at 80 columns.
        std::string_view rest = option.text;
        size_t column = 24;
        bool first_word = true;
        while (!rest.empty()) {
            const size_t cut = rest.find(' ');
            const std::string_view word = rest.substr(0, cut);
            if (!first_word && column + 1 + word.size() > 79) {
                line += "\n" + std::string(24, ' ');
                column = 24;
            } else if (!first_word) {
                line += ' ';
                ++column;
            }
            line += word;
            column += word.size();
            first_word = false;
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        text += line + "\n";
    }
    text += R"(
  --                    ends the options; what follows is the command tail

See man zandrel for the whole manual.
)";
    return text;
}

}  // namespace zandrel
