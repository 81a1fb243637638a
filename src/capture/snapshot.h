// Pictures to files: .raw (frame buffer and palette bytes) or an indexed-colour .png.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

enum class SnapshotFormat { unknown, raw, png };

// The format a file name asks for by its ending, .raw or .png in any case.
SnapshotFormat snapshot_format(std::string_view path);

// Writes the picture; false with a one-line reason in error when the name has another ending
// or the file cannot be written. The file goes through the safe writer (base/safe_file.h),
// so a failed write leaves whatever was there before.
bool write_snapshot(const DisplayState& ds, const std::string& path, std::string& error);

// How many times each pixel is repeated across and down in a captured picture. Viewers ignore
// a file's pixel shape, so the 4:3 captures are 1600x1200: the smallest size in which each of
// the screen's pixels is a whole block, 5 wide and 6 tall.
struct PictureScale {
    int across = 1;
    int down = 1;
};
constexpr PictureScale capture_scale(bool four_by_three) {
    return four_by_three ? PictureScale{5, 6} : PictureScale{1, 1};
}

// An indexed PNG of a 320x200 picture (one byte a pixel) through this palette, each pixel
// repeated as scale says; written safely as write_snapshot is.
bool write_picture_png(const uint8_t* frame, const std::array<DacEntry, 256>& palette,
                       PictureScale scale, const std::string& path, std::string& error);

// The name of a screen capture taken at this local time: zandrel-YYYYMMDD-HHMMSS.png, and from
// number 2 on zandrel-YYYYMMDD-HHMMSS-N.png for the ones taken within the same second.
std::string capture_file_name(const std::tm& local, int number);

// Print Screen: the picture as write_picture_png writes it, into folder ("" for the current
// one) under the first capture_file_name of this time that no file has yet; path is the name
// taken. Two programs saving in the same second never replace each other's files.
bool save_capture_png(const uint8_t* frame, const std::array<DacEntry, 256>& palette,
                      PictureScale scale, const std::string& folder, const std::tm& local,
                      std::string& path, std::string& error);

// Whether captures can go to folder: it exists, is a folder, and may be searched and written.
// False with the reason, "--capture-dir 'DIR': why".
bool capture_folder_usable(const std::string& folder, std::string& error);

}  // namespace zandrel
