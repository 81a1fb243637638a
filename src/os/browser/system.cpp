// The browser tab as the system record: performance.now(), timers that yield to the page, the
// local clock, the page's text screen, Print Screen's picture as a download.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/page_calls.h"
#include "base/system.h"
#include "base/timing.h"
#include "display/display_state.h"

namespace zandrel {

namespace {

uint64_t page_now_ns(void*) {
    return static_cast<uint64_t>(emscripten_get_now() * 1e6);  // performance.now(), in ms
}

void page_sleep_until_ns(void*, uint64_t wake_ns) {
    const uint64_t now = page_now_ns(nullptr);
    // Whole milliseconds, rounded up: waking early would only mean another short sleep.
    const uint64_t ms = wake_ns > now ? (wake_ns - now + 999'999) / 1'000'000 : 0;
    zw_web_sleep(static_cast<uint32_t>(std::min<uint64_t>(ms, ns_per_second / 1'000'000)));
}

TimeOfDay page_time_of_day(void*) {
    std::array<int32_t, 4> t{};
    zw_web_time_of_day(t.data());
    return TimeOfDay{t[0], t[1], t[2], t[3]};
}

void page_write_text(void*, std::string_view text) {
    zw_web_write_text(text.data(), text.size());
}

void page_write_error(void*, std::string_view line) {
    zw_web_write_error(line.data(), line.size());
}

void page_offer_picture(void*, const uint8_t* frame, const uint32_t* colours,
                        std::string_view name) {
    constexpr size_t pixels = screen_width * screen_height;
    std::vector<uint8_t> rgba(4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t c = colours[frame[i]];  // 0x00RRGGBB
        rgba[4 * i] = static_cast<uint8_t>(c >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(c);
        rgba[4 * i + 3] = 0xFF;
    }
    zw_web_offer_picture(rgba.data(), name.data(), name.size());
}

}  // namespace

System page_system() {
    return System{
        .context = nullptr,
        .now_ns = page_now_ns,
        .sleep_until_ns = page_sleep_until_ns,
        .time_of_day = page_time_of_day,
        .write_text = page_write_text,
        .write_error = page_write_error,
        .cpu_seconds = nullptr,
        .offer_picture = page_offer_picture,
    };
}

}  // namespace zandrel
