/*
 * Saves the display's frame and palette to a file whose ending picks the format. write_snapshot
 * first builds the whole image in memory, through raw_bytes or png_bytes, and calls replace_file
 * only once that has worked, so a name with another ending or a failed encoding leaves the disk
 * untouched. A failing step supplies a reason, which cannot_write turns into the one-line message
 * the caller receives.
 */
#include "host/snapshot.h"

#include "host/colour.h"

#ifndef ZANDREL_NO_PNG
#include <png.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zandrel {

namespace {

// Folds only A to Z of the text, so the ending must be passed in lower case. The length check
// comes first because the subtraction is unsigned and would wrap for a shorter text. For "a.PNG"
// and ".png", 5 - 4 = 1 character is dropped and ".PNG" is compared.
bool ends_with_nocase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    text.remove_prefix(text.size() - ending.size());
    return std::equal(text.begin(), text.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

std::string cannot_write(const std::string& path, std::string_view reason) {
    return "cannot write " + path + ": " + std::string(reason);
}

std::string cannot_write(const std::string& path, int error_number) {
    return cannot_write(path, error_number != 0 ? std::strerror(error_number) : "write error");
}

// The 64,000 pixel bytes row by row, then red, green, blue of every entry from entry 0.
std::vector<uint8_t> raw_bytes(const DisplayState& ds) {
    std::vector<uint8_t> bytes(ds.frame.begin(), ds.frame.end());
    bytes.reserve(frame_bytes + 3 * ds.palette.size());
    for (const DacEntry& e : ds.palette) {
        // The palette levels go out as stored here, whereas the PNG colour map passes them through
        // eight_bit.
        bytes.push_back(e.red);
        bytes.push_back(e.green);
        bytes.push_back(e.blue);
    }
    return bytes;
}

#ifdef ZANDREL_NO_PNG
// A build without libpng (the WebAssembly one) writes .raw only.
bool png_bytes(const DisplayState&, std::vector<uint8_t>&, std::string& reason) {
    reason = "this build writes no PNG; use a .raw name";
    return false;
}
#else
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
    // size starts as an upper bound for this image. The write replaces it with the length really
    // produced, and the buffer is then cut to that, so no unused tail reaches the file.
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
#endif

// Writes beside the target and renames over it, so the target is either old or complete.
bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        error = cannot_write(path, errno);
        return false;
    }
    auto reason = [] { return errno != 0 ? errno : EIO; };
    int failure = 0;
    // A short write need not set errno, so it is cleared first: a failure that leaves it 0 is
    // reported as EIO, not as an earlier call's error.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failure = reason();
    errno = 0;
    // Buffered bytes may be written out only at closing, so a full disk can first show up here.
    // The file is closed even after a failed write, and the first failure is the one kept.
    if (std::fclose(file) != 0 && failure == 0) failure = reason();
    if (failure == 0 && std::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        std::remove(temp.c_str());
        error = cannot_write(path, failure);
        return false;
    }
    return true;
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
    return replace_file(path, bytes, error);
}

}  // namespace zandrel
