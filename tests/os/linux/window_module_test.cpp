/*
 * Checks where the window module is looked for and how unusable files are refused.
 * load_window_module_from takes the paths to try, in order, and on failure returns null with a
 * message that names the path and the reason. The tests place broken files, a folder and a FIFO in
 * a scratch folder and compare the messages; the module from the build is the good sample that the
 * damaged ones are cut or patched from.
 */
#include "os/linux/window_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "scratch_dir.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const fs::path built_module = fs::path(ZANDREL_BINARY).parent_path() / window_module_file;

TEST(WindowModule, BrokenFilesAreNamedErrorsNotABusErrorInTheLoader) {
    if (!fs::exists(built_module)) GTEST_SKIP() << "built without the window module";
    const std::string good = read_bytes(built_module);
    // The patched cases change the bytes at 4, 16 and 18, which therefore have to exist.
    ASSERT_GT(good.size(), 4096u);
    ScratchDir dir;
    // Changes one byte in a copy of the good module, so a refusal can be put down to that byte
    // alone.
    auto patched = [&](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Cut inside the code: the loader would map the missing part and fault on touching it.
    const size_t cut = 8192;
    // In an ELF header byte 4 is the class, byte 16 begins the file type and byte 18 the machine.
    // XOR with 0x7F gives another machine whatever the good one is: 0x3E becomes 0x41. A cut at
    // 100 bytes keeps the 64-byte header but not the whole table of program headers behind it.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"truncated", good.substr(0, cut), "truncated: its segments reach past its 8192 bytes"},
        {"head", good.substr(0, 100), "its program headers lie outside its 100 bytes"},
        {"empty", "", "not an ELF file"},
        {"text", "#!/bin/sh\necho not a module\n", "not an ELF file"},
        {"class", patched(4, 1), "an ELF file for another machine"},  // 32-bit
        {"machine", patched(18, static_cast<char>(good[18] ^ 0x7F)),
         "an ELF file for another machine"},
        {"executable", patched(16, 2), "not a shared object"},  // ET_EXEC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path / c.name;
        write_bytes(path, c.bytes);
        std::string error;
        EXPECT_EQ(load_window_module_from({path.string()}, error), nullptr);
        EXPECT_EQ(error, "cannot load the window module " + zandrel::quoted(path.string()) + ": " +
                             c.reason);
    }
    std::string reason;
    // The undamaged module passes the check, so a check that refused everything would be noticed
    // here.
    EXPECT_TRUE(check_module_file(built_module.string(), reason)) << reason;
}

TEST(WindowModule, WhatIsNoFileAtAllIsNamedToo) {
    ScratchDir dir;
    fs::create_directory(dir.path / "folder");
    // An open for reading waits until a writer comes, and none does here, so a loader that opened
    // the FIFO plainly would hang.
    ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);  // must not hold the start up
    for (const char* name : {"folder", "fifo"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path / name).string();
        std::string error;
        EXPECT_EQ(load_window_module_from({path}, error), nullptr);
        EXPECT_EQ(error, "cannot load the window module " + zandrel::quoted(path) +
                             ": not a regular file");
    }
}

TEST(WindowModule, AMissingModuleNamesEveryPathSearched) {
    ScratchDir dir;
    const std::string beside = (dir.path / "bin" / window_module_file).string();
    const std::string installed = (dir.path / "lib" / window_module_file).string();
    std::string error;
    EXPECT_EQ(load_window_module_from({beside, installed}, error), nullptr);
    EXPECT_EQ(error, "cannot load the window module: it is not at " + zandrel::quoted_path(beside) +
                         " nor at " + zandrel::quoted_path(installed));

    // The second place is used when the first holds nothing.
    fs::create_directory(dir.path / "lib");
    // The error now names the installed path alone: the search went past the empty first place and
    // stopped at the file it found.
    write_bytes(installed, "junk");
    EXPECT_EQ(load_window_module_from({beside, installed}, error), nullptr);
    EXPECT_EQ(error, "cannot load the window module " + zandrel::quoted_path(installed) +
                         ": not an ELF file");

    // Without the program's own path there is nowhere to look: never a bare name for the
    // loader to search for.
    EXPECT_EQ(load_window_module_from({}, error), nullptr);
    // rfind from position 0 can match only at the very start, so the message may go on freely
    // after these words.
    EXPECT_EQ(
        error.rfind("cannot load the window module: the program's own path cannot be found", 0), 0u)
        << error;

    const std::vector<std::string> paths = window_module_paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(paths[0].ends_with(std::string("/") + window_module_file));
    EXPECT_TRUE(paths[1].ends_with(std::string("/zandrel/") + window_module_file)) << paths[1];
    EXPECT_NE(paths[1].find("/lib"), std::string::npos) << paths[1];
    // The path must come already resolved, with no step up to a parent folder left in it.
    EXPECT_EQ(paths[1].find(".."), std::string::npos);
}

}  // namespace
}  // namespace zandrel
