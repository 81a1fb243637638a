#include "desktop/xscreensaver_list.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

const std::string defaults_file_text =
    "! the daemon's defaults\n"
    "*mode:\t\trandom\n"
    "*programs:\t\\\n"
    "\t\t\t\tmaze --root\t\t\\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

const std::string defaults_after =  // the defaults' list with the entry, after a text's lines
    "programs:\t\\\n\t\t\t\tmaze --root\t\t\\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\\n\\\n\t\t\t\tzandrel --root \\n\n";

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
        {"the last entry ends in a bare \\, then a blank line",
         "programs:\t\\\n  maze --root \\n\\\n  xclock -root \\\n\nlock: True\n",
         "programs:\t\\\n  maze --root \\n\\\n  xclock -root \\n \\\n  zandrel --root \\n\n\n"
         "lock: True\n",
         3, false, true},
        {"one entry on the resource's own line, no \\n, no line end", "programs: solo -root",
         "programs: solo -root \\n\\\n\t\t\t\tzandrel --root \\n\n", 2, false, true},
        {"an escaped '\\' before the n is no line end", "programs: a\\\\n\n",
         "programs: a\\\\n \\n\\\n\t\t\t\tzandrel --root \\n\n", 2, false, true},
        {"an empty list", "programs:\nfade: False\n",
         "programs:\t\\\n\t\t\t\tzandrel --root \\n\nfade: False\n", 1, false, true},
        {"no list: the defaults' list after the user's lines", "# mine\nfade: False\n",
         "# mine\nfade: False\n\n" + defaults_after, 3, false, true},
        {"two lists: the daemon takes the last",
         "programs: a \\n\nlock: True\nprograms: \\\n  b \\n\\\n  c \\n\n",
         "programs: a \\n\nlock: True\nprograms: \\\n  b \\n\\\n  c \\n\\\n  zandrel --root \\n\n",
         3, false, true},
        {"programs: inside another resource's continuation is no list",
         "textLiteral: hello \\\nprograms: mine \\n\n",
         "textLiteral: hello \\\nprograms: mine \\n\n\n" + defaults_after, 3, false, true},
        {"*programs: is no resource of ~/.xscreensaver", "*programs: \\\n  mine \\n\n",
         "*programs: \\\n  mine \\n\n\n" + defaults_after, 3, false, true},
        {"the name in capitals", "PROGRAMS: one \\n\n",
         "PROGRAMS: one \\n\\\n\t\t\t\tzandrel --root \\n\n", 2, false, true},
        {"already there by a path, with a label and a visual",
         "programs: \\\n a \\n\\\n  default: \"Mine\"  /usr/bin/zandrel --root --cycle 5 \\n\\\n "
         "b\n",
         "", 2, true, true},
        {"already there, marked off", "programs: \\\n - zandrel --root \\n\n", "", 1, true, false},
        {"a hack whose name only starts so is another program",
         "programs: \\\n  zandreloid --root \\n\n",
         "programs: \\\n  zandreloid --root \\n\\\n  zandrel --root \\n\n", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsEdit edit = add_to_programs(c.text, defaults);
        EXPECT_EQ(edit.refused, "");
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

// The daemon's own reading, case by case as XScreenSaver 6.06 was seen to read these files
// (-select N for each N): the list it has, or none.
TEST(XScreenSaverListTest, ReadsTheListAsTheDaemonDoes) {
    const std::string long_line = [] {
        // A first piece of 1022 bytes whose last byte but one is a '\': both go.
        std::string line = "programs: ha ";
        line += std::string(1020 - line.size(), 'x') + "\\Qrest\\n\n";
        return line;
    }();
    const struct {
        const char* name;
        std::string text;
        bool found;
        std::vector<std::string> entries;
    } cases[] = {
        {"entries cut at \\n, blank ones left out",
         "programs: \\\n ha 1 \\n\\\n \\n\\\n\\t\\n\\\n hb\\x 2 \\n\n",
         true,
         {"ha 1", "hbx 2"}},
        {"a line of a lone '\\' continues nothing", "\\\nprograms: \\\n ha \\n\n", true, {"ha"}},
        {"a comment that goes on takes the next line", "# c \\\nprograms: ha \\n\n", false, {}},
        {"a '\\' after a '\\' still goes on",
         "programs: \\\n ha 1 \\\\\n hb 2 \\n\n",
         true,
         {"ha 1  hb 2"}},
        {"comments inside the list are entries",
         "programs: \\\n ha \\n\\\n# hc \\n\\\n hb \\n\n",
         true,
         {"ha", "# hc", "hb"}},
        {"escapes read before the name", "pro\\grams: ha \\n\n", true, {"ha"}},
        {"a blank before the colon makes another name", "programs : ha \\n\n", false, {}},
        {"a line after the list that does not go on is no part of it",
         "programs: \\\n ha \\n\\\n hb \\n\\\n\n hc \\n\n",
         true,
         {"ha", "hb"}},
        {"a long line's pieces", long_line, true, {"ha " + std::string(1007, 'x') + "rest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsList list = read_programs(c.text);
        EXPECT_EQ(list.doubt, "");
        EXPECT_EQ(list.found, c.found);
        EXPECT_EQ(list.entries, c.entries);
    }
}

// A file that the daemon reads otherwise than it looks is left alone, with the line and why.
TEST(XScreenSaverListTest, RefusesAFileWhoseListCannotBeReadForCertain) {
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"Windows line ends", "programs:\t\\\r\n  maze --root \\n\\\r\n  b \\n\r\n",
         "line 1 ends in '\\' and a carriage return (Windows line ends)"},
        {"a blank after the '\\'", "programs:\t\\\n  maze --root \\n\\ \n  b \\n\n",
         "line 2 ends in '\\' and then a blank"},
        {"a NUL byte", std::string("lock: True\nprograms: a \\n\\\n b\0c \\n\n", 33),
         "line 3 holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsEdit edit = add_to_programs(c.text, "");
        EXPECT_EQ(edit.refused.rfind(c.reason, 0), 0u) << edit.refused;
        EXPECT_EQ(edit.text, c.text);
        EXPECT_EQ(edit.number, 0);
    }
}

// The command on a home without the file, with it, and without the daemon's defaults: what it
// writes, what it says, and that a link stays a link.
TEST(XScreenSaverListTest, TheCommandMakesOrEditsTheFileAndSaysHowToUndoIt) {
    test::ScratchDir dir;
    const fs::path defaults = dir.path / "XScreenSaver";
    std::ofstream(defaults) << defaults_file_text;
    const std::string home = (dir.path / "home").string();
    fs::create_directory(home);
    const fs::path file = dir.path / "home" / ".xscreensaver";

    std::ostringstream out, err;
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {(dir.path / "none").string(), defaults.string()},
                                  out, err),
              0);
    EXPECT_EQ(err.str(), "");
    const std::string made = test::read_file(file);
    EXPECT_NE(made.find("maze --root"), std::string::npos);
    EXPECT_NE(made.find("zandrel --root \\n\n"), std::string::npos);
    EXPECT_NE(out.str().find("-select 3"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("To undo: rm '" + file.string() + "'"), std::string::npos)
        << out.str();

    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {defaults.string()}, out, err), 0);
    EXPECT_EQ(test::read_file(file), made);
    EXPECT_NE(out.str().find("already number 3"), std::string::npos) << out.str();

    // A file kept elsewhere in the home behind a link: the link stays and its target gets the
    // entry.
    fs::create_directory(dir.path / "home" / "dots");
    const fs::path kept = dir.path / "home" / "dots" / "kept";
    std::ofstream(kept) << "programs: \\\n  mine \\n\n";
    fs::remove(file);
    fs::create_symlink(kept, file);
    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {}, out, err), 0) << err.str();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(test::read_file(kept), "programs: \\\n  mine \\n\\\n  zandrel --root \\n\n");
    EXPECT_NE(out.str().find("the line before it"), std::string::npos) << out.str();

    // No file, no defaults: nothing is written, and the error says where it looked.
    fs::remove(file);
    out.str("");
    EXPECT_EQ(add_to_xscreensaver(home.c_str(), {(dir.path / "none").string()}, out, err), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(err.str().find("none'"), std::string::npos) << err.str();
    err.str("");
    EXPECT_EQ(add_to_xscreensaver(nullptr, {defaults.string()}, out, err), 1);
    EXPECT_NE(err.str().find("HOME is not set"), std::string::npos);
}

// What the command did, run in a child process as a given user: a run that hangs is ended
// after 20 s and found out, and the bytes it read (the kernel's count) say whether it read
// with a bound.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    uint64_t bytes_read = 0;
    bool hung = false;
};

uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string word;
    uint64_t count = 0;
    while (io >> word >> count) {
        if (word == "rchar:") return count;
    }
    return 0;
}

Outcome run_command(uid_t user, const fs::path& home, const std::vector<std::string>& defaults,
                    const std::function<void()>& after_read = {}) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        if (user != geteuid() && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                                  setresuid(user, user, user) != 0)) {
            _exit(120);
        }
        std::ostringstream out, err;
        const uint64_t before = bytes_read_so_far();
        const int status = add_to_xscreensaver(home.c_str(), defaults, out, err, after_read);
        const std::string report = std::to_string(status) + ' ' +
                                   std::to_string(bytes_read_so_far() - before) + ' ' +
                                   std::to_string(out.str().size()) + ' ' + out.str() + err.str();
        for (size_t at = 0; at < report.size();) {
            const ssize_t n = write(pipe_ends[1], report.data() + at, report.size() - at);
            if (n <= 0) _exit(121);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    Outcome outcome;
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{pipe_ends[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            outcome.hung = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
        if (n <= 0) break;
        report.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    std::istringstream fields(report);
    size_t out_size = 0;
    if (!outcome.hung && fields >> outcome.status >> outcome.bytes_read >> out_size) {
        const size_t at = static_cast<size_t>(fields.tellg()) + 1;
        outcome.out = report.substr(at, out_size);
        outcome.err = report.substr(at + out_size);
    }
    return outcome;
}

struct FileState {
    std::string text;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};

// Only a small regular file is read: a link is its target's name, anything else its size.
FileState state_of(const fs::path& path) {
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0) return {};
    std::string text = "size " + std::to_string(seen.st_size);
    if (S_ISLNK(seen.st_mode)) text = "-> " + fs::read_symlink(path).string();
    if (S_ISREG(seen.st_mode) && seen.st_size < (1 << 20)) text = test::read_file(path);
    return {text, seen.st_uid, seen.st_gid, seen.st_mode};
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

constexpr uid_t nobody = 65534;
constexpr uid_t other_user = 65533;
constexpr gid_t shadow_group = 42;

// A home of nobody's in a scratch folder that nobody can reach, beside the daemon's defaults
// and whatever stands in for the system's files.
struct Home {
    test::ScratchDir dir;
    fs::path home = dir.path / "home";
    fs::path file = home / ".xscreensaver";
    std::vector<std::string> defaults = {(dir.path / "XScreenSaver").string()};

    Home() {
        chmod(dir.path.c_str(), 0755);
        fs::create_directory(home);
        chown(home.c_str(), nobody, nobody);
        std::ofstream(defaults[0]) << defaults_file_text;
    }
    // A file under the scratch folder.
    fs::path put(const char* name, const std::string& text, uid_t owner, gid_t group,
                 mode_t mode) const {
        const fs::path path = dir.path / name;
        std::ofstream(path) << text;
        chown(path.c_str(), owner, group);
        chmod(path.c_str(), mode);
        return path;
    }
    void link_to(const fs::path& target) const {
        fs::create_symlink(target, file);
        lchown(file.c_str(), nobody, nobody);
    }
};

const std::string own_list = "timeout: 0:10:00\nprograms: \\\n  mine \\n\n";
const std::string own_list_after =
    "timeout: 0:10:00\nprograms: \\\n  mine \\n\\\n  zandrel --root \\n\n";

// The file is edited only when it is a regular file of the caller's (as root: of the home's
// owner, inside the home), and a link there is followed only on the same terms; nothing
// blocks or reads without a bound; what is refused stays exactly as it was; a file replaced
// keeps its owner and group.
TEST(XScreenSaverListTest, EditsOnlyARegularFileOfTheCallersOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
    struct Case {
        const char* name;
        void (*setup)(const Home&);
        uid_t user;           // who runs the command
        const char* reason;   // a part of the line on err; nullptr: the edit is made
        const char* watched;  // the file, under the scratch folder, that stays or gets the entry
    };
    const Case cases[] = {
        {"a link to /etc/passwd, as root",
         [](const Home& h) {
             h.link_to(h.put("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n", 0, 0, 0644));
         },
         0, "; as root zandrel follows no link out of the home", "etc/passwd"},
        {"a link to /etc/shadow, as root",
         [](const Home& h) {
             h.link_to(h.put("etc/shadow", "root:*:19000:0:99999:7:::\n", 0, shadow_group, 0640));
         },
         0, "; as root zandrel follows no link out of the home", "etc/shadow"},
        {"a link to /dev/zero, as root", [](const Home& h) { h.link_to("/dev/zero"); }, 0,
         "outside", "home/.xscreensaver"},
        {"a link to a file of the home's owner outside the home, as root",
         [](const Home& h) { h.link_to(h.put("kept", own_list, nobody, nobody, 0644)); }, 0,
         "outside", "kept"},
        {"a link to a file of root that anyone may write, as nobody",
         [](const Home& h) { h.link_to(h.put("roots", own_list, 0, 0, 0666)); }, nobody,
         "belongs to root, not to nobody, who runs zandrel", "roots"},
        {"a file of another user, as root for the home's owner",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, other_user, 0, 0644); }, 0,
         "belongs to user 65533, not to nobody, whose home it is", "home/.xscreensaver"},
        {"a file of another user that anyone may write, as nobody",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, other_user, 0, 0666); }, nobody,
         "belongs to user 65533, not to nobody, who runs zandrel", "home/.xscreensaver"},
        {"a file of root in nobody's home, as root",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, 0, 0, 0644); }, 0,
         "belongs to root, not to nobody, whose home it is", "home/.xscreensaver"},
        {"no file in nobody's home, as root", [](const Home&) {}, 0,
         "as root zandrel makes none in the home of nobody: run it as nobody",
         "home/.xscreensaver"},
        {"a link that leads nowhere", [](const Home& h) { h.link_to(h.dir.path / "none"); }, nobody,
         "is a link to a file that cannot be reached", "home/.xscreensaver"},
        {"a FIFO",
         [](const Home& h) {
             mkfifo(h.file.c_str(), 0644);
             chown(h.file.c_str(), nobody, nobody);
         },
         nobody, "is a FIFO, not a regular file", "home/.xscreensaver"},
        {"a link to a FIFO in the home",
         [](const Home& h) {
             mkfifo((h.home / "fifo").c_str(), 0644);
             chown((h.home / "fifo").c_str(), nobody, nobody);
             h.link_to(h.home / "fifo");
         },
         nobody, "is a FIFO, not a regular file", "home/fifo"},
        {"a device that never ends, as /dev/zero",
         [](const Home& h) {
             mknod(h.file.c_str(), S_IFCHR | 0644, makedev(1, 5));
             chown(h.file.c_str(), nobody, nobody);
         },
         nobody, "is a character device, not a regular file", "home/.xscreensaver"},
        {"a sparse file of 2 GiB",
         [](const Home& h) {
             h.put("home/.xscreensaver", "", nobody, nobody, 0644);
             truncate(h.file.c_str(), off_t{2} << 30);
         },
         nobody, "is larger than 16 MiB", "home/.xscreensaver"},
        {"a read-only file",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, nobody, nobody, 0444); }, nobody,
         "is read-only (mode 0444), so zandrel leaves it as it is; to let it add itself "
         "there: chmod u+w '",
         "home/.xscreensaver"},
        {"the user's own file, as root",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, nobody, nobody, 0640); }, 0,
         nullptr, "home/.xscreensaver"},
        {"a link inside the home, as root",
         [](const Home& h) {
             fs::create_directory(h.home / "dots");
             h.link_to(h.put("home/dots/xscreensaver", own_list, nobody, nobody, 0644));
         },
         0, nullptr, "home/dots/xscreensaver"},
        {"the caller's own file",
         [](const Home& h) { h.put("home/.xscreensaver", own_list, nobody, nobody, 0644); }, nobody,
         nullptr, "home/.xscreensaver"},
        {"a link to the caller's own file outside the home",
         [](const Home& h) {
             fs::create_directory(h.dir.path / "dots");
             chown((h.dir.path / "dots").c_str(), nobody, nobody);
             h.link_to(h.put("dots/xscreensaver", own_list, nobody, nobody, 0600));
         },
         nobody, nullptr, "dots/xscreensaver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        fs::create_directory(h.dir.path / "etc");
        c.setup(h);
        const fs::path watched = h.dir.path / c.watched;
        const FileState before = state_of(watched);
        const FileState file_before = state_of(h.file);
        const std::set<std::string> names = h.dir.names();
        const std::set<std::string> home_names = names_in(h.home);

        const Outcome outcome = run_command(c.user, h.home, h.defaults);
        ASSERT_FALSE(outcome.hung);
        EXPECT_LT(outcome.bytes_read, uint64_t{17} << 20);
        EXPECT_EQ(h.dir.names(), names);
        EXPECT_EQ(names_in(h.home), home_names);
        if (c.reason != nullptr) {
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.out, "");
            EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
            EXPECT_EQ(state_of(watched), before);
            EXPECT_EQ(state_of(h.file), file_before);
        } else {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(state_of(watched).text, own_list_after);
            EXPECT_EQ(fs::is_symlink(h.file), watched != h.file);
        }
    }
}

// Root editing a user's file leaves it the user's, so that the user's own next save works;
// the safe writer keeps the owner, the group and the mode of the file it replaces.
TEST(XScreenSaverListTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link in the home" : "the file itself");
        Home h;
        fs::create_directory(h.home / "dots");
        const fs::path file = linked ? h.home / "dots" / "xscreensaver" : h.file;
        h.put(linked ? "home/dots/xscreensaver" : "home/.xscreensaver", own_list, nobody,
              shadow_group, 0640);
        if (linked) h.link_to(file);
        const FileState before = state_of(file);
        const Outcome outcome = run_command(0, h.home, h.defaults);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const FileState after = state_of(file);
        EXPECT_EQ(after.text, own_list_after);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, before.mode);
    }
}

// Another program's change between the reading and the writing (the settings dialog's
// timeout, an editor's) is never lost: the file is read again and the entry added to that.
TEST(XScreenSaverListTest, AFileChangedMeanwhileIsReadAgain) {
    test::ScratchDir dir;
    const fs::path home = dir.path;
    const fs::path file = home / ".xscreensaver";
    std::ofstream(file) << own_list;
    int readings = 0;
    const Outcome changed_once = run_command(geteuid(), home, {}, [&] {
        if (++readings > 1) return;
        // As the dialog writes: a new file renamed over the old.
        std::ofstream(home / "new") << "timeout: 0:20:00\nlock: True\nprograms: \\\n  mine \\n\n";
        fs::rename(home / "new", file);
    });
    EXPECT_EQ(changed_once.status, 0) << changed_once.err;
    EXPECT_EQ(test::read_file(file),
              "timeout: 0:20:00\nlock: True\nprograms: \\\n  mine \\n\\\n  zandrel --root \\n\n");

    // The same file written in place, one byte longer each time: after a few tries the edit
    // is given up, and the file is the other program's.
    std::ofstream(file) << own_list;
    std::string last;
    const Outcome changing = run_command(geteuid(), home, {}, [&] {
        last = test::read_file(file) + "!\n";
        std::ofstream(file) << last;
    });
    EXPECT_EQ(changing.status, 1);
    EXPECT_NE(changing.err.find("changed each of the 5 times it was read"), std::string::npos)
        << changing.err;
    EXPECT_EQ(test::read_file(file), own_list + "!\n!\n!\n!\n!\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{".xscreensaver"}));
}

// Every name printed is quoted, with what would steer the terminal escaped, and the undo
// command is one a shell runs as it reads, whatever the home's name holds.
TEST(XScreenSaverListTest, NamesArePrintedQuotedAndTheUndoCommandIsRight) {
    test::ScratchDir dir;
    const std::string defaults = (dir.path / "XScreenSaver").string();
    std::ofstream(defaults) << defaults_file_text;
    const fs::path home = dir.path / "a home\x1b]0;owned\x07";
    fs::create_directory(home);
    const Outcome made = run_command(geteuid(), home, {defaults});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string shown = dir.path.string() + "/a home\\x1b]0;owned\\x07/.xscreensaver";
    EXPECT_NE(made.out.find("Made '" + shown + "' with"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("To undo: rm $'" + shown + "'\n"), std::string::npos) << made.out;
    const Outcome again = run_command(geteuid(), home, {defaults});
    EXPECT_NE(again.out.find("in the programs list of '" + shown + "'"), std::string::npos)
        << again.out;
    for (const std::string& text : {made.out, made.err, again.out, again.err})
        EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
}

}  // namespace
}  // namespace zandrel
