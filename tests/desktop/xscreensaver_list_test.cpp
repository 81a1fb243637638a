#include "desktop/xscreensaver_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace zandrel {
namespace {

const std::string defaults_file_text =
    "! the daemon's defaults\n"
    "*mode:\t\trandom\n"
    "*programs:\t\\\n"
    "\t\t\t\tmaze --root\t\t\\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

// One entry more at the end of the list, and nothing else of the file changed; an entry that
// runs zandrel, in any of the forms an entry takes, is never added twice.
TEST(XScreenSaverListTest, AddsOneEntryAtTheEndAndKeepsEverythingElse) {
    const std::string defaults = *programs_resource(defaults_file_text);
    struct Case {
        const char* name;
        std::string text;
        std::string want;  // the text after the edit
        int number;
        bool already;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"the last entry ends the list",
         "# mine\nmode: one\nselected: 1\nprograms:\t\\\n  a --root \\n\\\n  b -x \\n\nlock: "
         "True\n",
         "# mine\nmode: one\nselected: 1\nprograms:\t\\\n  a --root \\n\\\n  b -x \\n\\\n"
         "  zandrel --root \\n\nlock: True\n",
         3, false, true},
        {"a blank line ends the list", "programs:\t\\\n\tone \\n\\\n\n! after\n",
         "programs:\t\\\n\tone \\n\\\n\tzandrel --root \\n\n\n! after\n", 2, false, true},
        {"one entry on the resource's own line, no \\n, no line end", "programs: solo -root",
         "programs: solo -root \\n\\\n\t\t\t\tzandrel --root \\n\n", 2, false, true},
        {"an empty list", "programs:\nfade: False\n",
         "programs:\t\\\n\t\t\t\tzandrel --root \\n\nfade: False\n", 1, false, true},
        {"no list: the defaults' list after the user's lines", "# mine\nfade: False\n",
         "# mine\nfade: False\n\nprograms:\t\\\n\t\t\t\tmaze --root\t\t\\n\\\n"
         "- GL: \t\t\t\tsuperquadrics --root\t\\n\\\n\t\t\t\tzandrel --root \\n\n",
         3, false, true},
        {"already there by a path, with a label and a visual",
         "programs: \\\n a \\n\\\n  default: \"Mine\"  /usr/bin/zandrel --root --cycle 5 \\n\\\n "
         "b\n",
         "", 2, true, true},
        {"already there, marked off", "programs: \\\n - zandrel --root \\n\n", "", 1, true, false},
        {"a hack whose name only starts so is another program",
         "*programs: \\\n  zandreloid --root \\n\n",
         "*programs: \\\n  zandreloid --root \\n\\\n  zandrel --root \\n\n", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsEdit edit = add_to_programs(c.text, defaults);
        EXPECT_EQ(edit.already, c.already);
        EXPECT_EQ(edit.enabled, c.enabled);
        EXPECT_EQ(edit.number, c.number);
        EXPECT_EQ(edit.text, c.already ? c.text : c.want);
        // Once is enough: the edited text already lists it at the same place.
        const ProgramsEdit again = add_to_programs(edit.text, defaults);
        EXPECT_TRUE(again.already);
        EXPECT_EQ(again.number, c.number);
        EXPECT_EQ(again.text, edit.text);
    }
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The command on a home without the file, with it, and without the daemon's defaults: what it
// writes, what it says, and that a link stays a link.
TEST(XScreenSaverListTest, TheCommandMakesOrEditsTheFileAndSaysHowToUndoIt) {
    test::ScratchDir dir;
    const std::filesystem::path defaults = dir.path / "XScreenSaver";
    std::ofstream(defaults) << defaults_file_text;
    const std::string home = (dir.path / "home").string();
    std::filesystem::create_directory(home);
    const std::filesystem::path file = dir.path / "home" / ".xscreensaver";

    std::ostringstream out, err;
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {(dir.path / "none").string(), defaults.string()},
                                  out, err),
              0);
    EXPECT_EQ(err.str(), "");
    const std::string made = read_all(file);
    EXPECT_NE(made.find("maze --root"), std::string::npos);
    EXPECT_NE(made.find("zandrel --root \\n\n"), std::string::npos);
    EXPECT_NE(out.str().find("-select 3"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("To undo: rm " + file.string()), std::string::npos) << out.str();

    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {defaults.string()}, out, err), 0);
    EXPECT_EQ(read_all(file), made);
    EXPECT_NE(out.str().find("already number 3"), std::string::npos) << out.str();

    // A file kept elsewhere behind a link: the link stays and its target gets the entry.
    const std::filesystem::path kept = dir.path / "kept";
    std::ofstream(kept) << "programs: \\\n  mine \\n\n";
    std::filesystem::remove(file);
    std::filesystem::create_symlink(kept, file);
    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {}, out, err), 0) << err.str();
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_all(kept), "programs: \\\n  mine \\n\\\n  zandrel --root \\n\n");
    EXPECT_NE(out.str().find("the line before it"), std::string::npos) << out.str();

    // No file, no defaults: nothing is written, and the error says where it looked.
    std::filesystem::remove(file);
    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {(dir.path / "none").string()}, out, err), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(err.str().find("none'"), std::string::npos) << err.str();
    err.str("");
    EXPECT_EQ(add_to_xscreensaver(nullptr, {defaults.string()}, out, err), 1);
    EXPECT_NE(err.str().find("HOME is not set"), std::string::npos);
}

}  // namespace
}  // namespace zandrel
