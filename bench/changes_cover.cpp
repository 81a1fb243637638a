// What the change finder sends for a recorded run: every frame of a recording (as the headless
// run makes it, one look every 70th of a second of modelled time) against the one before, the
// changed pixels and what the rectangles cover, summed over the run.
//
//   zandrel_changes_cover RECORDING.gif...
//
// Prints, for each file: frames, changed pixels a frame, covered pixels a frame, the cover
// over the changed pixels, rectangles a frame, and the change finder's own time a frame.
#include <gif_lib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/display_state.h"
#include "realtime/changes.h"

namespace {

using zandrel::frame_bytes;
using zandrel::screen_height;
using zandrel::screen_width;

bool cover(const char* path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr || DGifSlurp(gif) == GIF_ERROR) {
        std::fprintf(stderr, "zandrel_changes_cover: cannot read %s\n", path);
        return false;
    }
    if (gif->SWidth != screen_width || gif->SHeight != screen_height) {
        std::fprintf(stderr, "zandrel_changes_cover: %s is not a 320x200 recording\n", path);
        DGifCloseFile(gif, &code);
        return false;
    }
    std::vector<uint8_t> shown(frame_bytes, 0);
    std::vector<uint8_t> frame(frame_bytes, 0);
    uint64_t frames = 0, changed = 0, covered = 0, rects = 0, ns = 0;
    zandrel::ChangedRects out{};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const uint8_t p = image.RasterBits[y * d.Width + x];
                if (p == control.TransparentColor) continue;
                frame[static_cast<size_t>((d.Top + y) * screen_width + d.Left + x)] = p;
            }
        }
        if (i > 0) {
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
        shown = frame;
    }
    DGifCloseFile(gif, &code);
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
