/*
 * Turns a palette-indexed picture into a complete byte block in memory, raw or PNG, and then hands
 * the block to the safe file writer, so a failed encoding ends before any file is begun. The PNG
 * routes share one encoder, which reports a bare reason that its callers wrap with the quoted
 * path. Snapshots go to the exact path given, while captures are committed under a name from a
 * numbered series and report back which one was taken.
 */
#include "capture/snapshot.h"

#include "base/files.h"
#include "base/safe_file.h"
#include "base/text.h"
#include "capture/colour.h"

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

// Only text is folded to lower case, so ending must already be lower case. The folding covers A to
// Z alone and does not depend on the locale: "A.PNG" against ".png" is cut to ".PNG" and then
// matches.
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
    // The palette components go out exactly as the DAC entries hold them. The PNG route differs
    // here, because it passes each one through eight_bit.
    for (const DacEntry& e : ds.palette) {
        bytes.push_back(e.red);
        bytes.push_back(e.green);
        bytes.push_back(e.blue);
    }
    return bytes;
}

#ifdef ZANDREL_NO_PNG
// A build without libpng (the WebAssembly one) writes .raw only.
bool png_bytes(const uint8_t*, const std::array<DacEntry, 256>&, PictureScale,
               std::vector<uint8_t>&, std::string& reason) {
    reason = "this build writes no PNG; use a .raw name";
    return false;
}
#else
// Encodes screen_width by screen_height index bytes, one a pixel, into bytes. On false, reason is
// set and the contents of bytes mean nothing, so callers must return without using them.
bool png_bytes(const uint8_t* frame, const std::array<DacEntry, 256>& palette, PictureScale scale,
               std::vector<uint8_t>& bytes, std::string& reason) {
    std::array<uint8_t, 3 * 256> colormap{};
    for (size_t i = 0; i < palette.size(); ++i) {
        colormap[3 * i] = eight_bit(palette[i].red);
        colormap[3 * i + 1] = eight_bit(palette[i].green);
        colormap[3 * i + 2] = eight_bit(palette[i].blue);
    }
    // Larger pictures repeat every pixel across and every row down.
    std::vector<uint8_t> scaled;
    const int width = screen_width * scale.across;
    const int height = screen_height * scale.down;
    if (scale.across != 1 || scale.down != 1) {
        scaled.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            // Integer division picks the source row, and the same is done for columns below. At 5
            // across and 6 down, output row 13 comes from row 2, and output column 1599 from
            // column 319.
            const uint8_t* from = frame + (y / scale.down) * screen_width;
            uint8_t* to = scaled.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x)
                to[x] = from[x / scale.across];
        }
        // From here frame points into scaled, which is declared outside the block so that it lives
        // until the encoder has read it.
        frame = scaled.data();
    }
    png_image image;
    // libpng's simplified interface requires a zeroed structure with the version set before any
    // call uses it.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // The simplified writer keeps libpng's error jumps inside the library.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    // size starts as an upper bound for the encoded picture and serves as the buffer's capacity.
    // The writer replaces it with the length really used, to which bytes is then cut.
    bytes.resize(size);
    // The 0 asks for no conversion to 8 bits, and the row stride is simply width because each
    // index takes one byte.
    bool ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, frame, width,
                                        colormap.data()) != 0;
    if (ok) {
        bytes.resize(size);
    } else {
        reason = image.message[0] != '\0' ? image.message : "PNG encoding failed";
    }
    png_image_free(&image);
    return ok;
}
#endif

}  // namespace

SnapshotFormat snapshot_format(std::string_view path) {
    if (ends_with_nocase(path, ".raw")) return SnapshotFormat::raw;
    if (ends_with_nocase(path, ".png")) return SnapshotFormat::png;
    return SnapshotFormat::unknown;
}

// The name's ending is judged first, so an unknown one fails before any encoding or writing.
bool write_snapshot(const DisplayState& ds, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    switch (snapshot_format(path)) {
        case SnapshotFormat::raw:
            bytes = raw_bytes(ds);
            break;
        case SnapshotFormat::png: {
            std::string reason;
            if (!png_bytes(ds.frame.data(), ds.palette, PictureScale{}, bytes, reason)) {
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

bool write_picture_png(const uint8_t* frame, const std::array<DacEntry, 256>& palette,
                       PictureScale scale, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!png_bytes(frame, palette, scale, bytes, reason)) {
        error = cannot_write(path, reason);
        return false;
    }
    return write_file_safely(path, bytes.data(), bytes.size(), error);
}

bool save_capture_png(const uint8_t* frame, const std::array<DacEntry, 256>& palette,
                      PictureScale scale, const std::string& folder, const std::tm& local,
                      std::string& path, std::string& error) {
    // An empty folder must stay empty, since adding a slash would turn the current folder into the
    // root. "shots" becomes "shots/", and "shots/" is kept as it is.
    const std::string prefix =
        folder.empty() ? std::string() : (folder.back() == '/' ? folder : folder + "/");
    auto name_of = [&](int number) { return prefix + capture_file_name(local, number); };
    // The unnumbered name is set before encoding, so a failure message has a file to name and path
    // is filled even when nothing is saved.
    path = name_of(1);
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!png_bytes(frame, palette, scale, bytes, reason)) {
        error = cannot_write(path, reason);
        return false;
    }
    SafeFile file;
    if (!safe_file_begin(path, file, error)) return false;
    // Once the file has been begun, each way out either abandons it or goes through the commit.
    if (!safe_file_write(file, bytes.data(), bytes.size(), error)) {
        safe_file_abandon(file);
        return false;
    }
    // The commit gets name_of rather than one fixed name, so it can ask for further names when one
    // is taken.
    return safe_file_commit_new(file, name_of, 9999, path, error);
}

bool capture_folder_usable(const std::string& folder, std::string& error) {
    // The result is an errno value, with 0 for a usable folder.
    const int failure = folder_unusable(folder);
    if (failure == 0) return true;
    error = "--capture-dir " + quoted_path(folder) + ": " + std::strerror(failure);
    return false;
}

std::string capture_file_name(const std::tm& local, int number) {
    char name[64];
    // tm counts years from 1900 and months from 0, so year 125, month 0, day 5 gives 20250105. A
    // leap second may arrive as 60 and is written as 59; a name clash that causes is settled by
    // the number.
    std::snprintf(name, sizeof name, "zandrel-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  std::min(local.tm_sec, 59));
    std::string result = name;
    if (number > 1) {
        result += '-';
        result += std::to_string(number);
    }
    result += ".png";
    return result;
}

}  // namespace zandrel
