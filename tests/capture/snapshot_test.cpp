/*
 * Checks the picture writers by saving a made-up picture, reading the file back and comparing it
 * with the source. Tests that touch the disk work inside their own ScratchDir, and counting its
 * entries afterwards shows whether a write left anything extra behind. The raw test compares bytes
 * directly, while the PNG tests decode through libpng, once with the classic reader and once with
 * the simplified one. The naming and format tests need no files.
 */
#include "capture/snapshot.h"

#include "base/text.h"
#include "capture/colour.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;

// A picture whose every pixel and the first palette entries are told apart.
std::unique_ptr<DisplayState> sample_picture() {
    auto ds = std::make_unique<DisplayState>();
    // 31 steps between neighbours and the row number added in make shifts visible: index 319 holds
    // 161 and index 320, the start of the next row, holds 193.
    for (int i = 0; i < frame_bytes; ++i)
        ds->frame[i] = static_cast<uint8_t>((i * 31 + i / 320) & 0xFF);
    // Values run from 0 to 63, and both ends are used so that scaling errors show. The tests also
    // count on entries not set here, such as 3, being zero.
    ds->palette[0] = {0, 1, 31};
    ds->palette[1] = {32, 62, 63};
    ds->palette[2] = {10, 20, 30};
    ds->palette[255] = {61, 62, 63};
    return ds;
}

// What a PNG file holds, read with libpng's classic reader. Nothing in here needs a
// destructor, so the error jump back to setjmp skips none.
struct PngFacts {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int palette_size = 0;
    png_color palette[256] = {};
    uint8_t pixels[frame_bytes] = {};
};

// Returns false if the file can't be opened or libpng reports an error. A readable PNG of an
// unexpected layout still returns true with pixels left at zero, so the caller's own checks show
// the mismatch.
bool read_png(const char* path, PngFacts* facts) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the handles must be set before this point and
    // not reassigned after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &facts->width, &facts->height, &facts->bit_depth, &facts->colour_type,
                 &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png, info, &palette, &facts->palette_size) != 0) {
        for (int i = 0; i < facts->palette_size && i < 256; ++i)
            facts->palette[i] = palette[i];
    }
    bool fits = facts->width == screen_width && facts->height == screen_height &&
                facts->bit_depth == 8 && interlace == PNG_INTERLACE_NONE;
    if (fits) {
        for (int y = 0; y < screen_height; ++y)
            png_read_row(png, facts->pixels + y * screen_width, nullptr);
        // Reading on to the end chunk makes a file cut off after its last row fail too.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

TEST(Snapshot, RawIsFrameRowByRowThenPalette) {
    ScratchDir dir;
    auto ds = sample_picture();
    std::string path = (dir.path / "x.raw").string(), error;
    ASSERT_TRUE(write_snapshot(*ds, path, error)) << error;
    std::string raw = read_file(path);
    // 320 * 200 pixels of one byte each, then 256 palette entries of three bytes.
    ASSERT_EQ(raw.size(), size_t{64000 + 768});
    // Plain char may be signed, so bytes of 128 and up must be cast before they are compared.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    EXPECT_EQ(byte(0), ds->frame[0]);          // (0, 0)
    EXPECT_EQ(byte(319), ds->frame[319]);      // (319, 0)
    EXPECT_EQ(byte(320), ds->frame[320]);      // (0, 1)
    EXPECT_EQ(byte(63999), ds->frame[63999]);  // (319, 199)
    EXPECT_TRUE(std::equal(ds->frame.begin(), ds->frame.end(), raw.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    // Palette entries 0 to 3, unscaled; the last three zeros are entry 3.
    const std::array<uint8_t, 12> head = {0, 1, 31, 32, 62, 63, 10, 20, 30, 0, 0, 0};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(byte(64000 + i), head[i]) << "byte " << i;
    // Entry 255 starts at 64000 + 255 * 3 = 64765 and ends the file.
    EXPECT_EQ(byte(64765), 61);
    EXPECT_EQ(byte(64766), 62);
    EXPECT_EQ(byte(64767), 63);
    // Only x.raw may remain, so a leftover working file would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Snapshot, PngIsIndexedWithThePaletteScaledToEightBits) {
    ScratchDir dir;
    auto ds = sample_picture();
    std::string path = (dir.path / "x.png").string(), error;
    ASSERT_TRUE(write_snapshot(*ds, path, error)) << error;
    // On the heap because the pixel array alone takes 64000 bytes.
    auto facts = std::make_unique<PngFacts>();
    ASSERT_TRUE(read_png(path.c_str(), facts.get()));
    EXPECT_EQ(facts->width, 320u);
    EXPECT_EQ(facts->height, 200u);
    EXPECT_EQ(facts->colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(facts->bit_depth, 8);
    ASSERT_EQ(facts->palette_size, 256);
    // (v * 255 + 31) / 63: 0 -> 0, 1 -> 4, 31 -> 125, 32 -> 130, 62 -> 251, 63 -> 255.
    const struct {
        int entry;
        int red, green, blue;
    } entries[] = {
        {0, 0, 4, 125}, {1, 130, 251, 255}, {2, 40, 81, 121}, {3, 0, 0, 0}, {255, 247, 251, 255},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        EXPECT_EQ(facts->palette[e.entry].red, e.red);
        EXPECT_EQ(facts->palette[e.entry].green, e.green);
        EXPECT_EQ(facts->palette[e.entry].blue, e.blue);
    }
    EXPECT_TRUE(std::equal(ds->frame.begin(), ds->frame.end(), facts->pixels));
}

// Five across and six down turn 320 by 200 into 1600 by 1200, which is 4:3. Every output pixel is
// checked against its source.
TEST(Snapshot, FourByThreeCaptureRepeatsEachPixelFiveAcrossAndSixDown) {
    ScratchDir dir;
    auto ds = sample_picture();
    const std::string path = (dir.path / "big.png").string();
    std::string error;
    ASSERT_TRUE(write_picture_png(ds->frame.data(), ds->palette, capture_scale(true), path, error))
        << error;
    png_image image;
    // libpng's simplified reader requires a zeroed struct with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 1600u);
    EXPECT_EQ(image.height, 1200u);
    // Must come before the format is overwritten below, as until then it describes the file
    // itself.
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u) << "not an indexed PNG";
    // Asks libpng to expand palette indexes to RGB. PNG_IMAGE_SIZE depends on this format, so the
    // buffer is sized after it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    const std::array<uint32_t, 256> colours = colours_of(ds->palette);
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * 1600 + x)];
            const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            // Integer division maps each 5 by 6 block to one source pixel: (1599, 1199) gives 199
            // * 320 + 319 = 63999. ASSERT stops at the first mismatch instead of reporting up to
            // 1.92 million.
            ASSERT_EQ(got, colours[ds->frame[(y / 6) * 320 + x / 5]]) << x << ", " << y;
        }
    }
}

TEST(Snapshot, CaptureNamesCarryTheLocalTimeAndANumberFromTheSecond) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so these give 2026 and 01 in the name.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 60;  // a leap second stays in its minute
    // Second 60 is written as 59. Number 1 adds no suffix; later numbers follow a dash without
    // padding.
    EXPECT_EQ(capture_file_name(local, 1), "zandrel-20260105-070859.png");
    EXPECT_EQ(capture_file_name(local, 2), "zandrel-20260105-070859-2.png");
    EXPECT_EQ(capture_file_name(local, 12), "zandrel-20260105-070859-12.png");
}

TEST(Snapshot, NameEndingPicksTheFormat) {
    const struct {
        const char* name;
        SnapshotFormat format;
    } cases[] = {
        {"a.raw", SnapshotFormat::raw},         {"dir.png/a.RAW", SnapshotFormat::raw},
        {"a.png", SnapshotFormat::png},         {"a.Png", SnapshotFormat::png},
        {"a.png.txt", SnapshotFormat::unknown}, {"png", SnapshotFormat::unknown},
        {"a.jpg", SnapshotFormat::unknown},     {"", SnapshotFormat::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshot_format(c.name), c.format) << c.name;
}

TEST(Snapshot, FailedWriteSaysWhyAndLeavesNoFile) {
    ScratchDir dir;
    // A directory already holding the target name makes that write fail even though its parent
    // exists.
    fs::create_directory(dir.path / "taken.png");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir.path / "missing" / "x.png").string(), "No such file or directory"},
        {(dir.path / "missing" / "x.raw").string(), "No such file or directory"},
        {(dir.path / "taken.png").string(), "Is a directory"},
        {(dir.path / "x.bmp").string(), "the name must end in .raw or .png"},
    };
    auto ds = sample_picture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(write_snapshot(*ds, c.path, error));
        // The whole message is compared, so the system's error wording is part of what this test
        // expects.
        EXPECT_EQ(error, "cannot write " + zandrel::quoted_path(c.path) + ": " + c.reason);
    }
    EXPECT_TRUE(fs::is_directory(dir.path / "taken.png"));
    EXPECT_FALSE(fs::exists(dir.path / "x.bmp"));
    // taken.png is the sole entry left: no partial output stays behind, and the absent parent
    // directory isn't created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zandrel
