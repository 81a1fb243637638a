/*
 * Drives the safe writer on real files in a scratch folder, then compares the folder's full
 * listing, so a leftover temporary fails a test as surely as wrong contents. A write starts with
 * safe_file_begin, which puts a temporary beside the target, goes on with safe_file_write, and
 * ends in a commit or in safe_file_abandon; write_file_safely covers the whole path in one call.
 * Refusals are checked by their exact error text. Captures and snapshots are also saved from two
 * threads at once and decoded again, to show that names stay unique and pictures stay whole.
 */
#include "base/safe_file.h"

#include "base/text.h"
#include "capture/snapshot.h"
#include "scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

// The stream is a temporary object, so the file is flushed and closed before the function returns,
// and callers can chmod it or set its times at once. It bypasses the writer under test on purpose:
// the starting state must not depend on it.
void write_plain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Masking with 07777 drops the file type but keeps the set-user-id, set-group-id and sticky bits,
// which the mode tests need to see. stat follows links, so a caller that cares about a link must
// check is_symlink first.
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
    // The exact listing shows that both writes used some other temporary name and cleaned it up.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"pic.png", "pic.png.tmp", "pic.raw",
                                                  "pic.raw.tmp", "victim"}));
}

TEST(SafeFile, NamesUpToTheLimitWorkAndLongerOnesSayWhy) {
    ScratchDir dir;
    // 255 bytes is the usual limit for one name on Linux. A temporary built by adding characters
    // to this whole name would exceed it, so success here shows that the temporary's name does not
    // grow with the target's.
    const std::string longest(255, 'n');
    const std::string text = "x";
    std::string error;
    ASSERT_TRUE(write_file_safely((dir.path / longest).string(), text.data(), 1, error)) << error;
    EXPECT_EQ(read_file(dir.path / longest), text);

    const std::string too_long = (dir.path / (longest + "n")).string();
    EXPECT_FALSE(write_file_safely(too_long, text.data(), 1, error));
    EXPECT_EQ(error, "cannot write " + zandrel::quoted_path(too_long) + ": File name too long");
    EXPECT_EQ(dir.names(), std::set<std::string>{longest});
}

TEST(SafeFile, ReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    ScratchDir dir;
    // The umask belongs to the whole process, so it is pinned here and put back at the end. With
    // 022 a new file asked for as 0666 comes out as 0644, which is what the "fresh" case expects.
    const mode_t mask = umask(022);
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
            // The mode is set after the text is written, since 0444 would stop an ordinary user
            // from opening the file, and a mode given at creation would pass through the umask.
            // Replacing a read-only file still works because a rename needs write permission on
            // the folder, not on the file.
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        std::string error;
        ASSERT_TRUE(write_file_safely(path.string(), text.data(), text.size(), error)) << error;
        // Only the low nine bits carry over: 06777 & 0777 is 0777, and 01644 & 0777 is 0644.
        EXPECT_EQ(mode_of(path), c.after);
        EXPECT_EQ(read_file(path), text);
    }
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
    // The temporary must share the target's folder, because rename is atomic only within one
    // filesystem and fails across two.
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

// The pixels of a PNG read whole, or empty when the file is not a complete PNG.
std::vector<uint8_t> png_pixels(const std::string& path) {
    png_image image;
    // libpng's simplified reader requires the structure to be zeroed and its version set before
    // the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
    // One grey byte per pixel makes the vector's size equal width times height, and turns black
    // into 0 and white into 255. Tests can therefore compare sizes and single bytes directly.
    image.format = PNG_FORMAT_GRAY;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A file cut off after a good header gets this far and fails only here. Clearing the vector
    // keeps half-decoded rows from passing for a picture.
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
        // Kept as a string so that the slash at the end of "trailing/" reaches the writer
        // unchanged.
        const std::string path = (dir.path / c.name).string();
        // Copied into a std::string so that the comparisons below look at the text and not at the
        // pointers.
        const std::string made = c.make(dir.path / c.name);
        if (made == "skip") continue;
        ASSERT_EQ(made, "");
        const auto before = dir.names();
        // lstat looks at the entry itself. Its st_mode holds the type as well as the permissions,
        // so the comparison at the end would notice a FIFO or device replaced by a regular file.
        struct stat was {};
        ASSERT_EQ(lstat(path.c_str(), &was), 0);
        SafeFile file;
        std::string error;
        EXPECT_FALSE(safe_file_begin(path, file, error));
        EXPECT_EQ(error, "cannot write " + quoted_path(path) + ": " + c.reason);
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
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    fs::create_symlink(program, dir.path / "su.gif");
    // A dangling link: following it would create "nowhere", which the check at the end rules out.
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
    // Gives the n-th candidate, for example "shot-3" for 3. The commit calls it to find names to
    // try.
    auto name_of = [&](int n) { return (dir.path / ("shot-" + std::to_string(n))).string(); };
    write_plain(name_of(1), "first");
    write_plain(name_of(2), "second");
    SafeFile file;
    std::string error, chosen;
    ASSERT_TRUE(safe_file_begin(name_of(1), file, error)) << error;
    ASSERT_TRUE(safe_file_write(file, "third", 5, error)) << error;
    // Begun for shot-1, but 1 and 2 exist, so the search settles on 3 and reports it in chosen.
    // 9999 is merely the last number it may try.
    ASSERT_TRUE(safe_file_commit_new(file, name_of, 9999, chosen, error)) << error;
    EXPECT_EQ(chosen, name_of(3));
    EXPECT_EQ(read_file(name_of(1)), "first");
    EXPECT_EQ(read_file(name_of(2)), "second");
    EXPECT_EQ(read_file(name_of(3)), "third");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"shot-1", "shot-2", "shot-3"}));

    // Every name taken: a clear failure, nothing replaced, no temporary left.
    ASSERT_TRUE(safe_file_begin(name_of(1), file, error)) << error;
    // With a limit of 3 the candidates shot-1 to shot-3 are all taken, and the error names the
    // last one tried.
    EXPECT_FALSE(safe_file_commit_new(file, name_of, 3, chosen, error));
    EXPECT_EQ(error, "cannot write " + quoted_path(name_of(3)) + ": File exists");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"shot-1", "shot-2", "shot-3"}));
}

TEST(SafeFile, CapturesOfTwoWritersInOneSecondAllKeepTheirOwnFile) {
    ScratchDir dir;
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 25 December 2026. Both writers get
    // the same time, which forces their file names to compete.
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 25;
    std::array<DacEntry, 256> palette{};
    std::array<uint8_t, frame_bytes> frames[2];
    frames[0].fill(1);
    frames[1].fill(2);
    // Frame 0 is filled with entry 1, pure red, and frame 1 with entry 2, pure green. They decode
    // to different greys, which is how the last check tells the writers apart.
    palette[1] = {63, 0, 0};
    palette[2] = {0, 63, 0};
    constexpr int each = 10;
    // Each thread appends only to its own list, so no lock is needed; the shared failure count is
    // atomic. The lists are read only after both joins.
    std::vector<std::string> saved[2];
    std::atomic<int> failures{0};
    auto writer = [&](int who) {
        for (int i = 0; i < each; ++i) {
            std::string path, error;
            if (save_capture_png(frames[who].data(), palette, PictureScale{}, dir.path.string(),
                                 local, path, error)) {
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
    EXPECT_EQ(names.size(), size_t{2 * each});  // twenty lines said saved: twenty files
    EXPECT_EQ(dir.names().size(), size_t{2 * each});
    // Each file holds the picture of the writer that named it.
    for (int who = 0; who < 2; ++who) {
        for (const std::string& path : saved[who]) {
            const std::vector<uint8_t> pixels = png_pixels(path);
            ASSERT_FALSE(pixels.empty()) << path;
            // Each picture is a single colour, so differing first and last pixels would mean that
            // two writers' data had been mixed.
            EXPECT_EQ(pixels.front(), pixels.back());
        }
    }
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
        // The expected error carries number 1: a missing or unusable folder fails for every number
        // alike, so going on to later ones would only hide the cause.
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
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is reaped, an ended child remains a zombie and its id still counts as existing.
    // Waiting for it makes the id truly free.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of the test process serves as a run that is still going.
    const std::string alive = std::to_string(getppid());
    const time_t now = time(nullptr);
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
        // Backdated after the write, which would itself set the time to now. Both access and
        // modification times are moved, by two days or by one hour.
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
    white->palette[15] = {63, 63, 63};
    std::string error;
    // Written once before the threads start, so the reading loop finds a file from its first pass.
    ASSERT_TRUE(write_snapshot(*black, path, error)) << error;

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto writer = [&](const DisplayState& ds) {
        while (!stop) {
            std::string why;
            if (!write_snapshot(ds, path, why)) ++failures;
        }
    };
    std::thread first(writer, std::cref(*black));
    // std::thread copies its arguments unless they are wrapped; cref lets each writer share its
    // large state, which it only reads.
    std::thread second(writer, std::cref(*white));
    int torn = 0, seen_black = 0, seen_white = 0;
    for (int read = 0; read < 300; ++read) {
        const std::vector<uint8_t> pixels = png_pixels(path);
        const bool all_black = !pixels.empty() && pixels.front() == 0 && pixels.back() == 0;
        const bool all_white = !pixels.empty() && pixels.front() == 255 && pixels.back() == 255;
        // An unreadable file gives an empty vector, fails the size test and so counts as torn, as
        // does a picture that starts in one colour and ends in the other.
        if (pixels.size() != size_t{frame_bytes} || (!all_black && !all_white)) ++torn;
        seen_black += all_black;
        seen_white += all_white;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen_black + seen_white, 300);
    EXPECT_EQ(dir.names(), std::set<std::string>{"pic.png"});
    EXPECT_EQ(png_pixels(path).size(), size_t{frame_bytes});
}

}  // namespace
}  // namespace zandrel
