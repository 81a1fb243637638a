// The frames of a recording as the headless run makes it (320x200, one look every 70th of a
// second of modelled time), each whole, with the colours it is shown in: what the dev tools
// that replay a run through the change finder start from.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/display_state.h"

namespace zandrel::bench {

struct RecordedFrame {
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> colours{};  // 0x00RRGGBB
};

// Every frame of the recording at path, in order; false, with the reason on standard error
// after the tool's name, when it cannot be read or is not a 320x200 recording.
inline bool read_recorded_frames(const char* tool, const char* path,
                                 std::vector<RecordedFrame>& frames) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr || DGifSlurp(gif) == GIF_ERROR) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, path);
        if (gif != nullptr) DGifCloseFile(gif, &code);
        return false;
    }
    if (gif->SWidth != screen_width || gif->SHeight != screen_height) {
        std::fprintf(stderr, "%s: %s is not a 320x200 recording\n", tool, path);
        DGifCloseFile(gif, &code);
        return false;
    }
    RecordedFrame now;
    now.pixels.assign(frame_bytes, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (map != nullptr) {
            for (int c = 0; c < map->ColorCount && c < 256; ++c) {
                const GifColorType& g = map->Colors[c];
                now.colours[static_cast<size_t>(c)] =
                    uint32_t{g.Red} << 16 | uint32_t{g.Green} << 8 | g.Blue;
            }
        }
        // Only the part of the picture inside the screen is kept.
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int to_x = d.Left + x;
                const int to_y = d.Top + y;
                const uint8_t p = image.RasterBits[y * d.Width + x];
                if (p == control.TransparentColor || to_x >= screen_width || to_y >= screen_height)
                    continue;
                now.pixels[static_cast<size_t>(to_y * screen_width + to_x)] = p;
            }
        }
        frames.push_back(now);
    }
    DGifCloseFile(gif, &code);
    return true;
}

}  // namespace zandrel::bench
