#include "desktop/xscreensaver_list.h"

#include "base/home_file.h"
#include "base/safe_file.h"
#include "base/text.h"

#include <cstdio>

namespace zandrel {

namespace {

// What the daemon's reading takes as blanks (the C library's isspace).
constexpr std::string_view spaces = " \t\n\v\f\r";

constexpr std::string_view stripped(std::string_view text) {
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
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

// \n, \r and \t stand for their characters, any other byte after a '\' for itself; a '\' at
// the very end ends the text there.
std::string unescaped(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            result += text[i];
            continue;
        }
        if (++i == text.size()) break;
        result += text[i] == 'n' ? '\n' : text[i] == 'r' ? '\r' : text[i] == 't' ? '\t' : text[i];
    }
    return result;
}

// One line as the daemon reads it, continuations joined: where it stands in the text, and
// what it says once its escapes are read.
struct DaemonLine {
    size_t begin;
    size_t end;
    std::string text;
};

// The daemon reads ~/.xscreensaver with fgets into a buffer of 1024 bytes that grows by 1024
// for each further piece of a line. A piece that ends in '\' and a line end is joined to the
// next without either, but so is a full piece whose last byte but one is a '\': both bytes are
// dropped then. A line of two bytes or less is never continued.
std::vector<DaemonLine> daemon_lines(std::string_view text) {
    std::vector<DaemonLine> lines;
    size_t at = 0;
    // fgets(buffer, size): at most size - 1 bytes, up to and with a line end.
    const auto take = [&](size_t most, std::string& into) {
        if (at >= text.size()) return false;
        size_t n = 0;
        while (n < most && at + n < text.size()) {
            if (text[at + n++] == '\n') break;
        }
        into.append(text.substr(at, n));
        at += n;
        return true;
    };
    while (at < text.size()) {
        const size_t begin = at;
        size_t size = 1024;
        std::string line;
        take(size - 2, line);
        while (line.size() > 2 && (line.back() != '\n' || line[line.size() - 2] == '\\')) {
            if (line[line.size() - 2] == '\\') line.resize(line.size() - 2);
            size += 1024;
            if (!take(size - line.size() - 2, line)) break;
        }
        lines.push_back({begin, at, unescaped(line)});
    }
    return lines;
}

// What makes the daemon read a text otherwise than it looks: a NUL byte (the rest of its line
// is lost), or a line whose last '\' has blanks or a carriage return after it (no
// continuation, as the one who wrote it meant). Empty when there is none.
std::string doubt_of(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string at = "line " + std::to_string(i + 1);
        if (line.find('\0') != std::string_view::npos) {
            return at +
                   " holds a NUL byte: XScreenSaver reads nothing of the line after it, "
                   "and takes the next line as the rest of it";
        }
        const size_t last = line.find_last_not_of(" \t\r");
        if (last == std::string_view::npos || last + 1 == line.size() || line[last] != '\\')
            continue;
        if (line.find('\r', last) != std::string_view::npos) {
            return at +
                   " ends in '\\' and a carriage return (Windows line ends), which XScreenSaver "
                   "does not take as going on to the next line";
        }
        return at +
               " ends in '\\' and then a blank; XScreenSaver goes on to the next line only after "
               "a '\\' that is the very last character of a line";
    }
    return {};
}

// One entry: [-] [visual:] ["label"] command ARGS. True when its command is zandrel (by any
// folder); enabled says whether it is not marked off.
bool runs_zandrel(std::string_view entry, bool& enabled) {
    entry = stripped(entry);
    enabled = entry.empty() || entry[0] != '-';
    if (!enabled) entry = stripped(entry.substr(1));
    // A visual ("GL:"): a first word, up to a quote or a blank, with a colon in it.
    const std::string_view head = entry.substr(0, entry.find_first_of("\" \t"));
    if (const size_t colon = head.find(':'); colon != std::string_view::npos)
        entry = stripped(entry.substr(colon + 1));
    if (!entry.empty() && entry[0] == '"') {
        const size_t close = entry.find('"', 1);
        entry = close == std::string_view::npos ? std::string_view{}
                                                : stripped(entry.substr(close + 1));
    }
    std::string_view word = entry.substr(0, entry.find_first_of(spaces));
    const size_t slash = word.rfind('/');
    if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
    return word == "zandrel";
}

// Whether a value's text ends in an escaped line end: an 'n' after an odd run of '\'.
bool ends_in_newline(std::string_view value) {
    if (value.empty() || value.back() != 'n') return false;
    size_t backslashes = 0;
    for (size_t i = value.size() - 1; i > 0 && value[i - 1] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

// The text with the entry after the last entry of list (the definition that counts): the
// last line that holds one gets the "\n" it may lack and a '\' to go on, and the entry comes
// on a line of its own after it, indented as that one.
std::string with_entry(std::string_view text, const ProgramsList& list, std::string& joined) {
    const std::string_view region = text.substr(list.begin, list.end - list.begin);
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(region))
        lines.emplace_back(line);
    const size_t colon = lines[0].find(':') + 1;
    const auto continued = [&](size_t i) { return !lines[i].empty() && lines[i].back() == '\\'; };
    // Line i's part of the value (after the name on the first line, where start says it
    // begins), without a continuing '\' and the blanks before that.
    const auto value_of = [&](size_t i, size_t& start) {
        std::string_view line = lines[i];
        start = i == 0 ? colon : 0;
        if (continued(i)) line.remove_suffix(1);
        line = line.substr(start);
        const size_t last = line.find_last_not_of(spaces);
        return last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
    };
    size_t holder = lines.size();
    for (size_t i = lines.size(); i-- > 0;) {
        size_t start = 0;
        if (!stripped(value_of(i, start)).empty()) {
            holder = i;
            break;
        }
    }
    std::string indent = "\t\t\t\t";
    size_t after = 0;
    if (holder == lines.size()) {
        // An empty list: the entry goes on the line after the name.
        lines[0] = lines[0].substr(0, colon) + "\t\\";
    } else {
        size_t start = 0;
        const std::string_view value = value_of(holder, start);
        std::string& line = lines[holder];
        const size_t end = start + value.size();
        if (holder > 0) {
            const size_t at = line.find_first_not_of(" \t");
            if (at > 0 && at != std::string::npos) indent = line.substr(0, at);
        }
        if (!ends_in_newline(value)) joined = " \\n";
        if (!continued(holder)) {
            joined += '\\';
            line = line.substr(0, end) + joined;
        } else {
            line = line.substr(0, end) + joined + line.substr(end);
        }
        after = holder;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                 indent + xscreensaver_entry + " \\n");
    std::string result(text.substr(0, list.begin));
    result += join_lines(lines);
    // A last line without a line end keeps lacking one, unless it is ours.
    if (!region.empty() && region.back() != '\n' && after + 2 < lines.size()) result.pop_back();
    result += text.substr(list.end);
    return result;
}

}  // namespace

ProgramsList read_programs(std::string_view text) {
    ProgramsList list;
    list.doubt = doubt_of(text);
    for (const DaemonLine& line : daemon_lines(text)) {
        const std::string_view key = stripped(line.text);
        if (key.empty() || key[0] == '#' || key[0] == '!' || key[0] == ';') continue;
        const size_t colon = key.find(':');
        // A line without a colon is one the daemon calls unparsable and passes over; its own
        // names match in any case.
        if (colon == std::string_view::npos || lower(key.substr(0, colon)) != "programs") continue;
        list.found = true;
        list.begin = line.begin;
        list.end = line.end;
        list.entries.clear();
        for (std::string_view entry : split_lines(key.substr(colon + 1))) {
            if (!stripped(entry).empty()) list.entries.emplace_back(stripped(entry));
        }
    }
    return list;
}

std::optional<std::string> programs_resource(const std::string& text) {
    const std::vector<std::string_view> lines = split_lines(text);
    for (size_t first = 0; first < lines.size(); ++first) {
        std::string_view name = stripped(lines[first]);
        if (!name.empty() && name[0] == '*') name.remove_prefix(1);
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos || stripped(name.substr(0, colon)) != "programs")
            continue;
        std::string resource;
        size_t last = first;
        while (!lines[last].empty() && lines[last].back() == '\\' && last + 1 < lines.size())
            ++last;
        for (size_t i = first; i <= last; ++i)
            resource += std::string(lines[i]) + '\n';
        return resource;
    }
    return std::nullopt;
}

ProgramsEdit add_to_programs(const std::string& text, const std::string& defaults_list) {
    ProgramsEdit edit;
    edit.text = text;
    ProgramsList list = read_programs(text);
    if (!list.doubt.empty()) {
        edit.refused = list.doubt;
        return edit;
    }
    std::string base = text;
    if (!list.found) {
        // The daemon's own list, under the user's name for the resource, after a blank line
        // that ends whatever the text's last line continues.
        std::string own = defaults_list;
        const size_t star = own.find_first_not_of(" \t");
        if (star != std::string::npos && own[star] == '*') own.erase(0, star + 1);
        if (!base.empty() && base.back() != '\n') base += '\n';
        if (!base.empty() && !stripped(split_lines(base).back()).empty()) base += '\n';
        base += own;
        list = read_programs(base);
        if (!list.found || !list.doubt.empty() || list.entries != read_programs(own).entries) {
            edit.refused = "the list of XScreenSaver's defaults does not read as it stands there";
            return edit;
        }
    }
    for (size_t i = 0; i < list.entries.size(); ++i) {
        bool enabled = true;
        if (runs_zandrel(list.entries[i], enabled)) {
            edit.already = true;
            edit.enabled = enabled;
            edit.number = static_cast<int>(i) + 1;
            return edit;
        }
    }
    // At the end of the list, so that the places of the entries there (and a "selected:"
    // naming one) stay as they were.
    const std::string edited = with_entry(base, list, edit.joined);
    std::vector<std::string> want = list.entries;
    want.emplace_back(xscreensaver_entry);
    const ProgramsList after = read_programs(edited);
    if (!after.found || !after.doubt.empty() || after.entries != want) {
        edit.joined.clear();
        edit.refused = "the list would not read as it should with the entry added";
        return edit;
    }
    edit.text = edited;
    edit.number = static_cast<int>(want.size());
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
constexpr int most_readings = 5;  // of a file that changes while it is edited

// The file the edit replaces, and what it held.
struct ListFile {
    std::string path;       // ~/.xscreensaver, or the file a link there leads to
    bool creating = false;  // there is none yet
    HomeFile file;
};

bool inside(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Finds and reads the file to edit on the terms of add_to_xscreensaver; false with the line
// for err.
bool read_list_file(const std::string& home, const std::string& shown, ListFile& list,
                    std::string& error) {
    const uint32_t me = acting_user();
    const std::optional<uint32_t> home_owner = owner_of(home);
    if (!home_owner) {
        error = "cannot reach the home folder " + quoted_path(home);
        return false;
    }
    // Root edits a user's file for that user only; anyone else only their own.
    const uint32_t owner = me == 0 ? *home_owner : me;
    const std::string whose = me == 0 && owner != 0 ? user_name(owner) + ", whose home it is"
                                                    : user_name(owner) + ", who runs zandrel";
    std::string why;
    list.path = shown;
    HomeRead read = read_home_file(shown, largest_file, false, owner, list.file, why);
    std::string named = quoted_path(shown);
    if (read == HomeRead::link) {
        const std::optional<std::string> target = real_path(shown, why);
        if (!target) {
            error = named + " is a link to a file that cannot be reached: " + why;
            return false;
        }
        const std::optional<std::string> real_home = me == 0 ? real_path(home, why) : std::nullopt;
        if (me == 0 && (!real_home || !inside(*target, *real_home))) {
            error = named + " is a link to " + quoted_path(*target) + ", outside " +
                    quoted_path(home) + "; as root zandrel follows no link out of the home";
            return false;
        }
        list.path = *target;
        named = quoted_path(shown) + " (a link to " + quoted_path(*target) + ")";
        read = read_home_file(*target, largest_file, false, owner, list.file, why);
    }
    switch (read) {
        case HomeRead::text:
            break;
        case HomeRead::missing:
            if (list.path == shown && owner == me) {
                list.creating = true;
                return true;
            }
            error = list.path != shown ? named + " changed while the link was followed"
                                       : "there is no " + named +
                                             ", and as root zandrel makes none in the home of " +
                                             user_name(owner) + ": run it as " + user_name(owner);
            return false;
        case HomeRead::link:
            error = named + " changed while the link was followed";
            return false;
        case HomeRead::not_regular:
            error = named + " is " + why +
                    ", not a regular file; zandrel reads and edits only a regular file there";
            return false;
        case HomeRead::not_owned:
            error = named + " belongs to " + user_name(list.file.owner) + ", not to " + whose +
                    "; zandrel edits no file of another user";
            return false;
        case HomeRead::too_large:
            error = named + " is larger than 16 MiB, too large to be a file of settings";
            return false;
        case HomeRead::failed:
            error = "cannot read " + named + ": " + why;
            return false;
    }
    if ((list.file.mode & 0200) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", list.file.mode & 07777);
        error = named + " is read-only (mode " + mode + "), so zandrel leaves it as it is; to " +
                "let it add itself there: chmod u+w " + shell_word(list.path);
        return false;
    }
    return true;
}

}  // namespace

int add_to_xscreensaver(const char* home, const std::vector<std::string>& defaults_files,
                        std::ostream& out, std::ostream& err,
                        const std::function<void()>& after_read) {
    if (home == nullptr || *home == 0) {
        err << "zandrel: HOME is not set, so there is no ~/.xscreensaver to add to\n";
        return 1;
    }
    const std::string shown = std::string(home) + "/.xscreensaver";
    for (int reading = 1;; ++reading) {
        ListFile list;
        std::string error;
        if (!read_list_file(home, shown, list, error)) {
            err << "zandrel: " << error << "\n";
            return 1;
        }
        if (after_read) after_read();

        std::string text = list.file.text;
        std::string defaults_list;
        std::string defaults_file;
        const bool own_list = !list.creating && read_programs(text).found;
        if (!own_list) {
            for (const std::string& file : defaults_files) {
                HomeFile defaults;
                std::string why;
                if (read_home_file(file, largest_file, true, std::nullopt, defaults, why) !=
                    HomeRead::text)
                    continue;
                if (std::optional<std::string> found = programs_resource(defaults.text)) {
                    defaults_list = *found;
                    defaults_file = file;
                    break;
                }
            }
            if (defaults_file.empty()) {
                err << "zandrel: no list of programs in XScreenSaver's defaults (looked in";
                for (const std::string& file : defaults_files)
                    err << ' ' << quoted_path(file);
                err << "); is xscreensaver installed?\n";
                return 1;
            }
        }
        if (list.creating) {
            text =
                "# XScreenSaver's settings, begun by zandrel --add-to-xscreensaver with the\n"
                "# list of programs in " +
                defaults_file +
                ".\n"
                "# The daemon takes what is not set here from that file.\n";
        }

        const ProgramsEdit edit = add_to_programs(text, defaults_list);
        if (!edit.refused.empty()) {
            err << "zandrel: cannot add zandrel to the list in " << quoted_path(shown)
                << " for certain: " << edit.refused << "; nothing was changed\n";
            return 1;
        }
        if (edit.already) {
            out << "zandrel is already number " << edit.number << " in the programs list of "
                << quoted_path(own_list ? shown : defaults_file) << "; nothing was changed.\n";
            if (!edit.enabled) {
                out << "It is marked off with '-': tick it in xscreensaver-settings, or take the "
                       "'-' away.\n";
            }
            return 0;
        }
        // Another program's change since the reading (the settings dialog's, an editor's)
        // would be lost: then the file is read again, and the entry added to that.
        const auto unchanged = [&] { return identity_at(list.path) == list.file.identity; };
        if (!write_file_safely(list.path, edit.text.data(), edit.text.size(), error, unchanged)) {
            if (!error.empty()) {
                err << "zandrel: " << error << "\n";
                return 1;
            }
            if (reading < most_readings) continue;
            err << "zandrel: " << quoted_path(shown) << " changed each of the " << most_readings
                << " times it was read and edited; nothing was changed\n";
            return 1;
        }

        if (list.creating) {
            out << "Made " << quoted_path(shown) << " with XScreenSaver's list of programs from "
                << quoted_path(defaults_file) << " and, as number " << edit.number
                << " at its end, the line\n";
        } else {
            out << "Added to the programs list of " << quoted_path(shown) << ", as number "
                << edit.number << " at its end, the line\n";
        }
        out << "    " << xscreensaver_entry << " \\n\n"
            << "The daemon reads the file again by itself: xscreensaver-settings lists Zandrel, "
               "and\n"
            << "xscreensaver-command -select " << edit.number << " shows it now.\n";
        if (list.creating) {
            out << "To undo: rm " << shell_word(shown) << "\n";
        } else {
            out << "To undo: untick Zandrel in xscreensaver-settings, or take that line out of "
                   "the list again";
            if (!edit.joined.empty()) {
                out << "\n(and the '" << edit.joined
                    << "' this command put at the end of the line before it)";
            }
            out << ".\n";
        }
        const std::vector<long> dialogs =
            processes_running({"xscreensaver-settings", "xscreensaver-demo"},
                              list.creating ? acting_user() : list.file.owner);
        if (!dialogs.empty()) {
            err << "zandrel: xscreensaver-settings is open (process " << dialogs[0]
                << "): its next change writes its own copy of the list over this one, without "
                   "Zandrel. To keep Zandrel, quit it before changing anything in it and open it "
                   "anew (after such a change, run this command again).\n";
        }
        return 0;
    }
}

}  // namespace zandrel
