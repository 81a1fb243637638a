// The general-flash rule of WCAG 2.3.1, measured on the pictures a window shows, each at the
// time it was shown:
// - a change is a rise or a fall of relative luminance by 0.1 or more (of the maximum, 1),
//   where the darker state is below 0.8; small steps that go the same way add up to one;
// - a flash is a pair of opposing changes, so more than three flashes in one second are more
//   than six changes at a pixel within any one second;
// - content is harmful when the pixels that flash more than three times in the same second
//   cover more than 25% of a 10-degree field anywhere on the screen: a 341x256 box of a
//   1024x768 screen, 107x67 of the 320x200 picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace zandrel::flash {

// The relative luminance of an 0x00RRGGBB sRGB colour.
inline float relative_luminance(uint32_t colour) {
    auto linear = [](uint32_t eight_bit) {
        const double c = static_cast<double>(eight_bit & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return static_cast<float>(0.2126 * linear(colour >> 16) + 0.7152 * linear(colour >> 8) +
                              0.0722 * linear(colour));
}

struct Rule {
    float change = 0.1f;
    float darker_below = 0.8f;
    int most_changes = 6;  // in one second: three flashes
    uint64_t second_ns = 1'000'000'000;
    int box_width = 107;
    int box_height = 67;
    double most_share = 0.25;  // of the box
};

struct Figures {
    // The largest share of a box covered at one time by pixels with more than most_changes
    // changes in the second up to then, and when that was.
    double worst_share = 0;
    uint64_t worst_at_ns = 0;
    // The most flashes (half the changes) at any one pixel in one second.
    double most_flashes = 0;
};

inline bool harmful(const Figures& figures, const Rule& rule = {}) {
    return figures.worst_share > rule.most_share;
}

struct Meter {
    Meter(int picture_width, int picture_height, Rule measured_by = {})
        : rule(measured_by),
          width(picture_width),
          height(picture_height),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height)),
          box_sums(static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1)) {}

    struct Pixel {
        float low = 0, high = 0;  // since the last change (since the first picture before one)
        int8_t rising = 0;        // the way of the last change: 1 up, -1 down, 0 none yet
        uint16_t changes = 0;     // within the last second
    };
    struct Shown {
        uint64_t at_ns;
        std::vector<uint32_t> changed;  // the pixels that changed then
    };

    Rule rule;
    int width, height;
    std::vector<Pixel> pixels;
    bool started = false;
    std::deque<Shown> last_second;
    size_t flashing = 0;          // pixels over most_changes now
    bool flashing_moved = false;  // some pixel crossed most_changes since the last look
    std::vector<uint32_t> box_sums;
    Figures figures;
};

namespace detail {

inline void count_change(Meter& meter, Meter::Pixel& p, std::vector<uint32_t>& changed,
                         uint32_t at) {
    changed.push_back(at);
    if (++p.changes == meter.rule.most_changes + 1) {
        ++meter.flashing;
        meter.flashing_moved = true;
    }
    meter.figures.most_flashes = std::max(meter.figures.most_flashes, p.changes / 2.0);
}

// The largest share of any box covered by flashing pixels, from a table of sums.
inline double worst_box_share(Meter& meter) {
    const int w = meter.width, h = meter.height;
    const int bw = std::min(meter.rule.box_width, w), bh = std::min(meter.rule.box_height, h);
    auto sum_at = [&](int x, int y) -> uint32_t& {
        return meter
            .box_sums[static_cast<size_t>(y) * static_cast<size_t>(w + 1) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < h; ++y) {
        uint32_t row = 0;
        for (int x = 0; x < w; ++x) {
            row += meter.pixels[static_cast<size_t>(y * w + x)].changes > meter.rule.most_changes;
            sum_at(x + 1, y + 1) = sum_at(x + 1, y) + row;
        }
    }
    uint32_t most = 0;
    for (int y = bh; y <= h; ++y) {
        for (int x = bw; x <= w; ++x) {
            most = std::max(most, sum_at(x, y) - sum_at(x - bw, y) - sum_at(x, y - bh) +
                                      sum_at(x - bw, y - bh));
        }
    }
    return static_cast<double>(most) /
           (static_cast<double>(meter.rule.box_width) * static_cast<double>(meter.rule.box_height));
}

}  // namespace detail

// The picture shown at at_ns (later than the one before), as the relative luminance of each
// pixel, row by row.
inline void add_picture(Meter& meter, uint64_t at_ns, std::span<const float> luminance) {
    const Rule& rule = meter.rule;
    while (!meter.last_second.empty() &&
           at_ns - meter.last_second.front().at_ns >= rule.second_ns) {
        for (uint32_t at : meter.last_second.front().changed) {
            if (meter.pixels[at].changes-- == rule.most_changes + 1) {
                --meter.flashing;
                meter.flashing_moved = true;
            }
        }
        meter.last_second.pop_front();
    }
    std::vector<uint32_t> changed;
    for (uint32_t at = 0; at < meter.pixels.size(); ++at) {
        Meter::Pixel& p = meter.pixels[at];
        const float l = luminance[at];
        if (!meter.started) {
            p.low = p.high = l;
            continue;
        }
        // A rise counts from the lowest point since the last change, a fall from the highest.
        if (p.rising <= 0 && l - p.low >= rule.change && p.low < rule.darker_below) {
            p.rising = 1;
            p.low = p.high = l;
            detail::count_change(meter, p, changed, at);
        } else if (p.rising >= 0 && p.high - l >= rule.change && l < rule.darker_below) {
            p.rising = -1;
            p.low = p.high = l;
            detail::count_change(meter, p, changed, at);
        } else {
            p.low = std::min(p.low, l);
            p.high = std::max(p.high, l);
        }
    }
    meter.started = true;
    if (!changed.empty()) meter.last_second.push_back({at_ns, std::move(changed)});
    // Only a change in who flashes can change the worst box, and only more flashing pixels in
    // all than the worst box held can beat it.
    const double worst_pixels =
        meter.figures.worst_share * rule.box_width * static_cast<double>(rule.box_height);
    if (meter.flashing_moved && static_cast<double>(meter.flashing) > worst_pixels) {
        const double share = detail::worst_box_share(meter);
        if (share > meter.figures.worst_share) {
            meter.figures.worst_share = share;
            meter.figures.worst_at_ns = at_ns;
        }
    }
    meter.flashing_moved = false;
}

}  // namespace zandrel::flash
