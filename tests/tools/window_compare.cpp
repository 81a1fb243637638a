// Does a capture of the window show a 320x200 picture? The window tests' comparisons, with the
// module's own fitting arithmetic, so no test keeps a copy of it.
//
// Usage: zandrel-window-compare CAPTURE.ppm REFERENCE [SKIP] [--square-pixels]
//        zandrel-window-compare --whole sharp|nearest CAPTURE.ppm REFERENCE [SKIP]
//        zandrel-window-compare --box CAPTURE.ppm [--square-pixels] [--inside]
//        zandrel-window-compare --sample CAPTURE.ppm OUT.ppm [--square-pixels]
// CAPTURE is the window as an 8-bit binary PPM (xwd and convert give it). REFERENCE is a
// 320x200 PPM, or a .raw snapshot (64,000 palette indices, then 256 entries of red, green,
// blue, 0..63). The centre of every picture pixel in the box the window shows it in is
// compared, all but the outer SKIP rings. Exit 0 when all match, 1 with a line saying how many
// differ and where, 2 when a file cannot be read or written.
//
// With --whole, every window pixel is compared instead: black outside the box, and inside it
// the reference scaled as the module scales it (the module's own scaler, so what is checked is
// that the window shows the whole picture, no stale pixel left by presenting only changes).
// Window pixels that show a picture pixel of the outer SKIP rings are passed over.
//
// With --box, the capture is checked for the picture at 4:3 (or 8:5), centred on black:
// everything outside the box must be black, and the lit pixels must reach each edge of the
// box to within 2 pixels (the pattern fills it); with --inside, for a pattern that need not
// fill it, they need only lie inside. Exit 0 with a line naming the box, 1 with a line saying
// what was found instead.
//
// With --sample, the 320x200 picture the window shows (the centre of every picture pixel) is
// written as a PPM, so that two captures can be compared with each other.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "port/fit.h"
#include "port/scale.h"

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // three bytes a pixel, row by row
};

bool read_file(const char* path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool read_ppm(const std::string& data, Picture& picture) {
    size_t pos = 0;
    std::string fields[4];
    for (std::string& field : fields) {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
                ++pos;
            if (pos < data.size() && data[pos] == '#') {
                pos = data.find('\n', pos);
                if (pos == std::string::npos) return false;
                continue;
            }
            break;
        }
        const size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        field = data.substr(start, pos - start);
    }
    if (fields[0] != "P6" || fields[3] != "255") return false;
    picture.width = std::stoi(fields[1]);
    picture.height = std::stoi(fields[2]);
    const size_t bytes = size_t{3} * picture.width * picture.height;
    if (pos + 1 + bytes > data.size()) return false;
    picture.rgb.assign(data.begin() + static_cast<long>(pos) + 1,
                       data.begin() + static_cast<long>(pos + 1 + bytes));
    return true;
}

bool read_raw(const std::string& data, Picture& picture) {
    constexpr size_t pixels = 320 * 200;
    if (data.size() != pixels + 768) return false;
    picture.width = 320;
    picture.height = 200;
    picture.rgb.resize(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const auto entry = static_cast<unsigned char>(data[i]);
        for (size_t c = 0; c < 3; ++c) {
            const unsigned v = static_cast<unsigned char>(data[pixels + 3 * entry + c]) & 0x3F;
            picture.rgb[3 * i + c] = static_cast<unsigned char>((v * 255 + 31) / 63);
        }
    }
    return true;
}

bool read_picture(const char* path, Picture& picture) {
    std::string data;
    if (!read_file(path, data)) return false;
    const size_t n = std::strlen(path);
    if (n > 4 && std::strcmp(path + n - 4, ".raw") == 0) return read_raw(data, picture);
    return read_ppm(data, picture);
}

uint32_t colour_at(const Picture& p, int x, int y) {
    const unsigned char* c = &p.rgb[3 * (size_t{1} * y * p.width + x)];
    return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// Whether window pixel tap t shows a picture pixel of the outer `ring` rings of an axis.
bool shows_ring(const zandrel::fit::Tap& t, int size, int ring) {
    const int last = t.weight < zandrel::fit::weight_one ? t.source + 1 : t.source;
    return t.source < ring || last >= size - ring;
}

int compare_whole(bool sharp, const Picture& window, const Picture& reference, int ring) {
    namespace fit = zandrel::fit;
    const auto box = fit::picture_box(window.width, window.height, false);
    const fit::AxisScale columns = fit::axis_scale(box.w, fit::picture_width, sharp);
    const fit::AxisScale rows = fit::axis_scale(box.h, fit::picture_height, sharp);
    std::vector<uint32_t> source(fit::picture_width);
    std::vector<uint32_t> want(static_cast<size_t>(box.w));
    long bad = 0;
    std::string first;
    for (int y = 0; y < window.height; ++y) {
        const bool in_rows = y >= box.y && y < box.y + box.h;
        bool row_in_ring = false;
        if (in_rows) {
            const fit::Tap t = rows.taps[static_cast<size_t>(y - box.y)];
            row_in_ring = shows_ring(t, fit::picture_height, ring);
            // Across an edge the two picture rows are mixed first, then scaled, as the
            // module does.
            for (int x = 0; x < fit::picture_width; ++x) {
                const uint32_t a = colour_at(reference, x, t.source);
                source[static_cast<size_t>(x)] =
                    t.weight == fit::weight_one
                        ? a
                        : fit::mix(a, colour_at(reference, x, t.source + 1), t.weight);
            }
            fit::scale_line(columns, source.data(), want.data(), 0, box.w - 1);
        }
        for (int x = 0; x < window.width; ++x) {
            uint32_t expected = 0xFF000000u;
            if (in_rows && x >= box.x && x < box.x + box.w) {
                if (row_in_ring || shows_ring(columns.taps[static_cast<size_t>(x - box.x)],
                                              fit::picture_width, ring)) {
                    continue;
                }
                expected = want[static_cast<size_t>(x - box.x)];
            }
            const uint32_t got = colour_at(window, x, y);
            if (got == expected) continue;
            if (++bad == 1) {
                char line[128];
                std::snprintf(line, sizeof line, ", the first at %d,%d: %06x, not %06x", x, y,
                              got & 0xFFFFFFu, expected & 0xFFFFFFu);
                first = line;
            }
        }
    }
    if (bad > 0) {
        std::printf("%ld of %dx%d window pixels differ%s\n", bad, window.width, window.height,
                    first.c_str());
        return 1;
    }
    return 0;
}

// The 320x200 picture a window capture shows: the window pixel at the centre of each
// picture pixel in the box.
Picture sample_window(const Picture& window, bool square) {
    namespace fit = zandrel::fit;
    const auto box = fit::picture_box(window.width, window.height, square);
    Picture picture;
    picture.width = fit::picture_width;
    picture.height = fit::picture_height;
    picture.rgb.resize(size_t{3} * picture.width * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const int wy = box.y + fit::output_centre(y, fit::picture_height, box.h);
        for (int x = 0; x < picture.width; ++x) {
            const int wx = box.x + fit::output_centre(x, fit::picture_width, box.w);
            std::memcpy(&picture.rgb[3 * (size_t{1} * y * picture.width + x)],
                        &window.rgb[3 * (size_t{1} * wy * window.width + wx)], 3);
        }
    }
    return picture;
}

int compare_sampled(const Picture& window, const Picture& reference, int skip, bool square) {
    const Picture shown = sample_window(window, square);
    long bad = 0;
    std::string examples;
    for (int y = skip; y < 200 - skip; ++y) {
        for (int x = skip; x < 320 - skip; ++x) {
            const unsigned char* got = &shown.rgb[3 * (size_t{1} * y * 320 + x)];
            const unsigned char* want = &reference.rgb[3 * (size_t{1} * y * 320 + x)];
            if (std::memcmp(got, want, 3) == 0) continue;
            if (++bad <= 3) {
                char line[96];
                std::snprintf(line, sizeof line, " (%d,%d) shows %d,%d,%d not %d,%d,%d", x, y,
                              got[0], got[1], got[2], want[0], want[1], want[2]);
                examples += line;
            }
        }
    }
    if (bad > 0) {
        std::printf("%ld of %d pixels differ, e.g.%s\n", bad, (320 - 2 * skip) * (200 - 2 * skip),
                    examples.c_str());
        return 1;
    }
    return 0;
}

int check_box(const Picture& window, bool square, bool inside) {
    const auto box = zandrel::fit::picture_box(window.width, window.height, square);
    int left = window.width;
    int top = window.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const unsigned char* c = &window.rgb[3 * (size_t{1} * y * window.width + x)];
            if ((c[0] | c[1] | c[2]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        std::printf("the capture of %dx%d is all black\n", window.width, window.height);
        return 1;
    }
    const int found[4] = {left, top, right - left + 1, bottom - top + 1};
    const int want[4] = {box.x, box.y, box.w, box.h};
    bool short_of_edge = false;
    for (int i = 0; i < 4; ++i)
        short_of_edge = short_of_edge || std::abs(found[i] - want[i]) > 2;
    const bool outside =
        left < box.x || top < box.y || right >= box.x + box.w || bottom >= box.y + box.h;
    if (outside || (short_of_edge && !inside)) {
        std::printf("in %dx%d the picture covers %dx%d at (%d,%d), not %dx%d at (%d,%d)\n",
                    window.width, window.height, found[2], found[3], found[0], found[1], box.w,
                    box.h, box.x, box.y);
        return 1;
    }
    std::printf("%dx%d at (%d,%d) in %dx%d\n", box.w, box.h, box.x, box.y, window.width,
                window.height);
    return 0;
}

bool write_ppm(const char* path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()),
              static_cast<std::streamsize>(picture.rgb.size()));
    out.close();
    return !out.fail();
}

bool read_capture(const char* path, Picture& window) {
    if (read_picture(path, window)) return true;
    std::fprintf(stderr, "cannot read the capture %s\n", path);
    return false;
}

bool read_reference(const char* path, Picture& reference) {
    if (read_picture(path, reference) && reference.width == 320 && reference.height == 200)
        return true;
    std::fprintf(stderr, "cannot read a 320x200 reference from %s\n", path);
    return false;
}

int usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s CAPTURE.ppm REFERENCE [SKIP] [--square-pixels]\n"
                 "       %s --whole sharp|nearest CAPTURE.ppm REFERENCE [SKIP]\n"
                 "       %s --box CAPTURE.ppm [--square-pixels] [--inside]\n"
                 "       %s --sample CAPTURE.ppm OUT.ppm [--square-pixels]\n",
                 name, name, name, name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string mode = argv[1];
    // The words after the files: --square-pixels, --inside, or the rings to skip.
    int skip = 0;
    bool square = false;
    bool inside = false;
    const int first_option = mode == "--whole"    ? 5
                             : mode == "--box"    ? 3
                             : mode == "--sample" ? 4
                                                  : 3;
    if (argc < first_option) return usage(argv[0]);
    for (int i = first_option; i < argc; ++i) {
        if (std::strcmp(argv[i], "--square-pixels") == 0) {
            square = true;
        } else if (std::strcmp(argv[i], "--inside") == 0) {
            inside = true;
        } else {
            skip = std::atoi(argv[i]);
        }
    }
    Picture window;
    Picture reference;
    if (mode == "--whole") {
        if (!read_capture(argv[3], window) || !read_reference(argv[4], reference)) return 2;
        return compare_whole(std::strcmp(argv[2], "sharp") == 0, window, reference, skip);
    }
    if (mode == "--box") {
        if (!read_capture(argv[2], window)) return 2;
        return check_box(window, square, inside);
    }
    if (mode == "--sample") {
        if (!read_capture(argv[2], window)) return 2;
        if (write_ppm(argv[3], sample_window(window, square))) return 0;
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    if (!read_capture(argv[1], window) || !read_reference(argv[2], reference)) return 2;
    return compare_sampled(window, reference, skip, square);
}
