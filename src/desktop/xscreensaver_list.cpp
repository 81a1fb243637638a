#include "desktop/xscreensaver_list.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "base/text.h"
#include "base/safe_file.h"

namespace zandrel {

namespace {

constexpr std::string_view blanks = " \t\r";

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool continues(const std::string& line) {
    return !line.empty() && line.back() == '\\';
}

// Where the value starts in a line that names the programs resource, else npos.
size_t programs_value(const std::string& line) {
    std::string_view rest = line;
    const size_t first = rest.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string::npos;
    size_t at = first;
    if (line[at] == '*') ++at;
    constexpr std::string_view name = "programs";
    if (line.compare(at, name.size(), name) != 0) return std::string::npos;
    at = line.find_first_not_of(blanks, at + name.size());
    if (at == std::string::npos || line[at] != ':') return std::string::npos;
    return at + 1;
}

// The first and last line of the programs resource, or nothing.
std::optional<std::pair<size_t, size_t>> find_programs(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (programs_value(lines[i]) == std::string::npos) continue;
        size_t last = i;
        while (continues(lines[last]) && last + 1 < lines.size())
            ++last;
        return std::pair{i, last};
    }
    return std::nullopt;
}

// One entry: [-] [visual:] ["label"] command ARGS. True when its command is zandrel (by any
// folder); enabled says whether it is not marked off.
bool runs_zandrel(std::string_view entry, bool& enabled) {
    entry = trimmed(entry);
    enabled = entry.empty() || entry[0] != '-';
    if (!enabled) entry = trimmed(entry.substr(1));
    // A visual ("GL:"): a first word, up to a quote or a blank, with a colon in it.
    const std::string_view head = entry.substr(0, entry.find_first_of("\" \t"));
    if (const size_t colon = head.find(':'); colon != std::string_view::npos)
        entry = trimmed(entry.substr(colon + 1));
    if (!entry.empty() && entry[0] == '"') {
        const size_t close = entry.find('"', 1);
        entry =
            close == std::string_view::npos ? std::string_view{} : trimmed(entry.substr(close + 1));
    }
    std::string_view word = entry.substr(0, entry.find_first_of(" \t"));
    const size_t slash = word.rfind('/');
    if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
    return word == "zandrel";
}

}  // namespace

std::optional<std::string> programs_resource(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    const auto found = find_programs(lines);
    if (!found) return std::nullopt;
    return join_lines({lines.begin() + static_cast<std::ptrdiff_t>(found->first),
                       lines.begin() + static_cast<std::ptrdiff_t>(found->second) + 1});
}

ProgramsEdit add_to_programs(const std::string& text, const std::string& defaults_list) {
    std::vector<std::string> lines = split_lines(text);
    auto found = find_programs(lines);
    if (!found) {
        // The daemon's own list, under the user's name for the resource.
        std::vector<std::string> list = split_lines(defaults_list);
        if (!list.empty()) {
            const size_t star = list[0].find_first_not_of(blanks);
            if (star != std::string::npos && list[0][star] == '*') list[0].erase(0, star + 1);
        }
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.insert(lines.end(), list.begin(), list.end());
        found = find_programs(lines);
        if (!found) return {text, false, false, 0};  // no list to add to: the caller checks
    }
    const auto [first, last] = *found;

    // The entries, the value's lines joined without their line ends and cut at each \n.
    std::string value = lines[first].substr(programs_value(lines[first]));
    for (size_t i = first; i <= last; ++i) {
        if (i > first) value += lines[i];
        if (continues(lines[i])) value.pop_back();
    }
    ProgramsEdit edit;
    int count = 0;
    for (size_t start = 0; start <= value.size();) {
        size_t end = value.find("\\n", start);
        if (end == std::string::npos) end = value.size();
        const std::string_view entry = std::string_view(value).substr(start, end - start);
        if (!trimmed(entry).empty()) {
            ++count;
            bool enabled = true;
            if (runs_zandrel(entry, enabled)) {
                edit.text = text;
                edit.already = true;
                edit.enabled = enabled;
                edit.number = count;
                return edit;
            }
        }
        start = end + 2;
    }

    // At the end of the list, so that the places of the entries there (and a "selected:"
    // naming one) stay as they were; indented as the entry before it.
    std::string indent = "\t\t\t\t";
    for (size_t i = last; i > first; --i) {
        const size_t at = lines[i].find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        if (at > 0) indent = lines[i].substr(0, at);
        break;
    }
    const std::string ours = indent + xscreensaver_entry + " \\n";
    std::string& end_line = lines[last];
    const std::string_view end_value =
        trimmed(last == first ? std::string_view(end_line).substr(programs_value(end_line))
                              : std::string_view(end_line));
    if (end_value.empty() && last > first) {
        // A blank line ends the list: the entry goes before it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last), ours);
    } else {
        if (end_value.empty()) {
            end_line += "\t\\";
        } else if (end_value.size() >= 2 && end_value.substr(end_value.size() - 2) == "\\n") {
            end_line.erase(end_line.find_last_not_of(blanks) + 1);
            end_line += '\\';
            edit.joined = true;
        } else {
            end_line.erase(end_line.find_last_not_of(blanks) + 1);
            end_line += " \\n\\";
            edit.joined = true;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, ours);
    }
    edit.text = join_lines(lines);
    edit.number = count + 1;
    return edit;
}

const std::vector<std::string>& xscreensaver_defaults_files() {
    static const std::vector<std::string> files = {
        "/etc/X11/app-defaults/XScreenSaver",
        "/usr/share/X11/app-defaults/XScreenSaver",
        "/usr/lib/X11/app-defaults/XScreenSaver",
    };
    return files;
}

namespace {

constexpr size_t largest_file = 16u << 20;

// The file's text; nothing with errno set when it cannot be read (ENOENT: there is none).
std::optional<std::string> read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (errno == 0) errno = EIO;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad() || text.str().size() > largest_file) {
        errno = file.bad() ? EIO : EFBIG;
        return std::nullopt;
    }
    return text.str();
}

}  // namespace

int add_to_xscreensaver(const char* home, const std::vector<std::string>& defaults_files,
                        std::ostream& out, std::ostream& err) {
    if (home == nullptr || *home == 0) {
        err << "zandrel: HOME is not set, so there is no ~/.xscreensaver to add to\n";
        return 1;
    }
    const std::string shown = std::string(home) + "/.xscreensaver";
    std::string path = shown;
    // A link (a dotfile kept elsewhere) stays one: its target is what is rewritten.
    std::error_code failure;
    if (std::filesystem::is_symlink(path, failure)) {
        const std::filesystem::path real = std::filesystem::canonical(path, failure);
        if (failure) {
            err << "zandrel: " << quoted(shown)
                << " is a link to a file that cannot be reached: " << failure.message() << "\n";
            return 1;
        }
        path = real.string();
    }
    errno = 0;
    std::optional<std::string> text = read_text(path);
    const bool creating = !text && errno == ENOENT;
    if (!text && !creating) {
        err << "zandrel: cannot read " << quoted(shown) << ": " << std::strerror(errno) << "\n";
        return 1;
    }

    std::string defaults_list;
    std::string defaults_file;
    if (creating || !programs_resource(*text)) {
        for (const std::string& file : defaults_files) {
            const std::optional<std::string> defaults = read_text(file);
            if (!defaults) continue;
            if (std::optional<std::string> list = programs_resource(*defaults)) {
                defaults_list = *list;
                defaults_file = file;
                break;
            }
        }
        if (defaults_file.empty()) {
            err << "zandrel: no list of programs in XScreenSaver's defaults (looked in";
            for (const std::string& file : defaults_files)
                err << ' ' << quoted(file);
            err << "); is xscreensaver installed?\n";
            return 1;
        }
    }
    if (creating) {
        text =
            "# XScreenSaver's settings, begun by zandrel --add-to-xscreensaver with the\n"
            "# list of programs in " +
            defaults_file +
            ".\n"
            "# The daemon takes what is not set here from that file.\n";
    }

    const ProgramsEdit edit = add_to_programs(*text, defaults_list);
    if (edit.already) {
        out << "zandrel is already number " << edit.number << " in the programs list of " << shown
            << "; nothing was changed.\n";
        if (!edit.enabled) {
            out << "It is marked off with '-': tick it in xscreensaver-settings, or take the '-' "
                   "away.\n";
        }
        return 0;
    }
    std::string error;
    if (!write_file_safely(path, edit.text.data(), edit.text.size(), error)) {
        err << "zandrel: " << error << "\n";
        return 1;
    }
    if (creating) {
        out << "Made " << shown << " with XScreenSaver's list of programs from " << defaults_file
            << " and, as number " << edit.number << " at its end, the line\n";
    } else {
        out << "Added to the programs list of " << shown << ", as number " << edit.number
            << " at its end, the line\n";
    }
    out << "    " << xscreensaver_entry << " \\n\n"
        << "The daemon reads the file again by itself: xscreensaver-settings lists Zandrel, and\n"
        << "xscreensaver-command -select " << edit.number << " shows it now.\n";
    if (creating) {
        out << "To undo: rm " << shown << "\n";
    } else {
        out << "To undo: untick Zandrel in xscreensaver-settings, or take that line out of the "
               "list again";
        if (edit.joined)
            out << "\n(and the '\\' this command put at the end of the line before it)";
        out << ".\n";
    }
    return 0;
}

}  // namespace zandrel
