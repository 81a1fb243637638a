// The floor of a recording: giflib coding the same boxes of the same frames as a recording
// holds, with nothing else. The recording is read whole first; then each frame whose start lies
// in the window is coded again into a writer that only counts the bytes: its graphics control
// extension, its image descriptor with its colour map, and its pixels (the transparent ones as
// the transparent index, as they were coded), line by line. That is the least any recorder
// built on giflib must do for those frames; finding the boxes, the transparent index and the
// pixels, and writing the file, are the recorder's own.
//
//   zandrel_gif_coder_floor RECORDING.gif [--from S] [--to S] [--repeat N]
//
// S are seconds of the recording's play time (the sum of the delays before a frame). Prints
// key=value lines: frames, pixels, bytes, the least CPU seconds of the repeats, and that over
// the window's length (cpu_per_wall, CPU seconds a second of recording).
#include <gif_lib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double thread_cpu_s() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Frame {
    const SavedImage* image;
    GraphicsControlBlock control;
};

uint64_t written = 0;

int count_out(GifFileType*, const GifByteType*, int size) {
    written += static_cast<uint64_t>(size);
    return size;
}

// Codes the frames as a file of the recording's size and global colours; false on an error.
bool code(const GifFileType* source, const std::vector<Frame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpen(nullptr, count_out, &error);
    if (gif == nullptr) return false;
    bool ok = EGifPutScreenDesc(gif, source->SWidth, source->SHeight, 8, 0, source->SColorMap) !=
              GIF_ERROR;
    for (const Frame& f : frames) {
        if (!ok) break;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&f.control, extension);
        const GifImageDesc& d = f.image->ImageDesc;
        ok =
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                GIF_ERROR &&
            EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, false, d.ColorMap) != GIF_ERROR;
        for (int y = 0; ok && y < d.Height; ++y) {
            ok = EGifPutLine(gif, f.image->RasterBits + static_cast<ptrdiff_t>(y) * d.Width,
                             d.Width) != GIF_ERROR;
        }
        if (gif->Image.ColorMap != nullptr) {
            // giflib keeps a copy of the frame's map, which the next frame drops unfreed.
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr,
                 "zandrel_gif_coder_floor: %s\nusage: zandrel_gif_coder_floor RECORDING.gif "
                 "[--from S] [--to S] [--repeat N]\n",
                 why.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    double from_s = 0;
    double to_s = 1e18;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--from" || arg == "--to" || arg == "--repeat") && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || v < 0) usage(arg + " needs a number");
            if (arg == "--from") from_s = v;
            if (arg == "--to") to_s = v;
            if (arg == "--repeat") repeat = std::max(1, static_cast<int>(v));
        } else if (path == nullptr && arg.rfind("--", 0) != 0) {
            path = argv[i];
        } else {
            usage("unknown argument '" + arg + "'");
        }
    }
    if (path == nullptr) usage("no recording given");
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path, &error);
    if (gif == nullptr || DGifSlurp(gif) == GIF_ERROR) {
        std::fprintf(stderr, "zandrel_gif_coder_floor: cannot read %s\n", path);
        return 1;
    }
    std::vector<Frame> frames;
    uint64_t at_hundredths = 0;
    uint64_t pixels = 0;
    double last_s = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        Frame f{&gif->SavedImages[i], {}};
        DGifSavedExtensionToGCB(gif, i, &f.control);
        const double start_s = static_cast<double>(at_hundredths) / 100;
        at_hundredths += static_cast<uint64_t>(f.control.DelayTime);
        last_s = static_cast<double>(at_hundredths) / 100;
        if (start_s < from_s || start_s >= to_s) continue;
        frames.push_back(f);
        pixels += static_cast<uint64_t>(f.image->ImageDesc.Width) *
                  static_cast<uint64_t>(f.image->ImageDesc.Height);
    }
    const double window_s = std::min(to_s, last_s) - from_s;
    if (frames.empty() || window_s <= 0) {
        std::fprintf(stderr, "zandrel_gif_coder_floor: no frame of %s starts in the window\n",
                     path);
        return 1;
    }
    double least = 1e18;
    for (int r = 0; r < repeat; ++r) {
        written = 0;
        const double t0 = thread_cpu_s();
        if (!code(gif, frames)) {
            std::fprintf(stderr, "zandrel_gif_coder_floor: giflib failed to code %s\n", path);
            return 1;
        }
        least = std::min(least, thread_cpu_s() - t0);
    }
    std::printf(
        "frames=%zu\npixels=%llu\nbytes=%llu\nwindow_s=%.3f\ncpu_s=%.5f\n"
        "cpu_per_wall=%.6f\n",
        frames.size(), static_cast<unsigned long long>(pixels),
        static_cast<unsigned long long>(written), window_s, least, least / window_s);
    DGifCloseFile(gif, &error);
    return 0;
}
