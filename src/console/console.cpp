/*
 * Turns one line of drawing-console text into a checked command and runs it against a display
 * state. read_console_line finds the command's row in a table and reads the arguments as that row
 * declares them; run_console_line then calls the row's function with the result. Reading touches
 * no display state and leaves its complaint in the line itself, while running reports through a
 * bool and an error string. The run functions pick arguments by position and cast them without
 * checks of their own, so a table row and its function must change together.
 */
#include "console/console.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "base/text.h"
#include "capture/snapshot.h"
#include "display/ellipse.h"
#include "display/lines.h"
#include "display/screen.h"
#include "display/turtle.h"

namespace zandrel {

// What an argument is and how its text is read.
enum class ConsoleArgumentKind {
    decimal,        // sign, digits, point, fraction: the float it converts to
    colour,         // a ColourIndex: a decimal rounded to nearest, ties to even
    whole,          // a whole number in low..high, a zero fraction allowed
    whole_or_hex,   // the same, or hex digits after 0x
    palette_port,   // 0x3C8 or 0x3C9, decimal or hex
    text,           // the rest of the line after the one blank, verbatim, even empty
    snapshot_file,  // the rest of the line, trimmed: a name ending in .raw or .png
};

// One argument slot of a command's row. Slots fill from the front, because an empty name ends the
// list.
struct ConsoleArgumentForm {
    std::string_view name;  // as the usage shows it; empty for an unused slot
    ConsoleArgumentKind kind = ConsoleArgumentKind::decimal;
    // Both ends are inclusive; palette_port goes through the same range check with its own fixed
    // pair.
    long low = 0;  // whole, whole_or_hex
    long high = 0;
    bool optional = false;  // only the last ones may be
};

using ConsoleRunFunction = bool (*)(DisplayState& ds, const ConsoleLine& line, std::ostream& out,
                                    std::string& error);

// One row of the command table. A ConsoleLine that was read well points at its row, which is how
// run_console_line finds the function.
struct ConsoleCommand {
    std::string_view name;
    std::array<ConsoleArgumentForm, console_most_arguments> arguments;
    ConsoleRunFunction run;
};

namespace {

using Kind = ConsoleArgumentKind;

constexpr ConsoleArgumentForm decimal(std::string_view name) {
    return {name, Kind::decimal};
}
constexpr ConsoleArgumentForm colour(std::string_view name) {
    return {name, Kind::colour};
}
constexpr ConsoleArgumentForm whole(std::string_view name, long low, long high) {
    return {name, Kind::whole, low, high};
}
constexpr ConsoleArgumentForm whole_or_hex(std::string_view name, long low, long high) {
    return {name, Kind::whole_or_hex, low, high};
}
// The range here only bounds the number; read_word then narrows it to the two ports, so 70000 is
// "out of range" but 100 is "not a palette port".
constexpr ConsoleArgumentForm palette_port(std::string_view name) {
    return {name, Kind::palette_port, 0, 65535};
}
constexpr ConsoleArgumentForm text(std::string_view name) {
    return {name, Kind::text};
}
constexpr ConsoleArgumentForm snapshot_file(std::string_view name) {
    return {name, Kind::snapshot_file};
}
// Wraps another form, so an optional argument keeps its kind and range.
constexpr ConsoleArgumentForm optional(ConsoleArgumentForm form) {
    form.optional = true;
    return form;
}

// A kind that takes the rest must stand last in its row: read_arguments stops counting words at
// the first one.
constexpr bool takes_rest(Kind kind) {
    return kind == Kind::text || kind == Kind::snapshot_file;
}

constexpr std::string_view snap_word = console_snap_word;
constexpr int16_t int16_low = std::numeric_limits<int16_t>::min();
constexpr int16_t int16_high = std::numeric_limits<int16_t>::max();

// Joins two neighbouring slots, X then Y. Both must be of the decimal kind, since the other kinds
// leave that field unset.
Point point_at(const ConsoleLine& line, size_t first) {
    return Point{line.arguments[first].decimal, line.arguments[first + 1].decimal};
}
// read_word has already rounded the value and held it to the 16-bit range.
ColourIndex colour_at(const ConsoleLine& line, size_t index) {
    return static_cast<ColourIndex>(line.arguments[index].whole);
}

bool run_line(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    draw_line(ds, point_at(line, 0), point_at(line, 2), colour_at(line, 4));
    return true;
}

bool run_box(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    draw_box(ds, point_at(line, 0), point_at(line, 2), colour_at(line, 4));
    return true;
}

bool run_ellipse(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    // The centre is rounded as line ends are, "Overflow" past the 16-bit range included.
    const Point centre = point_at(line, 0);
    std::optional<float> aspect;
    // The count tells a typed aspect from an absent one, so a typed 0 is passed on as 0 and only a
    // missing word leaves the choice to draw_ellipse.
    if (line.count > 4) aspect = line.arguments[4].decimal;
    draw_ellipse(ds, PixelPos{round_coordinate(centre.x), round_coordinate(centre.y)},
                 line.arguments[2].decimal, colour_at(line, 3), aspect);
    return true;
}

bool run_turtle_line(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    run_turtle(ds, line.text);
    return true;
}

// The row's ranges make these casts lossless: X and Y are held to the int16_t limits, PAINT and
// BORDER to 0..255.
bool run_fill(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    const auto& a = line.arguments;
    flood_fill(ds, PixelPos{static_cast<int16_t>(a[0].whole), static_cast<int16_t>(a[1].whole)},
               static_cast<uint8_t>(a[2].whole), static_cast<uint8_t>(a[3].whole));
    return true;
}

bool run_cls(DisplayState& ds, const ConsoleLine&, std::ostream&, std::string&) {
    clear_screen(ds);
    return true;
}

bool run_out(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string&) {
    port_out(ds, static_cast<uint16_t>(line.arguments[0].whole),
             static_cast<uint8_t>(line.arguments[1].whole));
    return true;
}

// The one command that writes to out; it changes nothing in the display state.
bool run_state(DisplayState& ds, const ConsoleLine&, std::ostream& out, std::string&) {
    out << "last_point " << ds.last_point.x << ' ' << ds.last_point.y << " scale "
        << ds.turtle_scale << '\n';
    return true;
}

// The one run function that can return false itself, with the reason set by write_snapshot;
// trouble in the others surfaces as an exception.
bool run_snap(DisplayState& ds, const ConsoleLine& line, std::ostream&, std::string& error) {
    return write_snapshot(ds, line.text, error);
}

// Names must be lower case and distinct, since the typed word is lowered before the lookup. The
// size is spelled out, so a new row must raise it; a size too large would leave a nameless row
// with a null function.
constexpr std::array<ConsoleCommand, 9> commands{{
    {"line", {decimal("X1"), decimal("Y1"), decimal("X2"), decimal("Y2"), colour("C")}, run_line},
    {"box", {decimal("X1"), decimal("Y1"), decimal("X2"), decimal("Y2"), colour("C")}, run_box},
    {"ellipse",
     {decimal("CX"), decimal("CY"), decimal("R"), colour("C"), optional(decimal("ASPECT"))},
     run_ellipse},
    {"turtle", {text("TEXT")}, run_turtle_line},
    {"fill",
     {whole("X", int16_low, int16_high), whole("Y", int16_low, int16_high), whole("PAINT", 0, 255),
      whole("BORDER", 0, 255)},
     run_fill},
    {"cls", {}, run_cls},
    {"out", {palette_port("PORT"), whole_or_hex("VALUE", 0, 255)}, run_out},
    {"state", {}, run_state},
    {snap_word, {snapshot_file("FILE")}, run_snap},
}};

// Plain ASCII comparison, which does not depend on the locale and is defined for negative char
// values too.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

size_t argument_count(const ConsoleCommand& c) {
    size_t n = 0;
    while (n < c.arguments.size() && !c.arguments[n].name.empty())
        ++n;
    return n;
}

// Builds the form shown in errors, such as "ellipse CX CY R C [ASPECT]".
std::string usage(const ConsoleCommand& c) {
    std::string text(c.name);
    for (size_t i = 0; i < argument_count(c); ++i) {
        const ConsoleArgumentForm& form = c.arguments[i];
        text += ' ';
        if (form.optional) text += '[';
        text += form.name;
        if (form.optional) text += ']';
    }
    return text;
}

std::string command_list() {
    std::string list;
    for (const ConsoleCommand& c : commands) {
        if (!list.empty()) list += ' ';
        list += c.name;
    }
    return list;
}

// The reader of one line's arguments: each message starts with the command and argument.
struct ArgumentReader {
    // Both are references, so a reader must not outlive the line it reports into; they also let
    // the const methods below write the error.
    const ConsoleCommand& command;
    std::string& error;

    std::string name(size_t index) const {
        return std::string(command.name) + " " + std::string(command.arguments[index].name);
    }
    bool missing(size_t index) const {
        error = std::string(command.name) + " is missing " +
                std::string(command.arguments[index].name) + " (usage: " + usage(command) + ")";
        return false;
    }
    bool not_a_number(size_t index, std::string_view word) const {
        error = name(index) + " is not a number: " + quoted(word);
        return false;
    }
    bool out_of_range(size_t index, std::string_view word, long low, long high) const {
        error = name(index) + " is out of range " + std::to_string(low) + ".." +
                std::to_string(high) + ": " + quoted(word);
        return false;
    }

    // Fills only the field that the argument's kind uses: decimal for a decimal, whole for the
    // others.
    bool read_word(size_t index, std::string_view word, ConsoleArgument& value) const;
    bool read_rest(size_t index, std::string_view rest, std::string& text) const;
    bool read_decimal(size_t index, std::string_view word, float& value) const;
    bool read_whole(size_t index, std::string_view word, long low, long high, bool hex_allowed,
                    long& value) const;
};

// The parts of a decimal number: an optional sign, digits, an optional point and fraction;
// false for anything else (exponents, inf, nan, hex, stray characters).
struct Decimal {
    bool negative = false;
    // Both parts are views into the word that was split and hold no text of their own.
    std::string_view whole;     // digits before the point
    std::string_view fraction;  // digits after it
};

// Expects a fresh d, as parts that are absent are not reset. "-.5" gives negative, an empty whole
// and fraction "5"; "5." passes as well.
bool split_decimal(std::string_view word, Decimal& d) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        d.negative = word.front() == '-';
        word.remove_prefix(1);
    }
    size_t i = 0;
    while (i < word.size() && is_digit(word[i]))
        ++i;
    d.whole = word.substr(0, i);
    if (i < word.size() && word[i] == '.') {
        size_t start = ++i;
        while (i < word.size() && is_digit(word[i]))
            ++i;
        d.fraction = word.substr(start, i - start);
    }
    // The first test refuses trailing characters, as in "1e3"; the second refuses an empty word, a
    // lone sign and a lone point.
    return i == word.size() && (!d.whole.empty() || !d.fraction.empty());
}

bool ArgumentReader::read_decimal(size_t index, std::string_view word, float& value) const {
    Decimal d;
    if (!split_decimal(word, d)) return not_a_number(index, word);
    // The digits and the point as checked above, rounded to nearest: infinity past the float
    // range, 0 below it. strtof rather than from_chars, which not every C++ library we build
    // with has for floats; the program sets no locale, so the point is always a point.
    std::string_view digits = word;
    // front() needs a non-empty word, which split_decimal has ensured.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // The copy supplies the terminating NUL that strtof needs and a string_view does not promise.
    const float magnitude = std::strtof(std::string(digits).c_str(), nullptr);
    value = d.negative ? -magnitude : magnitude;
    return true;
}

// Decimal digits (a zero fraction is allowed), or hex after 0x when hex_allowed.
bool ArgumentReader::read_whole(size_t index, std::string_view word, long low, long high,
                                bool hex_allowed, long& value) const {
    std::string_view digits;
    int base = 10;
    bool negative = false;
    // A bare "0x" is too short for this branch and "-0x10" does not start with 0, so both fall to
    // the decimal branch and are refused at the x.
    if (hex_allowed && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        digits = word.substr(2);
        base = 16;
    } else {
        Decimal d;
        if (!split_decimal(word, d)) return not_a_number(index, word);
        // "3.00" passes and "3.5" does not; an empty fraction passes too.
        if (d.fraction.find_first_not_of('0') != std::string_view::npos) {
            error = name(index) + " is not a whole number: " + quoted(word);
            return false;
        }
        // ".0" has no digits before the point; without this from_chars would get an empty range
        // and call it not a number.
        digits = d.whole.empty() ? std::string_view("0") : d.whole;
        negative = d.negative;
    }
    long long magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // An overflowing number still has all its digits consumed, so it passes here and is reported
    // below as out of range. "0x1G" stops at the G and fails here.
    if (ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        return not_a_number(index, word);
    const long long v = negative ? -magnitude : magnitude;
    // On overflow from_chars leaves magnitude at 0, which lies within 0..255, so ec has to be
    // tested as well as the value.
    if (ec == std::errc::result_out_of_range || v < low || v > high)
        return out_of_range(index, word, low, high);
    value = static_cast<long>(v);
    return true;
}

bool ArgumentReader::read_word(size_t index, std::string_view word, ConsoleArgument& value) const {
    const ConsoleArgumentForm& form = command.arguments[index];
    switch (form.kind) {
        case Kind::decimal:
            return read_decimal(index, word, value.decimal);
        case Kind::colour: {
            float v = 0;
            if (!read_decimal(index, word, v)) return false;
            // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
            const float rounded = std::nearbyint(v);
            // Tested before the cast, which is undefined for a float that long cannot hold, such
            // as the infinity a very long number reads as. 32767.4 rounds to 32767 and passes;
            // 32767.5 rounds to 32768 and fails.
            if (!(rounded >= int16_low && rounded <= int16_high))
                return out_of_range(index, word, int16_low, int16_high);
            value.whole = static_cast<long>(rounded);
            return true;
        }
        case Kind::whole:
        case Kind::whole_or_hex:
            return read_whole(index, word, form.low, form.high, form.kind == Kind::whole_or_hex,
                              value.whole);
        case Kind::palette_port:
            if (!read_whole(index, word, form.low, form.high, true, value.whole)) return false;
            if (value.whole != dac_write_index_port && value.whole != dac_data_port) {
                error = name(index) + " is not a palette port (0x3C8 or 0x3C9): " + quoted(word);
                return false;
            }
            return true;
        case Kind::text:
        case Kind::snapshot_file:
            break;
    }
    return false;  // the rest of the line is no word
}

// rest is what follows the last word: empty, or starting with the blank after it.
bool ArgumentReader::read_rest(size_t index, std::string_view rest, std::string& text) const {
    if (command.arguments[index].kind == Kind::text) {
        if (rest.empty()) return missing(index);
        // Drops exactly one blank: "turtle" alone is missing its text, "turtle " has an empty one,
        // and a second blank belongs to the text.
        text = std::string(rest.substr(1));
        return true;
    }
    rest = trim(rest);
    if (rest.empty()) return missing(index);
    // The ending is checked while reading, so a bad name fails before the command runs. Blanks
    // inside the name are kept.
    if (snapshot_format(rest) == SnapshotFormat::unknown) {
        error = name(index) + " must end in .raw or .png: " + quoted(rest);
        return false;
    }
    text = std::string(rest);
    return true;
}

// Takes the arguments off rest by the row's forms: the words are counted first (missing,
// extra), then read one by one; a rest-of-line argument takes what is left.
bool read_arguments(const ConsoleCommand& command, std::string_view rest, ConsoleLine& cl) {
    const ArgumentReader reader{command, cl.error};
    const size_t forms = argument_count(command);
    size_t words_wanted = 0;
    while (words_wanted < forms && !takes_rest(command.arguments[words_wanted].kind))
        ++words_wanted;
    const bool has_rest = words_wanted < forms;

    std::array<std::string_view, console_most_arguments> words{};
    size_t count = 0;
    while (count < words_wanted) {
        // Works on a copy, so rest moves on only when a word was found.
        std::string_view after = rest;
        const std::string_view word = next_word(after);
        if (word.empty()) break;
        words[count++] = word;
        rest = after;
    }
    if (!has_rest) {
        const std::string_view extra = next_word(rest);
        if (!extra.empty()) {
            cl.error = std::string(command.name) + " has an extra argument " + quoted(extra) +
                       " (usage: " + usage(command) + ")";
            return false;
        }
    }
    // Only the first absent argument is looked at, which is enough because optional ones come
    // last. "ellipse 1 2 3" fails on C, while a fourth word leaves just ASPECT out and passes.
    if (count < words_wanted && !command.arguments[count].optional) return reader.missing(count);
    for (size_t i = 0; i < count; ++i) {
        // Read from left to right, so the error names the first bad argument.
        if (!reader.read_word(i, words[i], cl.arguments[i])) return false;
    }
    cl.count = count;
    if (has_rest) {
        if (!reader.read_rest(words_wanted, rest, cl.text)) return false;
        // The rest counts as an argument although it lands in text and not in the arguments array.
        cl.count = words_wanted + 1;
    }
    return true;
}

}  // namespace

// Three outcomes: a command to run; an error; or neither, for a blank line or a comment.
ConsoleLine read_console_line(std::string_view line) {
    ConsoleLine cl;
    if (line.size() > console_line_limit) {
        cl.error = "longer than " + std::to_string(console_line_limit) + " bytes";
        return cl;
    }
    // Code that takes a C string would see the text end at the NUL.
    if (line.find('\0') != std::string_view::npos) {
        cl.error = "contains a NUL byte";
        return cl;
    }
    std::string_view rest = line;
    const std::string_view word = next_word(rest);
    // The # opens a comment only at the start of the first word; further on it is ordinary text.
    if (word.empty() || word.front() == '#') return cl;

    const std::string name = lower(word);
    const ConsoleCommand* command = nullptr;
    for (const ConsoleCommand& c : commands) {
        if (c.name == name) command = &c;
    }
    if (command == nullptr) {
        cl.error = "unknown command " + quoted(word) + " (commands: " + command_list() + ")";
        return cl;
    }
    // Set before the arguments are read, so a line that fails there still carries its command's
    // name.
    cl.name = command->name;
    // The command is set only once every argument has passed, so a run function never gets a
    // half-read line.
    if (read_arguments(*command, rest, cl)) cl.command = command;
    return cl;
}

bool run_console_line(DisplayState& ds, const ConsoleLine& line, std::ostream& out,
                      std::string& error) {
    // Blank lines and comments succeed by doing nothing. So does a line that failed to read, so
    // the caller has to look at line.error itself.
    if (line.command == nullptr) return true;
    // These two exception types become a false return with a message; others pass to the caller.
    // What was drawn before the throw is not undone here.
    try {
        return line.command->run(ds, line, out, error);
    } catch (const ServiceError& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = out_of_memory;
    }
    return false;
}

}  // namespace zandrel
