// Pictures to files: .raw (frame buffer and palette bytes) or an indexed-colour .png.
#pragma once

#include <string>
#include <string_view>

#include "display/display_state.h"

namespace zandrel {

enum class SnapshotFormat { unknown, raw, png };

// The format a file name asks for by its ending, .raw or .png in any case.
SnapshotFormat snapshot_format(std::string_view path);

// Writes the picture; false with a one-line reason in error when the name has another ending
// or the file cannot be written. The file goes through the safe writer (host/safe_file.h),
// so a failed write leaves whatever was there before.
bool write_snapshot(const DisplayState& ds, const std::string& path, std::string& error);

}  // namespace zandrel
