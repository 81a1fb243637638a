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

// What a rectangle costs the window beside the pixels it sends, in picture pixels: a request
// of its own, and the scaling and conversion started again. Measured (the bare loop's
// --split) at well under a microsecond, the time of a few dozen picture pixels scaled and
// sent at the default size; a window that sends more pixels for each picture pixel says
// less (zw_table's rect_cost).
inline constexpr int64_t default_rect_cost = 32;

// The window's own cost of a rectangle, where its table says one.
inline int64_t rect_cost_of(const zw_table& table, zw_window* window) {
    return table.rect_cost != nullptr ? table.rect_cost(window) : default_rect_cost;
}

// Compares two 320x200 frames and puts rectangles that together hold every changed pixel into
// out; returns how many (0: the frames are equal). A row's changes split at every unchanged
// word of 8 bytes; changed rows that follow each other share a rectangle while what that adds
// costs less than rect_cost; past the last rectangle, the one that grows least takes the rest.
size_t find_changes(const uint8_t* shown, const uint8_t* frame, ChangedRects& out,
                    int64_t rect_cost = default_rect_cost);

// Copies what the count rectangles hold of frame into shown: after find_changes gave them,
// shown is frame again, for a fraction of a whole copy.
void copy_changes(const uint8_t* frame, uint8_t* shown, const zw_rect* rects, size_t count);

}  // namespace zandrel
