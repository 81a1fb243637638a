// flood_fill over arbitrary pictures, compared with a plain breadth-first search.
//
// The region is every pixel reachable from the start by steps left, right, up and down
// without entering a border pixel. When the region holds no paint pixel beforehand (or paint
// is the border colour) the fill must paint exactly the region; otherwise it may stop behind
// runs that were already paint, so it must paint only region pixels and the start's run. No
// pixel outside the region ever changes, the full work list never runs out, and a short list
// either gives the same picture or "Out of memory" with only region pixels painted.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string_view>
#include <vector>

#include "display/turtle.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

std::vector<uint8_t> region_of(const DisplayState& ds, PixelPos start, uint8_t border) {
    std::vector<uint8_t> seen(frame_bytes, 0);
    if (start.x < 0 || start.x >= screen_width || start.y < 0 || start.y >= screen_height)
        return seen;
    auto index = [](int x, int y) { return static_cast<size_t>(y) * screen_width + x; };
    if (ds.frame[index(start.x, start.y)] == border) return seen;
    std::vector<size_t> queue{index(start.x, start.y)};
    seen[queue[0]] = true;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = static_cast<int>(queue[head] % screen_width);
        const int y = static_cast<int>(queue[head] / screen_width);
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || nx[k] >= screen_width || ny[k] < 0 || ny[k] >= screen_height) continue;
            const size_t i = index(nx[k], ny[k]);
            if (seen[i] || ds.frame[i] == border) continue;
            seen[i] = true;
            queue.push_back(i);
        }
    }
    return seen;
}

// Painted pixels lie in the region; nothing else changed.
void check_within(const DisplayState& before, const DisplayState& after,
                  const std::vector<uint8_t>& region, uint8_t paint, const char* what) {
    for (size_t i = 0; i < frame_bytes; ++i) {
        if (before.frame[i] == after.frame[i]) continue;
        if (!region[i])
            property_failed("%s: pixel (%zu, %zu) outside the region changed", what,
                            i % screen_width, i / screen_width);
        if (after.frame[i] != paint)
            property_failed("%s: pixel (%zu, %zu) became %d, not the paint", what, i % screen_width,
                            i / screen_width, after.frame[i]);
    }
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    FuzzedDataProvider in(data, size);
    const PixelPos start =
        in.ConsumeBool() ? PixelPos{in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>()}
                         : PixelPos{in.ConsumeIntegralInRange<int16_t>(0, screen_width - 1),
                                    in.ConsumeIntegralInRange<int16_t>(0, screen_height - 1)};
    const uint8_t border = 1;
    const uint8_t paint = in.ConsumeBool() ? border : 2;
    const size_t short_list = in.ConsumeIntegralInRange<size_t>(1, 400);
    // Two bits a pixel: ground, border, paint, another colour; the bytes repeat to fill the
    // screen, so short inputs make periodic mazes.
    const std::vector<uint8_t> bits = in.ConsumeRemainingBytes<uint8_t>();
    if (bits.empty()) return 0;
    auto ds = graphics_state();
    bool paint_inside = false;
    for (size_t i = 0; i < frame_bytes; ++i) {
        const int v = (bits[(i / 4) % bits.size()] >> (2 * (i % 4))) & 3;
        constexpr uint8_t colours[4] = {0, 1, 2, 7};
        ds->frame[i] = colours[v];
    }
    const std::vector<uint8_t> region = region_of(*ds, start, border);
    for (size_t i = 0; i < frame_bytes && !paint_inside; ++i)
        paint_inside = region[i] && ds->frame[i] == paint;

    const DisplayState before = *ds;
    try {
        flood_fill(*ds, start, paint, border);
    } catch (const ServiceError& e) {
        property_failed("the fill refused with '%s'", e.what());
    }
    check_untouched(before, *ds, {});
    check_within(before, *ds, region, paint, "full list");
    const bool exact = !paint_inside || paint == border;
    for (size_t i = 0; i < frame_bytes; ++i) {
        if (exact && region[i] && ds->frame[i] != paint)
            property_failed("pixel (%zu, %zu) of the region was not painted", i % screen_width,
                            i / screen_width);
    }
    const bool start_on =
        start.x >= 0 && start.x < screen_width && start.y >= 0 && start.y < screen_height;
    if (start_on && region[static_cast<size_t>(start.y) * screen_width + start.x] &&
        at(*ds, start.x, start.y) != paint)
        property_failed("the start pixel was not painted");

    // The same fill with a short ring of runs.
    auto small = std::make_unique<DisplayState>(before);
    std::vector<FillRun> list(short_list);
    try {
        flood_fill(*small, start, paint, border, list);
    } catch (const ServiceError& e) {
        if (std::string_view(e.what()) != out_of_memory)
            property_failed("a short list refused with '%s'", e.what());
        check_untouched(before, *small, {});
        check_within(before, *small, region, paint, "short list");
        return 0;
    }
    if (small->frame != ds->frame) property_failed("a short list that sufficed painted otherwise");
    return 0;
}
