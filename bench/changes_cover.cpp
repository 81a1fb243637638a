// What the change finder sends for a recorded run: every frame of a recording (as the headless
// run makes it, one look every 70th of a second of modelled time) against the one before, the
// changed pixels and what the rectangles cover, summed over the run.
//
//   zandrel_changes_cover RECORDING.gif...
//
// Prints, for each file: frames, changed pixels a frame, covered pixels a frame, the cover
// over the changed pixels, rectangles a frame, and the change finder's own time a frame.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/display_state.h"
#include "realtime/changes.h"
#include "recorded_frames.h"

namespace {

using zandrel::frame_bytes;

bool cover(const char* path) {
    std::vector<zandrel::bench::RecordedFrame> recorded;
    if (!zandrel::bench::read_recorded_frames("zandrel_changes_cover", path, recorded))
        return false;
    uint64_t frames = 0, changed = 0, covered = 0, rects = 0, ns = 0;
    zandrel::ChangedRects out{};
    for (size_t i = 1; i < recorded.size(); ++i) {
        const std::vector<uint8_t>& shown = recorded[i - 1].pixels;
        const std::vector<uint8_t>& frame = recorded[i].pixels;
        const auto t0 = std::chrono::steady_clock::now();
        const size_t n = zandrel::find_changes(shown.data(), frame.data(), out);
        ns += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count());
        for (size_t k = 0; k < frame_bytes; ++k)
            changed += shown[k] != frame[k];
        for (size_t r = 0; r < n; ++r)
            covered += static_cast<uint64_t>(out[r].w) * static_cast<uint64_t>(out[r].h);
        rects += n;
        ++frames;
    }
    const double f = frames > 0 ? static_cast<double>(frames) : 1.0;
    std::printf("%s frames=%llu changed=%.1f covered=%.1f cover=%.2f rects=%.2f us=%.2f\n", path,
                static_cast<unsigned long long>(frames), static_cast<double>(changed) / f,
                static_cast<double>(covered) / f,
                changed > 0 ? static_cast<double>(covered) / static_cast<double>(changed) : 0.0,
                static_cast<double>(rects) / f, static_cast<double>(ns) / f / 1000.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = argc > 1;
    for (int i = 1; i < argc; ++i)
        ok = cover(argv[i]) && ok;
    return ok ? 0 : 1;
}
