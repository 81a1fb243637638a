// Makes an application icon from a 320x200 picture: the picture at the 4:3 shape a monitor
// gave it (each pixel 1.2 times as tall as wide), its middle square, scaled to SIZE x SIZE.
// Every icon pixel is the exact area-weighted mean of the picture pixels under it, in whole
// numbers, so the same picture always gives the same bytes.
//   zandrel_icon PICTURE.png SIZE ICON.png
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;
// In units where the square is 1200 x 1200 per icon pixel: a picture pixel is 5 x 6 units
// per icon pixel, and the square of the 320x240 shape starts 40 pixels in.
constexpr int64_t unit = 1200;

int fail(const std::string& what) {
    std::fprintf(stderr, "zandrel_icon: %s\n", what.c_str());
    return 1;
}

// The overlap of [a0, a1) and [b0, b1).
int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    const int64_t lo = a0 > b0 ? a0 : b0;
    const int64_t hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zandrel_icon PICTURE.png SIZE ICON.png\n");
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) return fail(std::string("bad size ") + argv[2]);

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1]))
        return fail(argv[1] + (": " + std::string(in.message)));
    if (in.width != width || in.height != height) {
        png_image_free(&in);
        return fail(std::string(argv[1]) + " is not 320x200");
    }
    in.format = PNG_FORMAT_RGB;
    std::vector<png_byte> picture(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, picture.data(), 0, nullptr))
        return fail(argv[1] + (": " + std::string(in.message)));

    const int64_t n = size;
    const int64_t column = 5 * n;  // a picture pixel's width in units
    const int64_t row = 6 * n;     // and height
    const int64_t left = 40 * column;
    std::vector<png_byte> icon(static_cast<size_t>(n * n * 3));
    for (int64_t j = 0; j < n; ++j) {
        const int64_t y0 = j * unit, y1 = y0 + unit;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t x0 = left + i * unit, x1 = x0 + unit;
            int64_t sum[3] = {0, 0, 0};
            for (int64_t r = y0 / row; r * row < y1 && r < height; ++r) {
                const int64_t wy = overlap(y0, y1, r * row, (r + 1) * row);
                for (int64_t c = x0 / column; c * column < x1 && c < width; ++c) {
                    const int64_t w = wy * overlap(x0, x1, c * column, (c + 1) * column);
                    const png_byte* p = &picture[static_cast<size_t>((r * width + c) * 3)];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += w * p[k];
                }
            }
            for (int k = 0; k < 3; ++k)
                icon[static_cast<size_t>((j * n + i) * 3 + k)] =
                    static_cast<png_byte>((sum[k] + unit * unit / 2) / (unit * unit));
        }
    }

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(n);
    out.height = static_cast<png_uint_32>(n);
    out.format = PNG_FORMAT_RGB;
    // A fresh file beside the target, renamed over it once whole.
    const std::string temporary = std::string(argv[3]) + ".tmp";
    if (!png_image_write_to_file(&out, temporary.c_str(), 0, icon.data(), 0, nullptr)) {
        std::remove(temporary.c_str());
        return fail(std::string(argv[3]) + ": " + out.message);
    }
    if (std::rename(temporary.c_str(), argv[3]) != 0) {
        std::remove(temporary.c_str());
        return fail(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
