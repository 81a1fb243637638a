// Fills in the files made from the program's own tables, so that none of them disagrees with
// --help: each line of the hand-written file that is a placeholder (indented or not) becomes
// what it stands for, indented the same.
//   @ZANDREL_OPTIONS@          the manual's options, from the option table
//   @ZANDREL_PATTERN_KEYS@     the manual's pattern keys, from the pattern table
//   @ZANDREL_PATTERN_MENU@     the XScreenSaver settings' choice of the first pattern
//   @ZANDREL_PAGE_PATTERNS@    the page's patterns, in the order of the keys, for its taps
//
//   zandrel_fill FILE.in FILE
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "patterns/patterns.h"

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

std::string options_section() {
    std::string out;
    const char* group = nullptr;
    for (const zandrel::OptionHelp& option : zandrel::option_help()) {
        if (group == nullptr || std::string_view(group) != option.group) {
            group = option.group;
            out += ".SS " + roff_text(group) + "\n";
        }
        out += ".TP\n" + roff_form(option.form) + "\n" + roff_text(option.text) + "\n";
    }
    return out;
}

std::string pattern_keys_section() {
    std::string out;
    for (const zandrel::Pattern& pattern : zandrel::patterns) {
        out += ".TP\n.B " + std::string(1, pattern.letter) + "\n" +
               roff_text(zandrel::pattern_key_name(pattern) + ": " + pattern.help) + "\n";
    }
    return out;
}

std::string xml_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string pattern_menu() {
    std::string out = "<option id=\"random\" _label=\"Random first pattern\"/>\n";
    for (const zandrel::Pattern& pattern : zandrel::patterns) {
        std::string label = pattern.name;
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        const char lower =
            static_cast<char>(std::tolower(static_cast<unsigned char>(pattern.letter)));
        out += "<option id=\"pattern-" + std::string(1, lower) + "\" _label=\"" + xml_text(label) +
               "\" arg-set=\"--pattern " + std::string(1, pattern.letter) + "\"/>\n";
    }
    return out;
}

std::string page_patterns() {
    std::string letters;
    for (const zandrel::Pattern& pattern : zandrel::patterns)
        letters += static_cast<char>(std::tolower(static_cast<unsigned char>(pattern.letter)));
    return "var zandrelPatterns = '" + letters + "';\n";
}

// What a placeholder stands for, line by line; false for a line that is none.
bool placeholder(std::string_view name, std::string& text) {
    if (name == "@ZANDREL_OPTIONS@") {
        text = options_section();
    } else if (name == "@ZANDREL_PATTERN_KEYS@") {
        text = pattern_keys_section();
    } else if (name == "@ZANDREL_PATTERN_MENU@") {
        text = pattern_menu();
    } else if (name == "@ZANDREL_PAGE_PATTERNS@") {
        text = page_patterns();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zandrel_fill FILE.in FILE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "zandrel_fill: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream filled;
    std::string line;
    bool placed = false;
    while (std::getline(in, line)) {
        const size_t indent = line.find_first_not_of(' ');
        const std::string_view name = indent == std::string::npos
                                          ? std::string_view{}
                                          : std::string_view(line).substr(indent);
        std::string text;
        if (!name.starts_with("@ZANDREL_")) {
            filled << line << "\n";
        } else if (placeholder(name, text)) {
            // Every line of it indented as the placeholder was.
            std::istringstream lines(text);
            for (std::string part; std::getline(lines, part);)
                filled << line.substr(0, indent) << part << "\n";
            placed = true;
        } else {
            std::cerr << "zandrel_fill: " << argv[1] << ": unknown placeholder " << name << "\n";
            return 1;
        }
    }
    if (in.bad() || !placed) {
        std::cerr << "zandrel_fill: " << argv[1]
                  << (placed ? " could not be read whole\n" : " has no placeholder line\n");
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << filled.str();
    out.close();
    if (!out) {
        std::cerr << "zandrel_fill: cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
