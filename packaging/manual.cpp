// Writes what the program's own tables say (the options --help prints, the patterns) into the
// files that show it, so that none of them disagrees with --help:
//   zandrel_manual FILE.in FILE               a file made from FILE.in, each of its lines that
//                                             is a placeholder (indented or not) replaced by
//                                             what it stands for, indented the same:
//       @ZANDREL_OPTIONS@         the manual's options
//       @ZANDREL_PATTERN_KEYS@    the manual's pattern keys
//       @ZANDREL_PATTERN_MENU@    the XScreenSaver settings' choice of the first pattern
//       @ZANDREL_PAGE_PATTERNS@   the page's patterns, in the order of the keys, for its taps
//       @ZANDREL_SAFE_SPEED@      the fastest --speed that does not flash, as a word
//       @ZANDREL_SPEED_SLIDER@    the XScreenSaver settings' slider of the pace, up to it
//   zandrel_manual --markdown README.md OUT   the README: the table between its two markers
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "patterns/patterns.h"
#include "realtime/pace.h"

namespace {

// Text for a roff line: backslashes escaped, and the dashes of option names as minus signs
// so that they can be searched for and copied.
std::string roff_text(std::string_view text) {
    std::string out;
    bool word_start = true;
    bool in_option = false;
    for (const char c : text) {
        if (word_start) in_option = c == '-';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && in_option) {
            out += "\\-";
        } else {
            out += c;
        }
        word_start = c == ' ' || c == '(' || c == '[';
    }
    // A line starting with a dot or an apostrophe would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// "--window-id, -window-id ID": each name in bold, the value in italics.
std::string roff_form(std::string_view form) {
    std::string out;
    while (!form.empty()) {
        const size_t comma = form.find(", ");
        std::string_view one = form.substr(0, comma);
        form = comma == std::string_view::npos ? std::string_view{} : form.substr(comma + 2);
        const size_t space = one.find(' ');
        out += "\\fB" + roff_text(one.substr(0, space)) + "\\fR";
        if (space != std::string_view::npos)
            out += " \\fI" + roff_text(one.substr(space + 1)) + "\\fR";
        if (!form.empty()) out += ", ";
    }
    return out;
}

// The options after start, each group under its heading, in a page's own two forms.
template <typename Heading, typename Row>
std::string options_in(std::string start, Heading heading, Row row) {
    const char* group = nullptr;
    for (const zandrel::OptionHelp& option : zandrel::option_help()) {
        if (group == nullptr || std::string_view(group) != option.group) {
            group = option.group;
            start += heading(group);
        }
        start += row(option);
    }
    return start;
}

std::string options_section() {
    return options_in(
        "", [](const char* group) { return ".SS " + roff_text(group) + "\n"; },
        [](const zandrel::OptionHelp& option) {
            return ".TP\n" + roff_form(option.form) + "\n" + roff_text(option.text) + "\n";
        });
}

// The README's table stands between these two lines, which stay.
constexpr std::string_view markdown_begin =
    "<!-- options: written from the option table by the build (packaging/manual.cpp) -->";
constexpr std::string_view markdown_end = "<!-- end of options -->";

// Text for a table cell: what Markdown would read as markup taken literally.
std::string markdown_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An underscore inside a word (XSCREENSAVER_WINDOW) is no emphasis.
        const bool inside_word = c == '_' && i > 0 && i + 1 < text.size() &&
                                 std::isalnum(static_cast<unsigned char>(text[i - 1])) &&
                                 std::isalnum(static_cast<unsigned char>(text[i + 1]));
        if (std::string_view("\\`*_|<[]~").find(c) != std::string_view::npos && !inside_word)
            out += '\\';
        out += c;
    }
    return out;
}

// "--window-id, -window-id ID": each name as code with the value; a bar is escaped even in
// code, as a table's cells are split first.
std::string markdown_form(std::string_view form) {
    const size_t space = form.rfind(' ');
    std::string value;
    if (space != std::string_view::npos && form[space - 1] != ',') {
        for (const char c : form.substr(space))
            value += c == '|' ? std::string("\\|") : std::string(1, c);
        form = form.substr(0, space);
    }
    std::string out;
    while (!form.empty()) {
        const size_t comma = form.find(", ");
        out += "`" + std::string(form.substr(0, comma)) + value + "`";
        form = comma == std::string_view::npos ? std::string_view{} : form.substr(comma + 2);
        if (!form.empty()) out += ", ";
    }
    return out;
}

std::string markdown_table() {
    return options_in(
        "| Option | What it does |\n|---|---|\n",
        [](const char* group) { return "| **" + markdown_text(group) + "** | |\n"; },
        [](const zandrel::OptionHelp& option) {
            return "| " + markdown_form(option.form) + " | " + markdown_text(option.text) + " |\n";
        });
}

std::string pattern_keys_section() {
    std::string out;
    for (const zandrel::Pattern& pattern : zandrel::patterns) {
        out += ".TP\n.B " + std::string(1, pattern.letter) + "\n" +
               roff_text(zandrel::pattern_key_name(pattern) + ": " + pattern.help) + "\n";
    }
    return out;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The names are the program's own plain words: nothing in them needs escaping in XML.
std::string pattern_menu() {
    std::string out = "<option id=\"random\" _label=\"Random first pattern\"/>\n";
    for (const zandrel::Pattern& pattern : zandrel::patterns) {
        std::string label = pattern.name;
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        out += "<option id=\"pattern-" + std::string(1, lower(pattern.letter)) + "\" _label=\"" +
               label + "\" arg-set=\"--pattern " + std::string(1, pattern.letter) + "\"/>\n";
    }
    return out;
}

std::string safe_speed() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", zandrel::safe_speed_limit);
    return text;
}

// The middle of a ratio slider is 1, the default: its left half runs from low to 1, its right
// half from 1 to high. The top has a decimal point, so that the dialog gives fractions.
std::string speed_slider() {
    std::string top = safe_speed();
    if (top.find('.') == std::string::npos) top += ".0";
    return "<number id=\"speed\" type=\"slider\" arg=\"--speed %\" convert=\"ratio\"\n"
           "        _label=\"Speed (middle: as the PC of the time drew it)\"\n"
           "        _low-label=\"A tenth\" _high-label=\"" +
           safe_speed() + " times\"\n        low=\"0.1\" high=\"" + top + "\" default=\"1.0\"/>\n";
}

std::string page_patterns() {
    std::string letters;
    for (const zandrel::Pattern& pattern : zandrel::patterns)
        letters += lower(pattern.letter);
    return "var zandrelPatterns = '" + letters + "';\n";
}

// What a placeholder line stands for; nothing for a line that is none.
std::optional<std::string> placeholder(std::string_view name) {
    if (name == "@ZANDREL_OPTIONS@") return options_section();
    if (name == "@ZANDREL_PATTERN_KEYS@") return pattern_keys_section();
    if (name == "@ZANDREL_PATTERN_MENU@") return pattern_menu();
    if (name == "@ZANDREL_PAGE_PATTERNS@") return page_patterns();
    if (name == "@ZANDREL_SAFE_SPEED@") return safe_speed() + "\n";
    if (name == "@ZANDREL_SPEED_SLIDER@") return speed_slider();
    return std::nullopt;
}

// The file with the tables put in; nothing, with a reason, where it has no place for them.
std::optional<std::string> filled_in(std::istream& in, bool markdown, std::string& error) {
    std::ostringstream page;
    std::string line;
    bool placed = false;
    bool in_table = false;
    while (std::getline(in, line)) {
        const size_t indent = line.find_first_not_of(' ');
        const std::string_view name = indent == std::string::npos
                                          ? std::string_view{}
                                          : std::string_view(line).substr(indent);
        if (in_table) {
            if (line != markdown_end) continue;
            in_table = false;
        } else if (!markdown && name.starts_with("@ZANDREL_")) {
            const std::optional<std::string> text = placeholder(name);
            if (!text) {
                error = "has an unknown placeholder " + std::string(name);
                return std::nullopt;
            }
            std::istringstream lines(*text);
            for (std::string part; std::getline(lines, part);)
                page << line.substr(0, indent) << part << "\n";
            placed = true;
            continue;
        } else if (markdown && line == markdown_begin && !placed) {
            page << line << "\n\n" << markdown_table() << "\n";
            placed = in_table = true;
            continue;
        }
        page << line << "\n";
    }
    if (in.bad()) {
        error = "could not be read whole";
    } else if (!placed) {
        error = markdown ? "has no line \"" + std::string(markdown_begin) + "\""
                         : "has no placeholder line";
    } else if (in_table) {
        error = "has no line \"" + std::string(markdown_end) + "\" after the options";
    } else {
        return page.str();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const bool markdown = argc == 4 && std::string_view(argv[1]) == "--markdown";
    if (argc != 3 && !markdown) {
        std::cerr << "usage: zandrel_manual FILE.in FILE\n"
                     "       zandrel_manual --markdown README.md OUT\n";
        return 2;
    }
    const char* from = argv[argc - 2];
    const char* to = argv[argc - 1];
    std::ifstream in(from);
    if (!in) {
        std::cerr << "zandrel_manual: cannot read " << from << "\n";
        return 1;
    }
    std::string error;
    const std::optional<std::string> page = filled_in(in, markdown, error);
    if (!page) {
        std::cerr << "zandrel_manual: " << from << " " << error << "\n";
        return 1;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << *page;
    out.close();
    if (!out) {
        std::cerr << "zandrel_manual: cannot write " << to << "\n";
        std::remove(to);
        return 1;
    }
    return 0;
}
