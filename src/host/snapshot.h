// Pictures to files: .raw (frame buffer and palette bytes) or an indexed-colour .png.
#pragma once

#include <string>

#include "display/display_state.h"

namespace zandrel {

// Writes the picture; false with a one-line reason in error when the name has another ending
// or the file cannot be written.
bool write_snapshot(const DisplayState& ds, const std::string& path, std::string& error);

}  // namespace zandrel
