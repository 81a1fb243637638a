/*
 * Turns the command line into an Options value or a single error text, and writes the help from
 * the same table that drives the parsing. parse_options walks the words first: each option is
 * looked up in option_rows, its value is found and its row's setter stores it, while the remaining
 * words are kept for the program's command tail. The checks across options run only after that
 * walk, on the kinds seen and the final values, so options may come in any order. usage_text
 * reaches the same rows through option_help, with facts from the pattern table and the pace limit
 * filled in. saver_window works on an Options that has already been parsed.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "patterns/patterns.h"
#include "realtime/pace.h"

namespace zandrel {

namespace {

// The platforms an option is there on (Platform's bits).
constexpr unsigned on_posix = 1u << static_cast<int>(Platform::posix);
constexpr unsigned on_windows = 1u << static_cast<int>(Platform::windows);
// A row that names no platforms gets this value, so a platform added to the enum needs its bit
// here too, or find_row and help_list would pass over those rows on it.
constexpr unsigned everywhere = on_posix | on_windows;

bool has(unsigned platforms, Platform platform) {
    return (platforms & (1u << static_cast<int>(platform))) != 0;
}

// Where an option belongs, for the checks of options that cannot go together.
// program: any run of the program (the window, saver mode, the scripted run); window: only
// what a window shows; setup: a one-off change to the desktop's settings, then the end.
enum class Kind { general, console, scripted, program, window, saver, capture, setup, count };

// One option: how it is spelled, how it is shown and how it is stored. set is a plain function
// pointer, so the lambdas in the table capture nothing and work through their parameters alone.
// parse_options passes a non-null value exactly when value_name is set, which is why setters of
// such rows dereference it untested.
struct OptionRow {
    const char* name;        // the long form, without its dashes
    bool single_dash;        // also taken as -name, as savers are started
    char letter;             // also taken as -LETTER; 0: none
    const char* value_name;  // nullptr: a switch
    // Decides what the option can be combined with, apart from where --help lists it: --cycle is
    // shown under Window but is Kind::program, so it goes with --headless; --capture-dir is shown
    // under Capture but is Kind::window, so it does not.
    Kind kind;
    // The heading in --help. usage_text starts a new heading whenever this differs from the row
    // before, so the rows of a group must stand together.
    const char* group;
    // May hold the marks that with_facts replaces, such as {safe-speed}.
    const char* text;
    // Sets the option from its value (nullptr for a switch); false with error set.
    bool (*set)(Options& options, const std::string* value, std::string& error);
    // The platforms that have it; elsewhere it is an unknown option, and --help leaves it out.
    unsigned platforms = everywhere;
};

// Leaves value untouched when the text is no number, so a caller can read and range-check in one
// condition.
bool read_double(const std::string& text, double& value) {
    const std::optional<double> number = read_number(text);
    if (number) value = *number;
    return number.has_value();
}

// A window id as savers pass it: decimal or 0x hex, as X ids go (1 to 2^32 - 1). A leading 0
// is a decimal digit like any other, never the mark of octal.
std::optional<uint64_t> read_window_id(std::string_view text) {
    int base = 10;
    // A bare 0x is not longer than two characters and keeps its prefix; base 10 then reads the 0,
    // stops at the x, and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, id, base);
    // from_chars stops at the first character it cannot use and skips no blanks or signs, so stop
    // must be the very end: 0x1F gives 31, while 12ab is refused. A number too big for 64 bits
    // shows in failure, one between 2^32 and that in the last test.
    if (text.empty() || stop != end || failure != std::errc{} || id == 0 || id > UINT32_MAX)
        return std::nullopt;
    return id;
}

// A size: a whole number, then nothing (bytes) or K, M, G or T in either case (1024s), which
// may be followed by iB or B: 1048576, 1024K, 1M, 1MiB and 1mb are the same. A size of 2^62
// bytes or more, far beyond any disk, is too_large.
std::optional<uint64_t> read_size(const std::string& text, bool& too_large) {
    // Set before any return, because nullopt has two causes that --record-limit words differently:
    // no readable size, or one that is too large.
    too_large = false;
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    // strtoull would take leading blanks and a sign; demanding a digit first keeps both away from
    // it, along with an empty text.
    if (digits == 0) return std::nullopt;
    std::string unit = text.substr(digits);
    // The cast to unsigned char is needed because tolower is undefined for a negative char, which
    // a byte above 127 can be.
    for (char& c : unit)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int shift = 0;
    if (!unit.empty()) {
        // The letter's place gives the power of 1024: k at 0 shifts by 10, m at 1 by 20, t at 3 by
        // 40.
        const size_t at = std::string_view("kmgt").find(unit[0]);
        if (at == std::string_view::npos) return std::nullopt;
        shift = 10 * static_cast<int>(at + 1);
        unit.erase(0, 1);
        if (unit != "" && unit != "b" && unit != "ib") return std::nullopt;
    }
    // For 0 or 0M no other digit exists, and min keeps first at the end of the digits, where
    // strtoull reads 0.
    const size_t first = std::min(text.find_first_not_of('0'), digits);  // zeros count nothing
    // At most 19 digits reach strtoull, and the largest such number, 9999999999999999999, is below
    // 2^64, so it cannot overflow. Anything longer counts as the largest value and fails the next
    // test whatever its unit.
    const uint64_t number =
        digits - first > 19 ? UINT64_MAX : std::strtoull(text.c_str() + first, nullptr, 10);
    // The limit is shifted down instead of the number up, so no high bits are lost before the
    // comparison. UINT64_MAX >> 2 is 2^62 - 1; for T it is shifted by 40 to 4194303, so 4194303T
    // passes and 4194304T is too large.
    too_large = number > (UINT64_MAX >> 2) >> shift;
    if (too_large) return std::nullopt;
    return number << shift;
}

// A recording's name: something before .gif, in any case, as the script's record takes it.
bool ends_in_gif(const std::string& name) {
    // Without this the subtraction in the next line would wrap round for a shorter name and substr
    // would throw.
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".gif";
}

// Returns false whatever it is given, so a setter can write its message and fail in one return
// statement.
bool needs(std::string& error, const char* option, std::string_view what, const std::string& text) {
    error = std::string(option) + " needs " + std::string(what) + ", not " + quoted(text);
    return false;
}

// The patterns' letters in the order of their keys, between them separator, before the last
// one last: "H V B ... A", or "H, V, B ... or A".
std::string pattern_letters(std::string_view separator, std::string_view last) {
    std::string text;
    for (size_t i = 0; i < patterns.size(); ++i) {
        // With three letters A, B and C, a separator of ", " and a last of " or ", the result is
        // "A, B or C"; a single letter gets neither.
        if (i > 0) text += i + 1 == patterns.size() ? last : separator;
        text += patterns[i].letter;
    }
    return text;
}

// A speed as the options show it: 6, 0.1, 6.0000001.
std::string speed_text(double speed) {
    // Fifteen digits hide the binary tail of 0.1 yet keep a speed just above the limit distinct
    // from it. The six digits of a plain %g would show 6.0000001 as 6, and a message could then
    // say that a number is above itself.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", speed);
    return text;
}

// Why a pace above the limit is not taken without the option that names the risk.
constexpr const char* flash_reason =
    ", beyond which the patterns flash over 3 times a second across much of the screen, a "
    "seizure risk (WCAG 2.3.1)";

// An option's text with the pattern table's facts in their places ({letters}, {first}), the
// pace's ({safe-speed}), and the platform's ({saver_starter}: what starts the full-screen
// saver there).
std::string with_facts(std::string text, Platform platform) {
    const std::pair<std::string_view, std::string> facts[] = {
        {"{letters}", pattern_letters(", ", " or ")},
        {"{first}", std::string(1, patterns.front().letter)},
        {"{safe-speed}", speed_text(safe_speed_limit)},
        {"{saver_starter}", platform == Platform::windows ? "the saver Windows starts (as /s)"
                                                          : "the saver for an idle daemon "
                                                            "(swayidle, xidlehook)"},
    };
    for (const auto& [mark, fact] : facts) {
        // The search goes on from the place just filled, so a fact must not contain its own mark,
        // or this loop would never end.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), fact);
    }
    return text;
}

// The order here is the order in --help. Many switches return the assignment itself: it stores
// true and so also reports success. The checks in a setter concern its own value; what depends on
// other options waits for parse_options, since those may still follow on the line.
const OptionRow option_rows[] = {
    {"help", true, 'h', nullptr, Kind::general, "General", "the options and the keys",
     [](Options& o, const std::string*, std::string&) { return o.help = true; }},
    {"version", false, 'V', nullptr, Kind::general, "General", "the version and the licence",
     [](Options& o, const std::string*, std::string&) { return o.version = true; }},

    {"fullscreen", false, 0, nullptr, Kind::window, "Window", "start full screen",
     [](Options& o, const std::string*, std::string&) {
         o.realtime.window.fullscreen = 1;
         return true;
     }},
    {"square-pixels", false, 0, nullptr, Kind::window, "Window",
     "show square pixels instead of the monitor's 4:3 shape",
     [](Options& o, const std::string*, std::string&) {
         o.realtime.window.square_pixels = 1;
         return true;
     }},
    {"scaling", false, 0, "MODE", Kind::window, "Window",
     "sharp (default: even pixels at any size) or nearest (plain nearest neighbour)",
     [](Options& o, const std::string* v, std::string& error) {
         if (*v == "sharp") {
             o.realtime.window.scaling = ZW_SCALING_SHARP;
         } else if (*v == "nearest") {
             o.realtime.window.scaling = ZW_SCALING_NEAREST;
         } else {
             return needs(error, "--scaling", "sharp or nearest", *v);
         }
         return true;
     }},
    {"present", false, 0, "WHAT", Kind::window, "Window",
     "changed (default: only what changed goes to the display) or whole (every picture in full)",
     [](Options& o, const std::string* v, std::string& error) {
         if (*v == "changed") {
             o.realtime.whole_presents = false;
         } else if (*v == "whole") {
             o.realtime.whole_presents = true;
         } else {
             return needs(error, "--present", "changed or whole", *v);
         }
         return true;
     }},
    {"speed", false, 0, "X", Kind::window, "Window",
     "pace multiplier, 0.1 to {safe-speed} (default 1); up to 100 with --allow-flashing",
     [](Options& o, const std::string* v, std::string& error) {
         // The number lands in the field before its range is tested, which is harmless because a
         // refused value makes parse_options return no Options at all. The lower limit,
         // safe_speed_limit, is not applied here, as --allow-flashing may come later.
         double& speed = o.realtime.speed;
         if (!read_double(*v, speed) || speed < 0.1 || speed > 100)
             return needs(error, "--speed", "a number from 0.1 to 100", *v);
         return true;
     }},
    {"unpaced", false, 0, nullptr, Kind::window, "Window",
     "run as fast as the machine allows; only with --allow-flashing",
     [](Options& o, const std::string*, std::string&) { return o.realtime.unpaced = true; }},
    {"allow-flashing", false, 0, nullptr, Kind::window, "Window",
     "allow --speed above {safe-speed} and --unpaced, at which the patterns flash more than "
     "three times a second over more than a quarter of the middle of the screen, which can "
     "set off seizures in people with photosensitive epilepsy (WCAG 2.3.1)",
     [](Options& o, const std::string*, std::string&) { return o.allow_flashing = true; }},
    {"stats", false, 0, nullptr, Kind::window, "Window", "print frame and CPU figures at exit",
     [](Options& o, const std::string*, std::string&) { return o.realtime.stats = true; }},
    {"cycle", false, 0, "SECONDS", Kind::program, "Window",
     "switch to a random pattern every SECONDS (more than 0, less than 6001); 0 keeps one "
     "pattern; default 10 in saver mode; also in a --headless run",
     [](Options& o, const std::string* v, std::string& error) {
         double seconds = 0;
         // 0 is taken and the upper end is not: 6000.9 passes, 6001 is refused.
         if (!read_double(*v, seconds) || seconds < 0 || seconds >= 6001)
             return needs(error, "--cycle", "0, or more than 0 and less than 6001 seconds", *v);
         o.run.cycle_seconds = seconds;
         return true;
     }},
    {"pattern", false, 0, "LETTER", Kind::program, "Window",
     "the first pattern: {letters} (default {first}; a random one in saver mode), pressed "
     "after the key that leaves the title; also in a --headless run",
     [](Options& o, const std::string* v, std::string& error) {
         // A lower-case letter is looked up as its capital. Text of another length than one
         // becomes 0 and gets the same message as a wrong letter, which relies on no pattern
         // having the letter 0.
         const char letter =
             v->size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>((*v)[0])))
                            : 0;
         if (find_pattern(letter) == nullptr) {
             return needs(error, "--pattern", "one of the letters " + pattern_letters(" ", " "),
                          *v);
         }
         o.run.first_pattern = letter;
         return true;
     }},
    {"backend", false, 0, "NAME", Kind::window, "Window",
     "x11 or wayland (default: wayland where WAYLAND_DISPLAY is set, else x11)",
     [](Options& o, const std::string* v, std::string& error) {
         if (*v == "x11") {
             o.backend = Backend::x11;
         } else if (*v == "wayland") {
             o.backend = Backend::wayland;
         } else {
             return needs(error, "--backend", "x11 or wayland", *v);
         }
         return true;
     },
     on_posix},

    {"root", true, 0, nullptr, Kind::saver, "Saver mode",
     "draw in the window a screen-saver daemon hands over ($XSCREENSAVER_WINDOW), else in "
     "the root window",
     [](Options& o, const std::string*, std::string&) {
         // Only notes the choice. The window itself is settled in saver_window, where a
         // --window-id on the same line comes first.
         o.root = true;
         o.realtime.window.saver = 1;
         return true;
     },
     on_posix},
    {"window-id", true, 0, "ID", Kind::saver, "Saver mode",
     "draw in the window ID (decimal or 0x hex), as a saver's preview does",
     [](Options& o, const std::string* v, std::string& error) {
         o.window_id = read_window_id(*v);
         if (!o.window_id)
             return needs(error, "--window-id", "a window id in decimal or 0x hex", *v);
         o.realtime.window.saver = 1;
         return true;
     }},
    {"saver", false, 0, nullptr, Kind::saver, "Saver mode",
     "{saver_starter}: full screen on every output, any key, button or pointer motion ends "
     "it; not a lock screen",
     [](Options& o, const std::string*, std::string&) {
         // A flag apart from window.saver, so that parse_options can tell this mode from drawing
         // in a window that already exists and refuse the two together.
         o.realtime.window.idle_saver = 1;
         return true;
     }},

    {"record", false, 0, "FILE.gif", Kind::capture, "Capture",
     "record everything shown as an animated GIF with the exact palette",
     [](Options& o, const std::string* v, std::string& error) {
         if (!ends_in_gif(*v)) return needs(error, "--record", "a file name ending in .gif", *v);
         o.run.capture.record_file = *v;
         return true;
     }},
    {"record-limit", false, 0, "SIZE", Kind::capture, "Capture",
     "end the recording cleanly when it would grow past SIZE bytes; K, M, G or T after the "
     "number count 1024s (default 1G, at least 4M); the run goes on",
     [](Options& o, const std::string* v, std::string& error) {
         bool too_large = false;
         std::optional<uint64_t> size = read_size(*v, too_large);
         // Must come before the next test: size is empty in this case too, and the user would be
         // told that a huge size is too small.
         if (too_large)
             return needs(error, "--record-limit", "a size below 4194304T (2^62 bytes)", *v);
         // The 4M is written out in this message and in the help text, so both have to change
         // along with min_record_limit.
         if (!size || *size < min_record_limit)
             return needs(error, "--record-limit", "a size of at least 4M, such as 500M or 2G", *v);
         o.run.capture.record_limit = *size;
         return true;
     }},
    {"capture-4x3", false, 0, nullptr, Kind::capture, "Capture",
     "capture at 1600x1200, each pixel 5 wide and 6 tall, instead of 320x200",
     [](Options& o, const std::string*, std::string&) { return o.run.capture.capture_4x3 = true; }},
    {"capture-dir", false, 0, "DIR", Kind::window, "Capture",
     "where Print Screen and Ctrl+F5 save their PNG (default the current folder)",
     [](Options& o, const std::string* v, std::string& error) {
         if (v->empty()) return needs(error, "--capture-dir", "a folder", *v);
         o.run.capture.capture_dir = *v;
         return true;
     }},

    {"add-to-xscreensaver", false, 0, nullptr, Kind::setup, "Setup",
     "add zandrel to XScreenSaver's programs list in ~/.xscreensaver (made from the daemon's "
     "defaults when there is none), say what was done and how to undo it, and end",
     [](Options& o, const std::string*, std::string&) { return o.add_to_xscreensaver = true; },
     on_posix},

    {"draw", false, 0, "FILE", Kind::console, "Without a window",
     "run a drawing-console file (see docs/console.md)",
     [](Options& o, const std::string* v, std::string& error) {
         // An engaged draw_file means the option was seen before. A second one is refused, unlike
         // a repeated --record, where the last name replaces the earlier one.
         if (o.draw_file) {
             error = "--draw is given twice";
             return false;
         }
         o.draw_file = *v;
         return true;
     }},
    {"headless", false, 0, nullptr, Kind::scripted, "Without a window",
     "run the program on a scripted keyboard and clock (with --script)",
     [](Options& o, const std::string*, std::string&) { return o.headless = true; }},
    {"script", false, 0, "FILE", Kind::scripted, "Without a window",
     "the script of a --headless run",
     [](Options& o, const std::string* v, std::string& error) {
         if (o.script_file) {
             error = "--script is given twice";
             return false;
         }
         o.script_file = *v;
         return true;
     }},
    {"no-vga", false, 0, nullptr, Kind::scripted, "Without a window",
     "a --headless run where the graphics mode is refused",
     [](Options& o, const std::string*, std::string&) { return o.run.no_vga = true; }},
};

// The row an option word names on the platform: --name, or -name and -LETTER where the row
// takes them.
const OptionRow* find_row(std::string_view name, bool two_dashes, Platform platform) {
    for (const OptionRow& row : option_rows) {
        if (!has(row.platforms, platform)) continue;
        // After one dash a long name counts only where the row allows it: -root is taken, -saver
        // is not.
        if (two_dashes || row.single_dash) {
            if (name == row.name) return &row;
        }
        // Letters need one dash and stand alone: neither --h nor a bundle such as -hV matches.
        if (!two_dashes && row.letter != 0 && name.size() == 1 && name[0] == row.letter)
            return &row;
    }
    return nullptr;
}

// The page runs the program in its canvas: what a window shows and the run's own options,
// but no files, no terminal of its own, and no desktop to be a saver of.
bool page_takes(Kind kind) {
    // The kinds let in are listed, so a new kind stays refused on the page until it is added here.
    return kind == Kind::general || kind == Kind::program || kind == Kind::window;
}

// A single-dash word that the command tail takes: a number such as -3 or -.5.
bool reads_as_number(const std::string& word) {
    // Looks at the second character only, so -3x goes to the tail as well. The caller has already
    // seen the dash.
    return word.size() >= 2 &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The form an error names an option by: as typed, without any =value.
std::string shown_as(const std::string& arg) {
    // Without an = sign find gives npos, and substr then returns the whole word.
    return arg.substr(0, arg.find('='));
}

}  // namespace

// Stops at the first fault, returning nullopt with error set. A successful result may still carry
// a notice, which the caller has to print for the user to learn that the speed was lowered.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error,
                                     OptionSource source, Platform platform) {
    Options options;
    std::vector<std::string> words;
    bool options_ended = false;
    // The first option of each kind given, as typed, to name in a conflict.
    std::string first_of[static_cast<int>(Kind::count)];
    // Kept apart from first_of, because Kind::capture also covers --record and --capture-4x3, and
    // the check below needs to know about this one option.
    std::string record_limit;  // --record-limit as typed, when given
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone dash is too short to be an option and goes to the tail, as do numbers such as -3.
        // options_ended is tested first, so a second -- after the first is kept as an ordinary
        // word.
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
        // A value is split off only after two dashes; a single-dash option takes its value from
        // the next word, as in -window-id 5. The split is at the first =, so --draw=a=b names the
        // file a=b.
        if (const size_t equals = name.find('='); two_dashes && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRow* row = find_row(name, two_dashes, platform);
        if (row == nullptr) {
            error = "unknown option " + quoted(shown_as(arg)) + " (see --help)";
            return std::nullopt;
        }
        // Comes after the lookup, so a misspelt option is still called unknown, and before the
        // setter, so nothing is stored for a kind the page does not take.
        if (source == OptionSource::page && !page_takes(row->kind)) {
            error = shown_as(arg) + " cannot be used on the page";
            return std::nullopt;
        }
        // Points into inline_value or args, which both outlive the setter call; setters copy what
        // they keep.
        const std::string* value = nullptr;
        if (row->value_name != nullptr) {
            if (inline_value) {
                value = &*inline_value;
            } else if (i + 1 < args.size()) {
                // The next word is the value whatever it looks like, even with a dash in front.
                // Advancing i keeps the loop from reading it again as an option.
                value = &args[++i];
            } else {
                error = shown_as(arg) + " needs " + row->value_name;
                return std::nullopt;
            }
        } else if (inline_value) {
            // --stats= is refused as well: its inline value is empty, but it is there.
            error = shown_as(arg) + " takes no value";
            return std::nullopt;
        }
        if (!row->set(options, value, error)) return std::nullopt;
        if (std::string_view(row->name) == "record-limit") record_limit = shown_as(arg);
        // Recorded once the setter has succeeded, and only for the first option of the kind. An
        // empty entry can stand for "none given" because the recorded text starts with a dash and
        // so is never empty.
        std::string& first = first_of[static_cast<int>(row->kind)];
        if (first.empty()) first = shown_as(arg);
    }

    // Writes error only when both kinds were given, so a pair that does not clash leaves no
    // message behind.
    auto conflict = [&](Kind a, Kind b) {
        const std::string& x = first_of[static_cast<int>(a)];
        const std::string& y = first_of[static_cast<int>(b)];
        if (x.empty() || y.empty()) return false;
        error = x + " and " + y + " cannot go together";
        return true;
    };
    // The chain stops at the first clash, which gives one message. Pairs not listed go together:
    // --headless, for one, can be combined with --cycle, --pattern and --record, but not with what
    // only a window shows. The console and setup kinds clash with everything except the general
    // options.
    if (conflict(Kind::console, Kind::scripted) || conflict(Kind::console, Kind::program) ||
        conflict(Kind::console, Kind::window) || conflict(Kind::console, Kind::saver) ||
        conflict(Kind::console, Kind::capture) || conflict(Kind::scripted, Kind::saver) ||
        conflict(Kind::scripted, Kind::window) || conflict(Kind::setup, Kind::console) ||
        conflict(Kind::setup, Kind::scripted) || conflict(Kind::setup, Kind::program) ||
        conflict(Kind::setup, Kind::window) || conflict(Kind::setup, Kind::saver) ||
        conflict(Kind::setup, Kind::capture)) {
        return std::nullopt;
    }
    // All three options are of Kind::saver, so a comparison of different kinds cannot catch this
    // pair.
    if (options.realtime.window.idle_saver != 0 && options.saver()) {
        error = std::string("--saver and ") + (options.root ? "--root" : "--window-id") +
                " cannot go together";
        return std::nullopt;
    }
    // --backend is of Kind::window, which may go with the saver kinds because x11 suits them; only
    // the value wayland has to be refused.
    if (options.backend == Backend::wayland && options.saver()) {
        error = std::string(options.root ? "--root" : "--window-id") +
                " draws in an X window and cannot go with --backend wayland";
        return std::nullopt;
    }
    // A daemon starts its saver with what its settings once saved, and a saver that refuses to
    // start leaves the screen to the daemon's error text: there the pace comes down to the
    // limit, with a line that says so.
    const bool started_as_saver = options.saver() || options.realtime.window.idle_saver != 0;
    // Has to run before the refusal below: it brings the speed down to the limit, and that test
    // then passes. --unpaced is not softened, so --saver --unpaced without --allow-flashing still
    // ends in an error.
    if (!options.allow_flashing && !options.realtime.unpaced && started_as_saver &&
        options.realtime.speed > safe_speed_limit) {
        // Built before the speed is overwritten, because it quotes the speed that was asked for.
        options.notice = "--speed " + speed_text(options.realtime.speed) + " is above " +
                         speed_text(safe_speed_limit) + flash_reason + "; the saver runs at " +
                         speed_text(safe_speed_limit) + " (--allow-flashing lifts the limit)";
        options.realtime.speed = safe_speed_limit;
    }
    // A speed exactly at the limit passes. With both options given, the message speaks of
    // --unpaced.
    if (!options.allow_flashing &&
        (options.realtime.unpaced || options.realtime.speed > safe_speed_limit)) {
        error = (options.realtime.unpaced
                     ? "--unpaced is faster than --speed " + speed_text(safe_speed_limit)
                     : "--speed " + speed_text(options.realtime.speed) + " is above " +
                           speed_text(safe_speed_limit)) +
                flash_reason + "; --allow-flashing lifts the limit";
        return std::nullopt;
    }
    // Together with the next test this makes the two options a pair: past both, a headless run has
    // its script and a script has its run.
    if (options.headless && !options.script_file) {
        error = "--headless needs --script FILE";
        return std::nullopt;
    }
    if (options.script_file && !options.headless) {
        error = "--script goes with --headless";
        return std::nullopt;
    }
    // Only a recording has a limit: the run's, or one that a scripted run's lines start.
    if (!record_limit.empty() && options.run.capture.record_file.empty() && !options.headless) {
        error = record_limit + " goes with --record, or with --headless and a script that records";
        return std::nullopt;
    }
    if (options.run.no_vga && !options.headless) {
        error = "--no-vga goes with --headless";
        return std::nullopt;
    }
    // The words are joined with one blank between them, so the tail no longer shows how they were
    // divided on the command line.
    std::string& tail = options.run.arguments;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) tail += ' ';
        tail += words[i];
    }
    // Both would set the switching time. A tail of any content counts, number or not, so this has
    // to follow the join above.
    if (options.run.cycle_seconds && !tail.empty()) {
        error = "--cycle and the SECONDS word " + quoted(tail) + " cannot go together";
        return std::nullopt;
    }
    return options;
}

// Picks the window for saver mode: --window-id first, then the daemon's variable, then 0 for no
// window named. 0 cannot be mistaken for an id, since read_window_id refuses it. nullopt means
// that the variable is set but unreadable, which does not matter when --window-id is given.
std::optional<uint64_t> saver_window(const Options& options, const char* xscreensaver_window,
                                     std::string& error) {
    if (options.window_id) return options.window_id;
    // A variable that is set but empty counts as not set.
    if (xscreensaver_window == nullptr || *xscreensaver_window == 0) return 0;
    if (std::optional<uint64_t> id = read_window_id(xscreensaver_window)) return id;
    error = "XSCREENSAVER_WINDOW needs a window id in decimal or 0x hex, not " +
            quoted(std::string_view(xscreensaver_window));
    return std::nullopt;
}

namespace {

// The platform's rows as --help shows them. The forms and texts live as long as the program,
// so the list can point at them.
struct HelpList {
    // Owns the characters that help points at, so it must not change once help is filled.
    std::vector<std::pair<std::string, std::string>> built;
    std::vector<OptionHelp> help;
};

HelpList help_list(Platform platform) {
    HelpList list;
    std::vector<const OptionRow*> rows;
    for (const OptionRow& row : option_rows) {
        if (!has(row.platforms, platform)) continue;
        std::string form = std::string("--") + row.name;
        // The letter is shown in place of the single-dash name: --help appears with -h although
        // -help works too, while --root has no letter and appears with -root.
        if (row.letter != 0) {
            form += std::string(", -") + row.letter;
        } else if (row.single_dash) {
            form += ", -" + std::string(row.name);
        }
        if (row.value_name != nullptr) form += std::string(" ") + row.value_name;
        list.built.emplace_back(form, with_facts(row.text, platform));
        rows.push_back(&row);
    }
    // A second pass, run once built has its final size. Growing that vector moves its strings, and
    // a short string may hold its characters inside itself, so pointers taken during the first
    // pass could be left dangling.
    for (size_t i = 0; i < rows.size(); ++i) {
        list.help.push_back(
            OptionHelp{rows[i]->group, list.built[i].first.c_str(), list.built[i].second.c_str()});
    }
    // Whether this is moved or built in place, the vector's elements stay where they are and the
    // pointers in help stay good. A copy would point into the old list.
    return list;
}

}  // namespace

// Both lists are built at the first call, whichever platform is asked for, and then kept, so the
// reference and the texts in it stay valid between calls.
const std::vector<OptionHelp>& option_help(Platform platform) {
    static const HelpList posix = help_list(Platform::posix);
    static const HelpList windows = help_list(Platform::windows);
    return platform == Platform::windows ? windows.help : posix.help;
}

std::string pattern_key_name(const Pattern& pattern) {
    std::string text = pattern.name;
    // Compares addresses, so pattern must be the table's own element; a copy of the first one
    // would not be marked as the default.
    if (&pattern == &patterns.front()) text += " (default)";
    return text;
}

std::string usage_text(Platform platform) {
    std::string text = R"(Usage: zandrel [OPTIONS] [SECONDS]

A screen saver of flowing colour bands in 320x200 with 256 colours.
SECONDS switches to a random pattern every that many seconds: more than 0 and
less than 6001, rounded to whole seconds. The switch comes when the running
pattern next reads the keys.

Keys:
)";
    // The patterns two to a line, then the rest.
    for (size_t i = 0; i < patterns.size(); i += 2) {
        std::string line =
            std::string("  ") + patterns[i].letter + "  " + pattern_key_name(patterns[i]);
        // With an odd number of patterns the last one stands alone on its line.
        if (i + 1 < patterns.size()) {
            // The right-hand entry starts at column 33, or two blanks after a longer left-hand
            // one: 20 characters are padded to 33, 35 characters to 37.
            line.resize(std::max<size_t>(line.size() + 2, 33), ' ');
            line +=
                std::string(1, patterns[i + 1].letter) + "  " + pattern_key_name(patterns[i + 1]);
        }
        text += line + "\n";
    }
    text += R"(  P  turns the yellow ramp purple
  Q  farewell screen; any key then ends the program
  Any other key stops a pattern and leaves the picture standing.
  S, F and A finish their run before they read the keys; meanwhile the window's
  title says "key waiting".
  Alt+Enter toggles full screen.
  Print Screen or Ctrl+F5 saves the picture as a PNG (see --capture-dir); the
  title names the file for two seconds.
)";
    const char* group = nullptr;
    for (const OptionHelp& option : option_help(platform)) {
        // Compared as text, because equal string literals need not share an address.
        if (group == nullptr || std::string_view(group) != option.group) {
            group = option.group;
            text += std::string("\n") + group + ":\n";
        }
        std::string line = std::string("  ") + option.form;
        // The texts start at column 24. "  --stats" has 9 characters and shares its line with its
        // text; "  --add-to-xscreensaver" has 23, so it stands alone and its text begins on the
        // next line.
        if (line.size() <= 22) {  // two blanks at least between the form and its text
            line.resize(24, ' ');
        } else {
            line += "\n" + std::string(24, ' ');
        }
        // Fold the text at 80 columns.
        std::string_view rest = option.text;
        // Counts what the current line already holds, starting with the indent of 24.
        size_t column = 24;
        bool first_word = true;
        while (!rest.empty()) {
            const size_t cut = rest.find(' ');
            const std::string_view word = rest.substr(0, cut);
            // The 1 is the blank before the word. At column 70 a word of 8 letters fills the line
            // to 79 and stays, while one of 9 moves down. The first word is never moved, as it
            // already stands at the start of its line.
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
            // After the last word cut is npos, and cut + 1 would wrap to 0: nothing would be
            // removed and the loop would not end.
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        text += line + "\n";
    }
    text += R"(
  --                    ends the options; what follows is the command tail

Exit status:
  0  the farewell and a key, the close button, or no display to show on
)";
    // Status 0 above is common to both platforms; what differs is the causes of 1 and 2 and how a
    // run is ended from outside.
    if (platform == Platform::windows) {
        text += R"(  1  the display was lost, or a picture, a recording (a console or script snap
     included) or standard output could not be written
  2  a bad command line, a window id that names no window, or a console or
     script file that cannot be read
  Ctrl+C, Ctrl+Break and closing the console end a run once it has cleaned up,
  with the status Windows gives a process that Ctrl+C ended:
  STATUS_CONTROL_C_EXIT (0xC000013A).

See README.txt beside the program for more.
)";
    } else {
        text += R"(  1  the window module is missing or broken, the display was lost, the window's
     visual cannot be drawn on, or a picture, a recording (a console or script
     snap included) or standard output could not be written
  2  a bad command line, a window id that names no window or an input-only one,
     or a console or script file that cannot be read
  TERM, INT and HUP end a run once it has cleaned up; the program then dies by
  that signal (a shell shows 128 plus its number). SIGUSR1 is taken; in saver
  mode it starts the cycle over.

See man zandrel for the whole manual.
)";
    }
    return text;
}

std::string version_text() {
    // The raw string opens with a line break, which ends the version's line.
    return std::string("zandrel ") + ZANDREL_VERSION + R"(
Copyright (c) 2026 The Zandrel developers
MIT License: free to use, copy, modify and distribute with this notice, without
warranty of any kind.
)";
}

}  // namespace zandrel
