/*
 * Runs a script of drawing commands, one per line, against a single display state. Each line is
 * first parsed into a ConsoleLine, which carries either a command with its values or an error, and
 * only a line without an error is carried out. Parsing is driven by a table of command forms that
 * gives the argument counts and the names used in messages. A bad line or a failed command is
 * reported with its line number and the script goes on; only a failure to open or read the file,
 * or to set the graphics mode, makes the run return 2.
 */
#include "cli/console.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>

#include "display/ellipse.h"
#include "display/lines.h"
#include "display/screen.h"
#include "display/turtle.h"
#include "host/snapshot.h"
#include "host/text.h"

namespace zandrel {

namespace {

// How a command is written: its arguments are words, or (turtle, snap) the rest of the line.
struct CommandForm {
    std::string_view name;
    ConsoleCommand command;
    std::string_view usage;
    // Arguments that must be there. For a form with takes_rest the counts are not consulted:
    // read_rest itself insists on some text.
    int required;
    int optional;
    bool takes_rest;
    // Names for messages, in the order the words are read: the index of a word is also the index
    // of its name here, optional ones last.
    std::array<std::string_view, 5> arguments;
};

// A new command needs a row here, a case in run_console_line and, if it takes words, one in
// read_arguments, whose default accepts the line without reading anything. Names must differ,
// since the lookup goes by name alone.
constexpr std::array<CommandForm, 9> command_forms{{
    {"line",
     ConsoleCommand::line,
     "line X1 Y1 X2 Y2 C",
     5,
     0,
     false,
     {"X1", "Y1", "X2", "Y2", "C"}},
    {"box", ConsoleCommand::box, "box X1 Y1 X2 Y2 C", 5, 0, false, {"X1", "Y1", "X2", "Y2", "C"}},
    {"ellipse",
     ConsoleCommand::ellipse,
     "ellipse CX CY R C [ASPECT]",
     4,
     1,
     false,
     {"CX", "CY", "R", "C", "ASPECT"}},
    {"turtle", ConsoleCommand::turtle, "turtle TEXT", 1, 0, true, {"TEXT"}},
    {"fill",
     ConsoleCommand::fill,
     "fill X Y PAINT BORDER",
     4,
     0,
     false,
     {"X", "Y", "PAINT", "BORDER"}},
    {"cls", ConsoleCommand::cls, "cls", 0, 0, false, {}},
    {"out", ConsoleCommand::out, "out PORT VALUE", 2, 0, false, {"PORT", "VALUE"}},
    {"state", ConsoleCommand::state, "state", 0, 0, false, {}},
    {"snap", ConsoleCommand::snap, "snap FILE", 1, 0, true, {"FILE"}},
}};

// Must be at least required + optional of every row, because the words are stored in an array of
// this size; ellipse, with 4 + 1, and line and box, with 5, reach it.
constexpr int max_arguments = 5;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next blank-separated word off the front of rest; empty when none is left.
std::string_view next_word(std::string_view& rest) {
    // The blank that ends the word stays at the front of rest. read_rest relies on this when it
    // removes exactly one character.
    size_t start = 0;
    while (start < rest.size() && is_blank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !is_blank(rest[end]))
        ++end;
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

std::string argument_name(const CommandForm& form, int index) {
    return std::string(form.name) + " " + std::string(form.arguments[index]);
}

std::string not_a_number(const CommandForm& form, int index, std::string_view word) {
    return argument_name(form, index) + " is not a number: " + quoted(word);
}

std::string out_of_range(const CommandForm& form, int index, std::string_view word, long lo,
                         long hi) {
    return argument_name(form, index) + " is out of range " + std::to_string(lo) + ".." +
           std::to_string(hi) + ": " + quoted(word);
}

// The parts of a decimal number: an optional sign, digits, an optional point and fraction;
// false for anything else (exponents, inf, nan, hex, stray characters).
struct Decimal {
    bool negative = false;
    std::string_view whole;     // digits before the point
    std::string_view fraction;  // digits after it
};

// Expects a freshly made Decimal, as the sign and the fraction are only written when the word has
// them. "-1.50" gives negative, "1" and "50"; "5." and ".5" pass with one part empty, while "."
// and "+" fail for want of a digit.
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
    // Anything left over, such as the "e3" of "1e3" or a second sign, stops i short of the end.
    return i == word.size() && (!d.whole.empty() || !d.fraction.empty());
}

bool read_float(const CommandForm& form, int index, std::string_view word, float& value,
                std::string& error) {
    Decimal d;
    if (!split_decimal(word, d)) {
        error = not_a_number(form, index, word);
        return false;
    }
    // The digits and the point as written, checked above; strtof rather than from_chars,
    // which not every C++ library we build with has for floats. Too small for a float gives
    // 0 (or nearly), too large infinity, which is refused.
    std::string_view digits = word;
    // Looking at front() is allowed here because split_decimal has already refused an empty word.
    // The sign is put back from d below.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    const float magnitude = std::strtof(std::string(digits).c_str(), nullptr);
    if (std::isinf(magnitude)) {
        error = argument_name(form, index) + " is out of range: " + quoted(word);
        return false;
    }
    // Written only on success, so a refused word leaves the caller's value alone.
    value = d.negative ? -magnitude : magnitude;
    return true;
}

// A ColourIndex: decimals are rounded to nearest, ties to even, as coordinates are.
bool read_colour(const CommandForm& form, int index, std::string_view word, ColourIndex& colour,
                 std::string& error) {
    float v = 0;
    if (!read_float(form, index, word, v, error)) return false;
    // The range is tested after rounding, so the ties decide at the edges: 32767.5 becomes 32768
    // and is refused, while -32768.5 becomes -32768 and is accepted.
    float rounded = std::nearbyint(v);
    // Has to come before the cast: converting a float to an integer type that cannot hold it is
    // undefined.
    if (!(rounded >= -32768.0f && rounded <= 32767.0f)) {
        error = out_of_range(form, index, word, -32768, 32767);
        return false;
    }
    colour = static_cast<ColourIndex>(rounded);
    return true;
}

// A whole number in lo..hi: decimal (a zero fraction is allowed), or hex after 0x when
// hex_allowed.
bool read_whole(const CommandForm& form, int index, std::string_view word, long lo, long hi,
                bool hex_allowed, long& value, std::string& error) {
    std::string_view digits;
    int base = 10;
    bool negative = false;
    // A bare "0x" is too short for this branch and falls through to the decimal one, which refuses
    // it at the x.
    if (hex_allowed && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        digits = word.substr(2);
        base = 16;
    } else {
        Decimal d;
        if (!split_decimal(word, d)) {
            error = not_a_number(form, index, word);
            return false;
        }
        // "12.00" passes as 12 and "12.5" is refused rather than rounded, unlike a colour read by
        // read_colour.
        if (d.fraction.find_first_not_of('0') != std::string_view::npos) {
            error = argument_name(form, index) + " is not a whole number: " + quoted(word);
            return false;
        }
        // With ".0" there are no digits before the point, and from_chars would call an empty range
        // invalid.
        digits = d.whole.empty() ? std::string_view("0") : d.whole;
        negative = d.negative;
    }
    long long magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Bad characters are looked for before the range, so "0x1G" is reported as not a number. On
    // overflow from_chars still moves end past all the digits, and the word goes on to the range
    // message below.
    if (ec == std::errc::invalid_argument || end != digits.data() + digits.size()) {
        error = not_a_number(form, index, word);
        return false;
    }
    long long v = negative ? -magnitude : magnitude;
    // The overflow code needs its own test: from_chars then leaves magnitude at 0, which would
    // pass as being within 0..255.
    if (ec == std::errc::result_out_of_range || v < lo || v > hi) {
        error = out_of_range(form, index, word, lo, hi);
        return false;
    }
    value = static_cast<long>(v);
    return true;
}

// The caller guarantees that the required words are present; count matters only for the optional
// one. Reading stops at the first bad word, so the error names that one, and fields read before it
// stay filled in cl.
bool read_arguments(const CommandForm& form, const std::array<std::string_view, max_arguments>& w,
                    int count, ConsoleLine& cl) {
    std::string& e = cl.error;
    switch (form.command) {
        case ConsoleCommand::line:
        case ConsoleCommand::box:
            return read_float(form, 0, w[0], cl.p1.x, e) && read_float(form, 1, w[1], cl.p1.y, e) &&
                   read_float(form, 2, w[2], cl.p2.x, e) && read_float(form, 3, w[3], cl.p2.y, e) &&
                   read_colour(form, 4, w[4], cl.colour, e);
        case ConsoleCommand::ellipse: {
            if (!read_float(form, 0, w[0], cl.p1.x, e) || !read_float(form, 1, w[1], cl.p1.y, e) ||
                !read_float(form, 2, w[2], cl.radius, e) ||
                !read_colour(form, 3, w[3], cl.colour, e)) {
                return false;
            }
            // Without the fifth word cl.aspect keeps the value it was constructed with, and
            // draw_ellipse is given that.
            if (count < 5) return true;
            float aspect = 0;
            if (!read_float(form, 4, w[4], aspect, e)) return false;
            cl.aspect = aspect;
            return true;
        }
        case ConsoleCommand::fill: {
            long x = 0, y = 0, paint = 0, border = 0;
            if (!read_whole(form, 0, w[0], -32768, 32767, false, x, e) ||
                !read_whole(form, 1, w[1], -32768, 32767, false, y, e) ||
                !read_whole(form, 2, w[2], 0, 255, false, paint, e) ||
                !read_whole(form, 3, w[3], 0, 255, false, border, e)) {
                return false;
            }
            cl.at = PixelPos{static_cast<int16_t>(x), static_cast<int16_t>(y)};
            cl.paint = static_cast<uint8_t>(paint);
            cl.border = static_cast<uint8_t>(border);
            return true;
        }
        case ConsoleCommand::out: {
            long port = 0, value = 0;
            if (!read_whole(form, 0, w[0], 0, 65535, true, port, e) ||
                !read_whole(form, 1, w[1], 0, 255, true, value, e)) {
                return false;
            }
            cl.port = static_cast<uint16_t>(port);
            cl.value = static_cast<uint8_t>(value);
            return true;
        }
        // cls and state have no words to read, and turtle and snap went through read_rest.
        default:
            return true;
    }
}

// turtle takes the rest of the line after the one blank as it stands; snap a file name.
bool read_rest(const CommandForm& form, std::string_view rest, ConsoleLine& cl) {
    // Just one blank goes, so in "turtle  X" the text keeps the second one.
    if (!rest.empty()) rest.remove_prefix(1);  // the blank after the command word
    if (trim_blanks(rest).empty()) {
        cl.error = std::string(form.name) + " is missing " + std::string(form.arguments[0]) +
                   " (usage: " + std::string(form.usage) + ")";
        return false;
    }
    if (form.command == ConsoleCommand::turtle) {
        cl.text = std::string(rest);
        return true;
    }
    // Only the ends are trimmed, so a file name may have blanks inside it.
    rest = trim_blanks(rest);
    // Checked while parsing, so a wrong ending is reported before any attempt to write.
    if (snapshot_format(rest) == SnapshotFormat::unknown) {
        cl.error = "snap FILE must end in .raw or .png: " + quoted(rest);
        return false;
    }
    cl.text = std::string(rest);
    return true;
}

std::string command_list() {
    std::string list;
    for (const CommandForm& form : command_forms) {
        if (!list.empty()) list += ' ';
        list += form.name;
    }
    return list;
}

}  // namespace

// A blank line or a comment returns with neither an error nor a command set. The text that is kept
// is copied into the result, so the caller may reuse the line's memory afterwards.
ConsoleLine read_console_line(std::string_view line) {
    ConsoleLine cl;
    // Taken off before the length is checked, so files with CRLF line ends get the same limit as
    // those with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > console_line_limit) {
        cl.error = "longer than " + std::to_string(console_line_limit) + " bytes";
        return cl;
    }
    if (line.find('\0') != std::string_view::npos) {
        cl.error = "contains a NUL byte";
        return cl;
    }
    std::string_view rest = line;
    std::string_view name = next_word(rest);
    // A # starts a comment only at the front of the first word; later in a line it is part of an
    // argument.
    if (name.empty() || name.front() == '#') return cl;

    const CommandForm* form = nullptr;
    for (const CommandForm& f : command_forms) {
        if (f.name == name) form = &f;
    }
    if (form == nullptr) {
        cl.error = "unknown command " + quoted(name) + " (commands: " + command_list() + ")";
        return cl;
    }

    bool ok = false;
    if (form->takes_rest) {
        ok = read_rest(*form, rest, cl);
    } else {
        std::array<std::string_view, max_arguments> words{};
        int count = 0;
        const int most = form->required + form->optional;
        for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
            // Tested before the word is stored, which keeps count within the array. For cls most
            // is 0, so any word at all is extra.
            if (count == most) {
                cl.error = std::string(form->name) + " has an extra argument " + quoted(word) +
                           " (usage: " + std::string(form->usage) + ")";
                return cl;
            }
            words[count++] = word;
        }
        if (count < form->required) {
            cl.error = std::string(form->name) + " is missing " +
                       std::string(form->arguments[count]) +
                       " (usage: " + std::string(form->usage) + ")";
            return cl;
        }
        ok = read_arguments(*form, words, count, cl);
    }
    // Set last and only on success, so a line with an error never carries the command it failed to
    // spell out.
    if (ok) cl.command = form->command;
    return cl;
}

bool run_console_line(DisplayState& ds, const ConsoleLine& line, std::ostream& out,
                      std::string& error) {
    // Exceptions of these two kinds become an error text here, so that one failing command does
    // not end the whole script.
    try {
        switch (line.command) {
            case ConsoleCommand::skip:
                break;
            case ConsoleCommand::line:
                draw_line(ds, line.p1, line.p2, line.colour);
                break;
            case ConsoleCommand::box:
                draw_box(ds, line.p1, line.p2, line.colour);
                break;
            case ConsoleCommand::ellipse: {
                // The centre is rounded to a pixel here, whereas line and box hand their points on
                // as floats.
                PixelPos centre{round_coordinate(line.p1.x), round_coordinate(line.p1.y)};
                draw_ellipse(ds, centre, line.radius, line.colour, line.aspect);
                break;
            }
            case ConsoleCommand::turtle:
                run_turtle(ds, line.text);
                break;
            case ConsoleCommand::fill:
                flood_fill(ds, line.at, line.paint, line.border);
                break;
            case ConsoleCommand::cls:
                clear_screen(ds);
                break;
            case ConsoleCommand::out:
                port_out(ds, line.port, line.value);
                break;
            case ConsoleCommand::state:
                out << "last_point " << ds.last_point.x << ' ' << ds.last_point.y << " scale "
                    << ds.turtle_scale << '\n';
                break;
            case ConsoleCommand::snap:
                // Reports failure through its result and fills error itself, so it bypasses the
                // return at the end.
                return write_snapshot(ds, line.text, error);
        }
    } catch (const ServiceError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = out_of_memory;
        return false;
    }
    return true;
}

int run_console_stream(DisplayState& ds, std::istream& in, std::ostream& out, std::ostream& err) {
    // Room for a line at the limit, its CR, and one byte more to tell an over-long line.
    std::string buffer(console_line_limit + 3, '\0');
    std::string error;
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    for (long number = 1;; ++number) {
        // Cleared before each read, so that a value left by an earlier call is not taken for the
        // reason of this failure; EIO stands in when the library sets none.
        errno = 0;
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.bad()) return errno != 0 ? errno : EIO;
        // The count comes from the stream and not from a search for the terminator, so a NUL
        // inside the line survives to be refused by read_console_line.
        auto length = static_cast<size_t>(in.gcount());
        if (in.eof()) {
            // A last line without an LF also meets the end of the file, but with a length above 0.
            // It is run as usual, and the next read then gets nothing and ends the loop.
            if (length == 0) break;  // the last line ended with its LF, or the file is empty
        } else if (in.fail()) {
            // Over-long: keep what was read (it tells the reader so) and skip to the line end.
            in.clear();
            // Works only after the clear, since a stream in a failed state ignores nothing.
            // Dropping the rest of the line keeps its tail from being read as a command of its
            // own.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            if (in.bad()) return errno != 0 ? errno : EIO;
        } else {
            // getline counts the LF it takes out but does not store it. An empty line therefore
            // has a count of 1 and a length of 0, which is no end of file.
            --length;  // the LF
        }
        ConsoleLine line = read_console_line(std::string_view(buffer.data(), length));
        error.clear();
        if (!line.error.empty()) {
            err << "line " << number << ": " << line.error << '\n';
        } else if (!run_console_line(ds, line, out, error)) {
            err << "line " << number << ": " << error << '\n';
        }
    }
    return 0;
}

// Returns 0 even when lines were refused or commands failed; those show only in err.
int run_console(const std::string& path, std::ostream& out, std::ostream& err) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        err << "zandrel: cannot read " << path << ": "
            << (errno != 0 ? std::strerror(errno) : "cannot open") << '\n';
        return 2;
    }
    // No host: the graphics mode is always there, and nothing paces the drawing.
    auto ds = std::make_unique<DisplayState>();
    // Done before the first line is read, so every command finds the graphics mode already set.
    if (!set_graphics_mode(*ds)) {
        err << "zandrel: the graphics mode is not available\n";
        return 2;
    }
    int failure = run_console_stream(*ds, in, out, err);
    if (failure != 0) {
        err << "zandrel: cannot read " << path << ": " << std::strerror(failure) << '\n';
        return 2;
    }
    return 0;
}

}  // namespace zandrel
