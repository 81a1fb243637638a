/*
 * Checks that a file is replaced whole or stays as it was. safe_file_begin opens a temporary in
 * the target's folder, safe_file_write fills it, and then a commit moves it into place or
 * safe_file_abandon removes it; write_file_safely does the whole path in one call. The tests judge
 * by what is on the disk afterwards: contents, mode, owner, attributes and the names in the
 * folder, where a leftover temporary would show. Forked processes and threads play the other
 * writers. The captures and snapshots are tested here as well, since they have to keep the same
 * promises.
 */
#include "base/safe_file.h"

#include "base/text.h"
#include "capture/snapshot.h"
#include "scratch_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;

void write_plain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps the permission bits together with set-user-id, set-group-id and sticky, and drops the file
// type. stat follows links, so a caller who cares must rule out a link first.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(SafeFile, LeavesFilesAtTheOldFixedTemporaryNameAlone) {
    ScratchDir dir;
    const fs::path victim = dir.path / "victim";
    write_plain(victim, "precious");
    // Someone else's link where a fixed-name writer would have put its temporary, and a file
    // of the user's own at the other such name.
    fs::create_symlink(victim, dir.path / "pic.png.tmp");
    write_plain(dir.path / "pic.raw.tmp", "mine");
    const std::string text = "new picture";
    for (const char* name : {"pic.png", "pic.raw"}) {
        std::string error;
        ASSERT_TRUE(write_file_safely((dir.path / name).string(), text.data(), text.size(), error))
            << error;
        EXPECT_EQ(read_file(dir.path / name), text);
    }
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(dir.path / "pic.png.tmp"));
    EXPECT_EQ(read_file(dir.path / "pic.raw.tmp"), "mine");
    // Comparing the full set of names also catches a temporary left behind under a name that no
    // other check looks for.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"pic.png", "pic.png.tmp", "pic.raw",
                                                  "pic.raw.tmp", "victim"}));
}

TEST(SafeFile, NamesUpToTheLimitWorkAndLongerOnesSayWhy) {
    ScratchDir dir;
    // 255 bytes is the longest file name Linux allows in a folder. The temporary's name therefore
    // cannot simply be the target's with something added, or this write would fail.
    const std::string longest(255, 'n');
    const std::string text = "x";
    std::string error;
    ASSERT_TRUE(write_file_safely((dir.path / longest).string(), text.data(), 1, error)) << error;
    EXPECT_EQ(read_file(dir.path / longest), text);

    const std::string too_long = (dir.path / (longest + "n")).string();
    EXPECT_FALSE(write_file_safely(too_long, text.data(), 1, error));
    // The message names the target the caller asked for, not the temporary, and ends with the
    // system's own reason.
    EXPECT_EQ(error, "cannot write " + zandrel::quoted_path(too_long) + ": File name too long");
    EXPECT_EQ(dir.names(), std::set<std::string>{longest});
}

TEST(SafeFile, ReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    ScratchDir dir;
    // With a umask of 022 a new file gets 0666 without the write bits of group and others, which
    // is 0644.
    const mode_t mask = umask(022);
    // "shared" shows that the old mode is copied: made like a new file it would drop from 0664 to
    // 0644. "readonly" can be replaced because a rename asks for write permission on the folder,
    // not on the file.
    const struct {
        const char* name;
        mode_t before;  // 0 for no file yet
        mode_t after;
    } cases[] = {{"private", 0600, 0600},
                 {"readonly", 0444, 0444},
                 {"shared", 0664, 0664},
                 {"fresh", 0, 0644},
                 // Permissions only: never set-user-id, set-group-id or sticky.
                 {"set-ids", 06777, 0777},
                 {"setuid", 04755, 0755},
                 {"sticky", 01644, 0644}};
    const std::string text = "data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path / c.name;
        if (c.before != 0) {
            write_plain(path, "old");
            // The umask does not cut what chmod sets, so the file starts with exactly the mode in
            // the table.
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        std::string error;
        ASSERT_TRUE(write_file_safely(path.string(), text.data(), text.size(), error)) << error;
        EXPECT_EQ(mode_of(path), c.after);
        EXPECT_EQ(read_file(path), text);
    }
    // The umask belongs to the whole process, so the tests that run later would see the changed
    // one.
    umask(mask);
}

TEST(SafeFile, AbandonedOrFailedWriteLeavesTheOldFileAndNoTemporary) {
    ScratchDir dir;
    const fs::path path = dir.path / "x.raw";
    write_plain(path, "old");
    SafeFile file;
    std::string error;
    ASSERT_TRUE(safe_file_begin(path.string(), file, error)) << error;
    ASSERT_TRUE(safe_file_write(file, "half", 4, error)) << error;
    // The temporary has to lie in the target's own folder, because a rename cannot cross from one
    // file system to another.
    EXPECT_EQ(fs::path(file.temp_path).parent_path(), dir.path);
    safe_file_abandon(file);
    safe_file_abandon(file);  // twice is harmless
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(dir.names(), std::set<std::string>{"x.raw"});

    // A folder in the way: the rename fails, the folder and nothing else remains.
    fs::create_directory(dir.path / "taken");
    EXPECT_FALSE(write_file_safely((dir.path / "taken").string(), "new", 3, error));
    EXPECT_EQ(error, "cannot write " + zandrel::quoted((dir.path / "taken").string()) +
                         ": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
    EXPECT_EQ(dir.names(), (std::set<std::string>{"taken", "x.raw"}));
}

// A commit whose time for the sync is up (a stop on a busy machine) still puts every byte
// written in place; only the disk's word is missing, and the file says so.
TEST(SafeFile, ACommitPastItsSyncTimeKeepsTheWrittenFile) {
    ScratchDir dir;
    const fs::path path = dir.path / "late.gif";
    write_plain(path, "old");
    SafeFile file;
    std::string error;
    ASSERT_TRUE(safe_file_begin(path.string(), file, error)) << error;
    ASSERT_TRUE(safe_file_write(file, "all of it", 9, error)) << error;
    file.sync_by_ns = 0;  // long past
    ASSERT_TRUE(safe_file_commit(file, error)) << error;
    EXPECT_EQ(read_file(path), "all of it");
    EXPECT_EQ(dir.names(), std::set<std::string>{"late.gif"});
}

// The pixels of a PNG read whole, or empty when the file is not a complete PNG.
std::vector<uint8_t> png_pixels(const std::string& path) {
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
    // Gray makes one byte of each pixel whatever the file stores, so the size of the result is the
    // number of pixels, and front() and back() are the first and last of them.
    image.format = PNG_FORMAT_GRAY;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A file cut short can still have a good header and fail only here. Clearing the half-filled
    // buffer gives the same empty answer as a file that is no PNG.
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) pixels.clear();
    png_image_free(&image);
    return pixels;
}

TEST(SafeFile, TargetsThatAreNoRegularFileAreRefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    const struct {
        const char* name;
        const char* (*make)(const fs::path& path);  // makes the thing: "", or why not
        const char* reason;
    } cases[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p) ? "" : "no folder"; },
         "Is a directory"},
        {"trailing/", [](const fs::path& p) { return fs::create_directory(p) ? "" : "no folder"; },
         "Is a directory"},
        {"fifo.gif",
         [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0 ? "" : "no fifo"; },
         "a FIFO, not a regular file"},
        // A device node of our own, as /dev/null is; only root may make one.
        {"null.png",
         [](const fs::path& p) {
             return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : "skip";
         },
         "a character device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / c.name).string();
        const std::string made = c.make(dir.path / c.name);
        // An ordinary user cannot make a device node, so that case is passed over; any other text
        // means the setup failed and stops the test.
        if (made == "skip") continue;
        ASSERT_EQ(made, "");
        const auto before = dir.names();
        // lstat looks at the thing itself, and st_mode includes its type, so the comparison at the
        // end notices a FIFO or device that was replaced by a regular file.
        struct stat was {};
        ASSERT_EQ(lstat(path.c_str(), &was), 0);
        SafeFile file;
        std::string error;
        // The kind of target has to be found out without a plain open for writing, which on the
        // FIFO would wait for a reader that does not come.
        EXPECT_FALSE(safe_file_begin(path, file, error));
        EXPECT_EQ(error, "cannot write " + quoted_path(path) + ": " + c.reason);
        // A refused begin leaves no open descriptor behind, and -1 says so.
        EXPECT_EQ(file.fd, -1);
        EXPECT_EQ(dir.names(), before);  // no temporary beside it, and it is still there
        struct stat now {};
        ASSERT_EQ(lstat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode, was.st_mode);
    }
}

TEST(SafeFile, ALinkAtTheTargetIsReplacedAsALinkAndNeverFollowed) {
    ScratchDir dir;
    const mode_t mask = umask(022);
    const fs::path program = dir.path / "program";
    write_plain(program, "binary");
    // The set-user-id bit marks the program, so a mode taken from behind the link would show up on
    // the new picture.
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    fs::create_symlink(program, dir.path / "su.gif");
    // Writing through this link would create "nowhere", which is looked for at the end.
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling.png");
    for (const char* name : {"su.gif", "dangling.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(write_file_safely((dir.path / name).string(), "new", 3, error)) << error;
        EXPECT_FALSE(fs::is_symlink(dir.path / name));
        EXPECT_EQ(read_file(dir.path / name), "new");
        // The usual mode of a new file, not the set-user-id one of what the link named.
        EXPECT_EQ(mode_of(dir.path / name), 0644);
    }
    EXPECT_EQ(read_file(program), "binary");
    EXPECT_EQ(mode_of(program), 04755);
    EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
    umask(mask);
}

TEST(SafeFile, ACommitToAFreshNameTakesTheNextOneAndNeverReplaces) {
    ScratchDir dir;
    // Turns a number into the candidate name for it; the commit calls it to get the names it
    // tries.
    auto name_of = [&](int n) { return (dir.path / ("shot-" + std::to_string(n))).string(); };
    write_plain(name_of(1), "first");
    write_plain(name_of(2), "second");
    SafeFile file;
    std::string error, chosen;
    ASSERT_TRUE(safe_file_begin(name_of(1), file, error)) << error;
    ASSERT_TRUE(safe_file_write(file, "third", 5, error)) << error;
    // The name given at the start is only the first candidate. 1 and 2 are taken, so the file ends
    // up as shot-3, and chosen is how the caller learns that.
    ASSERT_TRUE(safe_file_commit_new(file, name_of, 9999, chosen, error)) << error;
    EXPECT_EQ(chosen, name_of(3));
    EXPECT_EQ(read_file(name_of(1)), "first");
    EXPECT_EQ(read_file(name_of(2)), "second");
    EXPECT_EQ(read_file(name_of(3)), "third");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"shot-1", "shot-2", "shot-3"}));

    // Every name taken: a clear failure, nothing replaced, no temporary left.
    ASSERT_TRUE(safe_file_begin(name_of(1), file, error)) << error;
    // 3 is now the last number allowed and all three names exist, so the search has to give up;
    // the error names the last one tried.
    EXPECT_FALSE(safe_file_commit_new(file, name_of, 3, chosen, error));
    EXPECT_EQ(error, "cannot write " + quoted_path(name_of(3)) + ": File exists");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"shot-1", "shot-2", "shot-3"}));
}

TEST(SafeFile, CapturesOfTwoWritersInOneSecondAllKeepTheirOwnFile) {
    ScratchDir dir;
    // One fixed time for both threads makes their captures ask for the same names, so the twenty
    // saves really compete.
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 25;
    std::array<DacEntry, 256> palette{};
    std::array<uint8_t, frame_bytes> frames[2];
    frames[0].fill(1);
    frames[1].fill(2);
    // Red and green turn into different grays when png_pixels reads them back, green being the
    // lighter one. That is how the last checks tell the two writers apart.
    palette[1] = {63, 0, 0};
    palette[2] = {0, 63, 0};
    constexpr int each = 10;
    std::vector<std::string> saved[2];
    std::atomic<int> failures{0};
    auto writer = [&](int who) {
        for (int i = 0; i < each; ++i) {
            std::string path, error;
            if (save_capture_png(frames[who].data(), palette, PictureScale{}, dir.path.string(),
                                 local, path, error)) {
                // Each thread appends only to its own list, which is read after both have been
                // joined, so no lock is needed. The failure count is shared and therefore atomic.
                saved[who].push_back(path);
            } else {
                ++failures;
            }
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    std::set<std::string> names;
    for (const auto& list : saved)
        names.insert(list.begin(), list.end());
    // A set drops repeats, so a smaller size would mean that two saves reported the same path and
    // one picture had replaced the other.
    EXPECT_EQ(names.size(), size_t{2 * each});  // twenty lines said saved: twenty files
    EXPECT_EQ(dir.names().size(), size_t{2 * each});
    // Each file holds the picture of the writer that named it.
    for (int who = 0; who < 2; ++who) {
        for (const std::string& path : saved[who]) {
            const std::vector<uint8_t> pixels = png_pixels(path);
            ASSERT_FALSE(pixels.empty()) << path;
            // Each writer's frame is a single colour, so different first and last pixels would
            // mean a mixture of the two.
            EXPECT_EQ(pixels.front(), pixels.back());
        }
    }
    // Comparing pixels within one file cannot show whose picture it is; this makes sure the two
    // writers' files differ.
    EXPECT_NE(png_pixels(saved[0][0]).front(), png_pixels(saved[1][0]).front());
}

TEST(SafeFile, CaptureFoldersAreCheckedAndTheNameSearchStopsAtARealError) {
    ScratchDir dir;
    write_plain(dir.path / "file", "x");
    fs::create_directory(dir.path / "folder");
    const struct {
        std::string folder;
        const char* reason;  // nullptr: usable
    } cases[] = {
        {(dir.path / "folder").string(), nullptr},
        {(dir.path / "missing").string(), "No such file or directory"},
        {(dir.path / "file").string(), "Not a directory"},
        {(dir.path / "file/sub").string(), "Not a directory"},
    };
    std::tm local{};
    std::array<DacEntry, 256> palette{};
    std::array<uint8_t, frame_bytes> frame{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string error;
        EXPECT_EQ(capture_folder_usable(c.folder, error), c.reason == nullptr);
        if (c.reason == nullptr) continue;
        EXPECT_EQ(error, "--capture-dir " + quoted_path(c.folder) + ": " + c.reason);
        // Saving there fails at once with the first name, never a made-up later one.
        std::string path;
        // Only a name that is already taken is a reason to try the next number. These errors would
        // be the same for each number, so the search must end at number 1.
        EXPECT_FALSE(
            save_capture_png(frame.data(), palette, PictureScale{}, c.folder, local, path, error));
        EXPECT_EQ(error, "cannot write " +
                             quoted_path(c.folder + "/" + capture_file_name(local, 1)) + ": " +
                             c.reason);
    }
}

TEST(SafeFile, StaleTemporariesOfKilledRunsGoAndEverythingElseStays) {
    ScratchDir dir;
    // A process that has ended: its id names no running process for the moment.
    const pid_t child = fork();
    // _exit skips the exit handlers and the flushing of output buffers that the child inherited
    // from the test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child stays in the process table and its id still counts as
    // in use.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of the test program stands for another run that is still going on.
    const std::string alive = std::to_string(getppid());
    const time_t now = time(nullptr);
    // A temporary goes only when three things hold together: its name has the full form with
    // "zandrel", the process id and the twelve-character ending, that process is gone, and the
    // file is old. Each of the other cases breaks one of them, and rec.gif itself has none of the
    // form.
    const struct {
        std::string name;
        time_t age;
        bool stays;
    } cases[] = {
        {".rec.gif.zandrel-" + dead + "-abcdefghijkl", 2 * 86400, false},
        {".rec.gif.zandrel-" + dead + "-0123456789ab", 3600, true},        // too recent
        {".rec.gif.zandrel-" + alive + "-abcdefghijkl", 2 * 86400, true},  // its run goes on
        {".rec.gif.zandrel-" + dead + "-ABCDEFGHIJKL", 2 * 86400, true},   // not our name
        {".rec.gif." + dead + "-abcdefghijkl", 2 * 86400, true},           // not our name
        {"rec.gif", 2 * 86400, true},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path / c.name;
        write_plain(path, "partial");
        // The files were written a moment ago and would all count as recent, so access and
        // modification time are both set back by the case's age.
        const timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    remove_stale_temporaries(dir.path.string() + "/");
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir.path / c.name), c.stays) << c.name;
}

TEST(SafeFile, TwoWritersOnOneNameAlwaysLeaveAWholePicture) {
    ScratchDir dir;
    const std::string path = (dir.path / "pic.png").string();
    // Two pictures told apart by every pixel: one all black, one all white (entry 15).
    auto black = std::make_unique<DisplayState>();
    auto white = std::make_unique<DisplayState>();
    black->frame.fill(0);
    white->frame.fill(15);
    // 63 is the full level of a palette colour and is read back as gray 255.
    white->palette[15] = {63, 63, 63};
    std::string error;
    // The file has to exist before the threads start, or an early read could find nothing and
    // count as torn.
    ASSERT_TRUE(write_snapshot(*black, path, error)) << error;

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto writer = [&](const DisplayState& ds) {
        while (!stop) {
            std::string why;
            if (!write_snapshot(ds, path, why)) ++failures;
        }
    };
    // A thread copies its arguments; std::cref hands over a reference, so black and white must
    // outlive the joins below.
    std::thread first(writer, std::cref(*black));
    std::thread second(writer, std::cref(*white));
    int torn = 0, seen_black = 0, seen_white = 0;
    // A reader keeps the file it has opened even when a rename gives the name to a newer one
    // meanwhile, so each of these reads must yield one complete picture.
    for (int read = 0; read < 300; ++read) {
        const std::vector<uint8_t> pixels = png_pixels(path);
        const bool all_black = !pixels.empty() && pixels.front() == 0 && pixels.back() == 0;
        const bool all_white = !pixels.empty() && pixels.front() == 255 && pixels.back() == 255;
        // A read is torn when the file is no complete PNG, which gives no pixels, or when its
        // first and last pixel do not belong to the same picture.
        if (pixels.size() != size_t{frame_bytes} || (!all_black && !all_white)) ++torn;
        seen_black += all_black;
        seen_white += all_white;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failures, 0);
    // How the reads divide between black and white is chance and is not checked; only their sum is
    // fixed.
    EXPECT_EQ(seen_black + seen_white, 300);
    EXPECT_EQ(dir.names(), std::set<std::string>{"pic.png"});
    EXPECT_EQ(png_pixels(path).size(), size_t{frame_bytes});
}

// Runs write_file_safely on path as the user and group given (root: as it is) in a process of
// its own: "" when it wrote, else its error.
std::string write_as(uid_t user, gid_t group, const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The order matters: the extra groups and the group id go first and the user id last,
        // because without root's user id the process may no longer change the others.
        if (user != 0 && (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
                          setresuid(user, user, user) != 0)) {
            _exit(2);
        }
        std::string error;
        if (!write_file_safely(path, "new", 3, error)) {
            // The error travels back through the pipe. The exit status is kept for trouble with
            // the child itself, such as 2 when it could not change its user.
            if (write(out[1], error.data(), error.size()) < 0) _exit(3);
        }
        _exit(0);
    }
    // The loop below ends only when nobody holds the writing end any more, and that includes this
    // process.
    close(out[1]);
    std::string said;
    char buffer[512];
    // The pipe is read to its end before waitpid, since a child stuck on a full pipe would never
    // exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the writer did not run";
    return said;
}

TEST(SafeFile, AReplacedFileKeepsItsOwnerAndGroupOrIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
    ScratchDir dir;
    // The writers with another user id have to create and rename files in this folder too.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    // Only root can hand a file to another user. A new file made by user 1234 belongs to 1234, so
    // replacing a file of 4321 would change its owner, and a group that 1234 is not in cannot be
    // set; both are refused rather than done halfway.
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        uid_t writer;  // 0: root
        gid_t writer_group;
        const char* refused;  // nullptr: replaced, owner and group kept
    } cases[] = {
        // Root writing for a user (HOME=/home/u) leaves the user's file the user's.
        {"root for a user", 1234, 1234, 0, 0, nullptr},
        // /etc/shadow is root's in group shadow, which its readers need.
        {"root's file of another group", 0, 42, 0, 0, nullptr},
        {"a user's own file", 1234, 1234, 1234, 1234, nullptr},
        {"another user's file", 4321, 4321, 1234, 1234, "it belongs to another user (4321)"},
        {"a group the user is not in", 1234, 4321, 1234, 1234,
         "its group cannot be kept (Operation not permitted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path / (std::string(c.name) + ".png");
        write_plain(path, "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
        const std::string said = write_as(c.writer, c.writer_group, path.string());
        struct stat now {};
        ASSERT_EQ(lstat(path.c_str(), &now), 0);
        // Owner, group and mode must be the same after a replacement as after a refusal; only the
        // contents tell the two apart.
        EXPECT_EQ(now.st_uid, c.owner);
        EXPECT_EQ(now.st_gid, c.group);
        EXPECT_EQ(now.st_mode & 07777, 0664u);
        if (c.refused == nullptr) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(read_file(path), "new");
        } else {
            EXPECT_EQ(said, "cannot write " + quoted_path(path.string()) + ": " + c.refused +
                                ", so it is not replaced");
            EXPECT_EQ(read_file(path), "old");
        }
    }
    // Each case has a file named after it, so the folder holds as many entries as there are cases.
    EXPECT_EQ(dir.names().size(), std::size(cases));  // no temporary left
}

// The access control list "user::rw-, user:1:rw-, group::r--, mask::rw-, other::r--" in the
// form the system keeps it as an attribute.
std::string daemon_may_write() {
    std::string list;
    // Appends the lowest byte first: put(6, 2) adds 06 00.
    auto put = [&](uint32_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            list += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(2, 4);  // the version
    // Each entry is a tag, the permission bits and an id, in the order of the list above: 6 is rw-
    // and 4 is r--. Only the second entry names a user; the others carry UINT32_MAX in place of an
    // id. With the version that makes 4 + 5 * 8 = 44 bytes.
    const uint32_t entries[][3] = {{0x01, 6, UINT32_MAX},
                                   {0x02, 6, 1},
                                   {0x04, 4, UINT32_MAX},
                                   {0x10, 6, UINT32_MAX},
                                   {0x20, 4, UINT32_MAX}};
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return list;
}

// An attribute that is missing reads as empty, and so does one longer than the 256 bytes here,
// because getxattr fails for both.
std::string attribute_of(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

TEST(SafeFile, AReplacedFileKeepsItsAccessControlListAndUserAttributes) {
    ScratchDir dir;
    const fs::path path = dir.path / "shared.png";
    write_plain(path, "old");
    const std::string list = daemon_may_write();
    if (setxattr(path.c_str(), "user.origin", "camera", 6, 0) != 0 ||
        setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "the scratch folder's file system keeps no attributes";
    }
    // Read after the list has been set, because setting it rewrites the group bits of the mode.
    const mode_t mode = mode_of(path);  // 0664: the group bits show the list's mask
    std::string error;
    ASSERT_TRUE(write_file_safely(path.string(), "new", 3, error)) << error;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(attribute_of(path, "user.origin"), "camera");
    // The list has to come back byte for byte. Copying the mode alone would lose the entry for
    // user 1.
    EXPECT_EQ(attribute_of(path, "system.posix_acl_access"), list);
    EXPECT_EQ(mode_of(path), mode);
    EXPECT_EQ(dir.names(), std::set<std::string>{"shared.png"});
}

TEST(SafeFile, AFolderMovedOrRelinkedMidwayKeepsTheFile) {
    ScratchDir dir;
    // The commit has to stay with the folder it began in and not look up its path again. After the
    // move the old path is gone and the file belongs in mv1b; after the relinking the same path
    // leads to real2, but the file belongs in real1.
    const struct {
        const char* name;
        const char* begun_in;  // the folder named at the start
        void (*meanwhile)(const fs::path& dir);
        const char* ends_in;  // where the file is
    } cases[] = {
        {"moved", "mv1", [](const fs::path& d) { fs::rename(d / "mv1", d / "mv1b"); }, "mv1b"},
        {"relinked", "ldir",
         [](const fs::path& d) {
             fs::remove(d / "ldir");
             fs::create_directory_symlink("real2", d / "ldir");
         },
         "real1"},
    };
    fs::create_directory(dir.path / "mv1");
    fs::create_directory(dir.path / "real1");
    fs::create_directory(dir.path / "real2");
    fs::create_directory_symlink("real1", dir.path / "ldir");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = (dir.path / c.begun_in / "y.gif").string();
        SafeFile file;
        std::string error;
        ASSERT_TRUE(safe_file_begin(target, file, error)) << error;
        ASSERT_TRUE(safe_file_write(file, "GIF", 3, error)) << error;
        c.meanwhile(dir.path);
        ASSERT_TRUE(safe_file_commit(file, error)) << error;
        EXPECT_EQ(read_file(dir.path / c.ends_in / "y.gif"), "GIF");
        for (const char* folder : {"mv1b", "real1", "real2"}) {
            if (!fs::exists(dir.path / folder)) continue;
            // The folders are searched one after the other, so a temporary left in the wrong one
            // is found as well.
            for (const auto& entry : fs::directory_iterator(dir.path / folder))
                EXPECT_EQ(entry.path().filename(), "y.gif") << folder;  // no temporary
        }
    }
    EXPECT_FALSE(fs::exists(dir.path / "real2" / "y.gif"));
}

TEST(SafeFile, ARecordingIsRefusedWhileAnotherLiveOneWritesToItsName) {
    ScratchDir dir;
    // The names differ only after forty equal characters, so a comparison of shortened names would
    // take the two recordings for one and refuse the second.
    const std::string long_name(40, 'n');  // names alike in their first 32 bytes
    const struct {
        const char* name;
        std::string rival_target;  // what another process writes, or "" for none
        bool rival_killed;         // and it was killed, its temporary left behind
        std::string target;
        bool refused;
    } cases[] = {
        {"the same name", "x.gif", false, "x.gif", true},
        {"another name", "x.gif", false, "z.gif", false},
        {"long names alike at first", long_name + "-1.gif", false, long_name + "-2.gif", false},
        {"a killed run's temporary", "k.gif", true, "k.gif", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ready tells the parent that the rival has begun, and done tells the rival that it may
        // let go. Without both, the result would depend on which process was faster.
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t rival = fork();
        if (rival == 0) {
            SafeFile file;
            std::string error;
            const bool begun =
                safe_file_begin_sole((dir.path / c.rival_target).string(), file, error);
            char byte = begun ? 1 : 0;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            // The ready byte has gone out by now, so the temporary exists, and SIGKILL cannot be
            // caught, so nothing gets to remove it.
            if (c.rival_killed) raise(SIGKILL);
            if (read(done[0], &byte, 1) < 0) _exit(1);
            safe_file_abandon(file);
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, 1);
        // The killed rival must be fully gone before the attempt below, or it could still pass for
        // a live one.
        if (c.rival_killed) waitpid(rival, nullptr, 0);
        SafeFile file;
        std::string error;
        const std::string target = (dir.path / c.target).string();
        EXPECT_EQ(safe_file_begin_sole(target, file, error), !c.refused) << error;
        if (c.refused) {
            EXPECT_EQ(error, "cannot write " + quoted_path(target) + ": process " +
                                 std::to_string(rival) + " records to that name now");
        }
        safe_file_abandon(file);
        if (!c.rival_killed) {
            // The rival is let go only after the attempt is over. Waiting for it then makes sure
            // its temporary is removed before the next case begins.
            EXPECT_EQ(write(done[1], &byte, 1), 1);
            waitpid(rival, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            close(fd);
    }
}

}  // namespace
}  // namespace zandrel
