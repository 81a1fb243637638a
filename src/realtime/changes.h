// What changed between the picture last shown and the one to show now, as a few rectangles of
// the picture, so that a window or a canvas redraws only those. Found from the two frames
// alone, row by row, without the drawing services keeping any account of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "port/window_table.h"

namespace zandrel {

inline constexpr size_t max_changed_rects = 128;  // an outline that slants goes as many narrow ones
using ChangedRects = std::array<zw_rect, max_changed_rects>;

// Compares two 320x200 frames and puts rectangles that together hold every changed pixel into
// out; returns how many (0: the frames are equal). A row's changes split at every unchanged
// word of 8 bytes; changed rows that follow each other share a rectangle while what that adds
// costs less than a rectangle's own request; past the last rectangle, the one that grows
// least takes the rest.
size_t find_changes(const uint8_t* shown, const uint8_t* frame, ChangedRects& out);

}  // namespace zandrel
