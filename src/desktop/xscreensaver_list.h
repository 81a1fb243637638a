// zandrel --add-to-xscreensaver: puts one entry for zandrel at the end of the programs list
// in ~/.xscreensaver, the only list XScreenSaver's daemon and settings dialog offer. The
// text is changed in one place only: everything else in the file, comments too, stays.
//
// The file is read as the daemon reads it, so that the number reported is the one the daemon
// has: a line goes on to the next only where '\' is its very last byte, escapes such as \n
// are read over the whole joined line, the name before the colon must be "programs" (in any
// case; "*programs" there is no resource of the daemon's), and of two definitions the last
// counts. A file whose list cannot be read for certain is left as it is, with the reason.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The entry as it stands in the list.
inline constexpr const char* xscreensaver_entry = "zandrel --root";

// The programs list of a ~/.xscreensaver text as the daemon has it.
struct ProgramsList {
    bool found = false;                // the text defines it (else the daemon's defaults count)
    std::vector<std::string> entries;  // in order, each trimmed, blank ones left out:
                                       // xscreensaver-command -select N runs entries[N - 1]
    size_t begin = 0;                  // the bytes of the definition that counts (the last),
    size_t end = 0;                    // from its first line to its end
    std::string doubt;                 // why the list cannot be read for certain; empty if it can
};

ProgramsList read_programs(std::string_view text);

struct ProgramsEdit {
    std::string text;      // the whole file after the edit (the same text when not changed)
    bool already = false;  // an entry running zandrel was there, so nothing changed
    bool enabled = true;   // that entry, or the new one, is not marked off with '-'
    int number = 0;        // its place in the list, from 1, as xscreensaver-command -select counts
    std::string joined;    // what was put at the end of the line before the new one, if anything
    std::string refused;   // why the text was left alone; empty when it lists zandrel now
};

// The programs resource of the daemon's defaults file (an X resource file, "*programs:"):
// its value's lines, from the one that names it to the one that does not continue.
std::optional<std::string> programs_resource(const std::string& text);

// Adds the entry at the end of the programs list of a ~/.xscreensaver text, unless one running
// zandrel is there already. A text without a list gets defaults_list (a programs_resource of
// the daemon's defaults) with the entry at its end, after the text's own lines. The edited
// text is read again as the daemon reads it: its list must be the old one and the entry.
ProgramsEdit add_to_programs(const std::string& text, const std::string& defaults_list);

// The command: edits home/.xscreensaver, or makes it from the first of defaults_files that
// can be read, through the safe writer, and says on out what it did and how to undo it.
// 0, or 1 with one line on err. The file is edited only when it is a regular file of the
// caller's (as root: of the home's owner, and inside the home), not read-only; a link there
// is followed on the same terms. A file that changed while it was edited is read and edited
// again. after_read runs after each reading (a test changes the file there).
int add_to_xscreensaver(const char* home, const std::vector<std::string>& defaults_files,
                        std::ostream& out, std::ostream& err,
                        const std::function<void()>& after_read = {});

// Where Debian and other systems keep the daemon's defaults.
const std::vector<std::string>& xscreensaver_defaults_files();

}  // namespace zandrel
