#include "host/snapshot.h"

#include "host/colour.h"
#include "host/safe_file.h"
#include "host/text.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zandrel {

namespace {

bool ends_with_nocase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    text.remove_prefix(text.size() - ending.size());
    return std::equal(text.begin(), text.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

std::string cannot_write(const std::string& path, std::string_view reason) {
    return "cannot write " + quoted_path(path) + ": " + std::string(reason);
}

// The 64,000 pixel bytes row by row, then red, green, blue of every entry from entry 0.
std::vector<uint8_t> raw_bytes(const DisplayState& ds) {
    std::vector<uint8_t> bytes(ds.frame.begin(), ds.frame.end());
    bytes.reserve(frame_bytes + 3 * ds.palette.size());
    for (const DacEntry& e : ds.palette) {
        bytes.push_back(e.red);
        bytes.push_back(e.green);
        bytes.push_back(e.blue);
    }
    return bytes;
}

bool png_bytes(const DisplayState& ds, std::vector<uint8_t>& bytes, std::string& reason) {
    std::array<uint8_t, 3 * 256> colormap{};
    for (size_t i = 0; i < ds.palette.size(); ++i) {
        colormap[3 * i] = eight_bit(ds.palette[i].red);
        colormap[3 * i + 1] = eight_bit(ds.palette[i].green);
        colormap[3 * i + 2] = eight_bit(ds.palette[i].blue);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = screen_width;
    image.height = screen_height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // The simplified writer keeps libpng's error jumps inside the library.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    bytes.resize(size);
    bool ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, ds.frame.data(),
                                        screen_width, colormap.data()) != 0;
    if (ok) {
        bytes.resize(size);
    } else {
        reason = image.message[0] != '\0' ? image.message : "PNG encoding failed";
    }
    png_image_free(&image);
    return ok;
}

}  // namespace

SnapshotFormat snapshot_format(std::string_view path) {
    if (ends_with_nocase(path, ".raw")) return SnapshotFormat::raw;
    if (ends_with_nocase(path, ".png")) return SnapshotFormat::png;
    return SnapshotFormat::unknown;
}

bool write_snapshot(const DisplayState& ds, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    switch (snapshot_format(path)) {
        case SnapshotFormat::raw:
            bytes = raw_bytes(ds);
            break;
        case SnapshotFormat::png: {
            std::string reason;
            if (!png_bytes(ds, bytes, reason)) {
                error = cannot_write(path, reason);
                return false;
            }
            break;
        }
        case SnapshotFormat::unknown:
            error = cannot_write(path, "the name must end in .raw or .png");
            return false;
    }
    return write_file_safely(path, bytes.data(), bytes.size(), error);
}

}  // namespace zandrel
