// Reads a GIF back with giflib's own reader and composites it, for the recording tests.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel::test {

// One image of the file. An image without a graphics control block keeps the defaults: transparent
// stays -1, which no raster byte can equal, so all its pixels are drawn.
struct DecodedFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int delay = 0;  // hundredths
    int disposal = 0;
    int transparent = -1;
    bool local_map = false;
    std::array<uint32_t, 256> colours{};  // the map this frame is drawn with, 0x00RRGGBB
    std::vector<uint32_t> picture;        // the whole screen after this frame, composited
};

// ok turns true only once the whole file is read and composited; after a failure error holds
// giflib's text and the other fields keep their defaults.
struct DecodedGif {
    bool ok = false;
    std::string error;
    std::string version;  // "GIF87a" or "GIF89a"
    int width = 0, height = 0;
    bool loops_for_ever = false;
    std::vector<DecodedFrame> frames;
    int total_delay() const {
        int total = 0;
        for (const DecodedFrame& f : frames)
            total += f.delay;
        return total;
    }
};

// Packs red 1, green 2, blue 3 as 0x010203. A null map gives all zeros, and entries past the map's
// count stay 0.
inline std::array<uint32_t, 256> colours_of_map(const ColorMapObject* map) {
    std::array<uint32_t, 256> colours{};
    for (int i = 0; map != nullptr && i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        colours[static_cast<size_t>(i)] = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
    return colours;
}

inline DecodedGif decode_gif(const std::string& path) {
    DecodedGif result;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        result.error = GifErrorString(code);
        return result;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The reason is taken before the close, which frees gif.
        result.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return result;
    }
    result.version = DGifGetGifVersion(gif);
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    const std::array<uint32_t, 256> global = colours_of_map(gif->SColorMap);
    // One canvas serves all images, so pixels an image leaves out keep what earlier ones drew.
    // Disposal is recorded but not applied: the pictures hold for frames that are left in place.
    std::vector<uint32_t> screen(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // The loop count sits in the block after the application name, so there must be a next
            // block before it is read.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0" &&
                e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
                // The sub-block is a 1 and then the count, low byte first; a count of 0 means
                // without end, while 5 would read as 1, 5, 0 and give false.
                result.loops_for_ever = loop.ByteCount == 3 && loop.Bytes[0] == 1 &&
                                        loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
            }
        }
        DecodedFrame frame;
        const GifImageDesc& desc = image.ImageDesc;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.local_map = desc.ColorMap != nullptr;
        frame.colours = frame.local_map ? colours_of_map(desc.ColorMap) : global;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparent = control.TransparentColor;
        }
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int sx = desc.Left + x, sy = desc.Top + y;
                const int index = image.RasterBits[static_cast<size_t>(y) * desc.Width + x];
                // Pixels past the right or bottom edge are dropped, and a transparent one lets the
                // earlier picture show through.
                if (sx >= gif->SWidth || sy >= gif->SHeight || index == frame.transparent) continue;
                screen[static_cast<size_t>(sy) * gif->SWidth + sx] = frame.colours[index];
            }
        }
        // A copy, because the next image is drawn over the same canvas.
        frame.picture = screen;
        result.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &code);
    result.ok = true;
    return result;
}

}  // namespace zandrel::test
