// Where the 320x200 picture goes in a window of any size, in plain integer arithmetic: the
// largest box of the monitor's shape that fits, centred on black, and which picture row and
// column lands on each window row and column. No SDL here, so all of it is tested alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "port/window_table.h"

constexpr bool operator==(const zw_rect& a, const zw_rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

namespace zandrel::fit {

inline constexpr int picture_width = 320;
inline constexpr int picture_height = 200;

// 320x200 filled a 4:3 tube; square pixels keep 320:200 = 8:5.
struct Shape {
    int w = 4;
    int h = 3;
};
constexpr Shape shape_of(bool square_pixels) {
    return square_pixels ? Shape{8, 5} : Shape{4, 3};
}

// The largest box of the shape that fits width x height, centred (at least 1x1).
constexpr zw_rect picture_box(int width, int height, bool square_pixels) {
    const Shape s = shape_of(square_pixels);
    int64_t w = width;
    int64_t h = (w * s.h + s.w / 2) / s.w;
    if (h > height) {
        h = height;
        w = (h * s.w + s.h / 2) / s.h;
    }
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    return zw_rect{static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
                   static_cast<int>(w), static_cast<int>(h)};
}

// A window over several monitors (a saver over the whole desktop) shows the picture on each in
// a box of that monitor's own size and shape, centred on it. The window covers the monitors'
// bounding rectangle; each box is in the window's pixels, from its top left corner.
constexpr zw_rect covering(const zw_rect* monitors, size_t count) {
    if (count == 0) return zw_rect{0, 0, 0, 0};
    int64_t left = monitors[0].x, top = monitors[0].y;
    int64_t right = left + monitors[0].w, bottom = top + monitors[0].h;
    for (size_t i = 1; i < count; ++i) {
        left = std::min<int64_t>(left, monitors[i].x);
        top = std::min<int64_t>(top, monitors[i].y);
        right = std::max<int64_t>(right, int64_t{monitors[i].x} + monitors[i].w);
        bottom = std::max<int64_t>(bottom, int64_t{monitors[i].y} + monitors[i].h);
    }
    return zw_rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top)};
}
// A monitor's part of that window, in the window's pixels: the output it is drawn as.
constexpr zw_rect monitor_area(const zw_rect& monitor, const zw_rect& window) {
    return zw_rect{monitor.x - window.x, monitor.y - window.y, monitor.w, monitor.h};
}
// And the picture's box in it, as the present fits it to that output.
constexpr zw_rect monitor_box(const zw_rect& monitor, const zw_rect& window, bool square_pixels) {
    const zw_rect area = monitor_area(monitor, window);
    zw_rect box = picture_box(area.w, area.h, square_pixels);
    box.x += area.x;
    box.y += area.y;
    return box;
}

// The picture column (or row) under the centre of output column i of n: nearest neighbour.
constexpr int source_index(int i, int n, int source_size) {
    return static_cast<int>((int64_t{2} * i + 1) * source_size / (int64_t{2} * n));
}

// The output column (or row) at the centre of picture column i when source_size columns
// fill n: where a capture of the window shows that pixel whole.
constexpr int output_centre(int i, int source_size, int n) {
    return static_cast<int>((int64_t{2} * i + 1) * n / (int64_t{2} * source_size));
}

// The window's first size: 960 wide at the shape (960x720 at 4:3) where the desktop's
// usable area has room for it and the window's frame, else the largest of the shape that
// fits, but never narrower than the picture itself. usable_w/h of 0: nothing is known.
struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
constexpr Size initial_size(bool square_pixels, int usable_w, int usable_h) {
    const Shape s = shape_of(square_pixels);
    Size size{960, 960 * s.h / s.w};
    if (usable_w <= 0 || usable_h <= 0) return size;
    // Leave room for the window's frame and title bar.
    const int room_w = usable_w - 16;
    const int room_h = usable_h - 48;
    if (size.w <= room_w && size.h <= room_h) return size;
    size.w = std::min(room_w, room_h * s.w / s.h);
    size.w = std::max(size.w, picture_width);
    size.h = size.w * s.h / s.w;
    return size;
}

}  // namespace zandrel::fit
