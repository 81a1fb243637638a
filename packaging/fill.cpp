// Writes the manual page: the hand-written page with its @ZANDREL_OPTIONS@ line replaced by
// the options, from the table --help prints, so the two never disagree.
//   zandrel_manual PAGE.in PAGE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/options.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zandrel_manual PAGE.in PAGE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "zandrel_manual: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream page;
    std::string line;
    bool placed = false;
    while (std::getline(in, line)) {
        if (line == "@ZANDREL_OPTIONS@") {
            page << options_section();
            placed = true;
        } else {
            page << line << "\n";
        }
    }
    if (in.bad() || !placed) {
        std::cerr << "zandrel_manual: " << argv[1]
                  << (placed ? " could not be read whole\n" : " has no @ZANDREL_OPTIONS@ line\n");
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << "zandrel_manual: cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
