// zandrel --add-to-xscreensaver: puts one entry for zandrel at the end of the programs list
// in ~/.xscreensaver, the only list XScreenSaver's daemon and settings dialog offer. The
// text is changed in one place only: everything else in the file, comments too, stays.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zandrel {

// The entry as it stands in the list.
inline constexpr const char* xscreensaver_entry = "zandrel --root";

struct ProgramsEdit {
    std::string text;      // the whole file after the edit (the same text when already listed)
    bool already = false;  // an entry running zandrel was there, so nothing changed
    bool enabled = true;   // that entry, or the new one, is not marked off with '-'
    int number = 0;        // its place in the list, from 1, as xscreensaver-command -select counts
    bool joined = false;   // the line before the new one got a '\' to continue the list
};

// The programs resource of a resource file's text: its value's lines, from the one that names
// it ("programs:" or "*programs:") to the one that does not continue; nothing when absent.
std::optional<std::string> programs_resource(const std::string& text);

// Adds the entry at the end of the programs list of a ~/.xscreensaver text, unless one running
// zandrel is there already. A text without a list gets defaults_list (a programs_resource of
// the daemon's defaults) with the entry at its end, after the text's own lines.
ProgramsEdit add_to_programs(const std::string& text, const std::string& defaults_list);

// The command: edits home/.xscreensaver, or makes it from the first of defaults_files that
// can be read, through the safe writer, and says on out what it did and how to undo it.
// 0, or 1 with one line on err.
int add_to_xscreensaver(const char* home, const std::vector<std::string>& defaults_files,
                        std::ostream& out, std::ostream& err);

// Where Debian and other systems keep the daemon's defaults.
const std::vector<std::string>& xscreensaver_defaults_files();

}  // namespace zandrel
