#include "base/safe_file.h"

#include "base/text.h"
#include "capture/snapshot.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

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
    EXPECT_EQ(dir.names(), (std::set<std::string>{"pic.png", "pic.png.tmp", "pic.raw",
                                                  "pic.raw.tmp", "victim"}));
}

TEST(SafeFile, NamesUpToTheLimitWorkAndLongerOnesSayWhy) {
    ScratchDir dir;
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
    const mode_t mask = umask(022);
    const struct {
        const char* name;
        mode_t before;  // 0 for no file yet
        mode_t after;
    } cases[] = {{"private", 0600, 0600},
                 {"readonly", 0444, 0444},
                 {"shared", 0664, 0664},
                 {"fresh", 0, 0644}};
    const std::string text = "data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path / c.name;
        if (c.before != 0) {
            write_plain(path, "old");
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        std::string error;
        ASSERT_TRUE(write_file_safely(path.string(), text.data(), text.size(), error)) << error;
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
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
    image.format = PNG_FORMAT_GRAY;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) pixels.clear();
    png_image_free(&image);
    return pixels;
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
    std::thread second(writer, std::cref(*white));
    int torn = 0, seen_black = 0, seen_white = 0;
    for (int read = 0; read < 300; ++read) {
        const std::vector<uint8_t> pixels = png_pixels(path);
        const bool all_black = !pixels.empty() && pixels.front() == 0 && pixels.back() == 0;
        const bool all_white = !pixels.empty() && pixels.front() == 255 && pixels.back() == 255;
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
