// The checks of the conformance table (tests/conform/): what a host shows after a row of
// keys, held to the scripted run. Pictures are 320x200 binary PPMs of what the host shows (one
// window pixel at the centre of each picture pixel, or the page's own picture); references are
// the scripted run's .raw snapshots (64,000 palette indices, then 256 entries of red, green,
// blue, 0..63), seen through the colour rule.
//
// Usage: zandrel-conform-check figures FIGURES
//        zandrel-conform-check moves LETTER FIGURES BEFORE.ppm AFTER.ppm REFERENCE.raw
//        zandrel-conform-check stands SHOWN.ppm REFERENCE.raw RING
//        zandrel-conform-check still BEFORE.ppm AFTER.ppm REFERENCE.raw
//
// figures writes, for each pattern of the table and each pixel, every palette entry the
// pattern ever writes there (two runs from the graphics mode's start, each service call seen
// apart, so that a frame shown between two calls holds nothing else).
//
// moves: the change from BEFORE to AFTER is LETTER's own. Every changed pixel must show a
// colour LETTER writes there (seen through REFERENCE's palette), and any other pattern that
// could have drawn it too must write more there: C's circles are E's too, so a change of
// circles alone is C's, and one that crosses E's ellipses is E's. Where two patterns draw the
// same (F's first layer is S's first hundred steps), the change is no one's.
//
// stands: SHOWN is REFERENCE, all but the outer RING rings.
// still: BEFORE and AFTER are the same picture, every pixel a colour of REFERENCE's palette
// (so a palette that should have changed, and did not, shows).
//
// Exit 0 when the check holds; 1 with a line saying what was found instead; 2 when a file
// cannot be read or written.
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture/colour.h"
#include "display/display_state.h"
#include "display/host.h"
#include "display/screen.h"
#include "patterns/framework.h"
#include "patterns/patterns.h"

namespace {

using zandrel::frame_bytes;
using zandrel::patterns;
using zandrel::screen_width;

constexpr size_t pattern_count = patterns.size();

// The entries one pattern writes at each pixel: 256 bits a pixel.
using EntrySet = std::array<uint64_t, 4>;
using Figures = std::vector<EntrySet>;  // pattern_count * frame_bytes

struct Picture {
    std::vector<uint32_t> rgb;  // 0xRRGGBB a pixel, 320x200
};

bool read_file(const char* path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A palette entry as 0xRRGGBB, through the colour rule.
uint32_t eight_bits(const unsigned char* dac) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c)
        rgb = rgb << 8 | zandrel::eight_bit(dac[c]);
    return rgb;
}

struct Reference {
    Picture picture;
    std::array<uint32_t, 256> palette{};
};

bool read_reference(const char* path, Reference& reference) {
    std::string data;
    if (!read_file(path, data) || data.size() != frame_bytes + 768) {
        std::fprintf(stderr, "cannot read a .raw snapshot from %s\n", path);
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t e = 0; e < 256; ++e)
        reference.palette[e] = eight_bits(bytes + frame_bytes + 3 * e);
    reference.picture.rgb.resize(frame_bytes);
    for (size_t i = 0; i < frame_bytes; ++i)
        reference.picture.rgb[i] = reference.palette[bytes[i]];
    return true;
}

// A 320x200 binary PPM with maxval 255, comments allowed in the header.
bool read_ppm(const char* path, Picture& picture) {
    std::string data;
    if (read_file(path, data)) {
        size_t pos = 0;
        std::string fields[4];
        for (std::string& field : fields) {
            for (;;) {
                while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
                    ++pos;
                if (pos >= data.size() || data[pos] != '#') break;
                pos = data.find('\n', pos);
                if (pos == std::string::npos) pos = data.size();
            }
            const size_t start = pos;
            while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
                ++pos;
            field = data.substr(start, pos - start);
        }
        if (fields[0] == "P6" && fields[1] == "320" && fields[2] == "200" && fields[3] == "255" &&
            pos + 1 + 3 * frame_bytes <= data.size()) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos + 1);
            picture.rgb.resize(frame_bytes);
            for (size_t i = 0; i < frame_bytes; ++i, p += 3)
                picture.rgb[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            return true;
        }
    }
    std::fprintf(stderr, "cannot read a 320x200 picture from %s\n", path);
    return false;
}

// Every call's writes, told by what changed since the last look.
struct Recorder {
    std::array<uint8_t, frame_bytes> last{};
    EntrySet* sets = nullptr;  // this pattern's frame_bytes sets
};

void look(Recorder& r, const zandrel::DisplayState& ds) {
    for (size_t i = 0; i < frame_bytes; ++i) {
        const uint8_t entry = ds.frame[i];
        if (entry == r.last[i]) continue;
        r.sets[i][entry >> 6] |= uint64_t{1} << (entry & 63);
        r.last[i] = entry;
    }
}

void attend(void* context, zandrel::DisplayState& ds) {
    look(*static_cast<Recorder*>(context), ds);
    ds.work_due_ns = ds.work_ns + 1;  // at the next call again
    ds.poll_due = UINT64_MAX;
}

// Two runs of the pattern from the graphics mode's start (A's first run differs from later
// ones), over a screen of `fill`: a write of the entry already there shows no change, so two
// fills together see every write.
void record(size_t pattern, uint8_t fill, Figures& figures) {
    Recorder recorder;
    recorder.sets = &figures[pattern * frame_bytes];
    zandrel::Host host;
    host.context = &recorder;
    host.open_graphics = [](void*) { return true; };
    host.attend = attend;
    auto ds = std::make_unique<zandrel::DisplayState>();
    ds->host = &host;
    zandrel::set_graphics_mode(*ds);
    ds->frame.fill(fill);
    recorder.last = ds->frame;
    ds->work_due_ns = ds->work_ns + 1;
    zandrel::ProgramState ps{*ds};
    for (int run = 0; run < 2; ++run) {
        patterns[pattern].handler(ps);
        look(recorder, *ds);
    }
}

int write_figures(const char* path) {
    Figures figures(pattern_count * frame_bytes);
    for (size_t p = 0; p < pattern_count; ++p) {
        record(p, 0x00, figures);
        record(p, 0xFF, figures);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(figures.data()),
              static_cast<std::streamsize>(figures.size() * sizeof(EntrySet)));
    out.close();
    if (!out.fail()) return 0;
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
}

bool read_figures(const char* path, Figures& figures) {
    std::string data;
    if (read_file(path, data) && data.size() == pattern_count * frame_bytes * sizeof(EntrySet)) {
        figures.resize(pattern_count * frame_bytes);
        std::memcpy(figures.data(), data.data(), data.size());
        return true;
    }
    std::fprintf(stderr, "cannot read the figures from %s\n", path);
    return false;
}

// Whether pattern p writes colour rgb at pixel i.
bool writes(const Figures& figures, size_t p, size_t i, uint32_t rgb,
            const std::array<uint32_t, 256>& palette) {
    const EntrySet& set = figures[p * frame_bytes + i];
    for (int word = 0; word < 4; ++word) {
        for (uint64_t bits = set[word]; bits != 0; bits &= bits - 1) {
            if (palette[64 * word + std::countr_zero(bits)] == rgb) return true;
        }
    }
    return false;
}

// How pattern a's entries compare with pattern b's over the changed pixels.
enum class Span { narrower, same, wider_somewhere };

Span span_of(const Figures& figures, size_t a, size_t b, const std::vector<size_t>& changed) {
    bool narrower = false;
    for (size_t i : changed) {
        const EntrySet& sa = figures[a * frame_bytes + i];
        const EntrySet& sb = figures[b * frame_bytes + i];
        for (int word = 0; word < 4; ++word) {
            if ((sa[word] & ~sb[word]) != 0) return Span::wider_somewhere;
            narrower = narrower || (sb[word] & ~sa[word]) != 0;
        }
    }
    return narrower ? Span::narrower : Span::same;
}

// Fewer changed pixels than this tell too little apart.
constexpr long least_change = 20;

int check_moves(char letter, const Figures& figures, const Picture& before, const Picture& after,
                const Reference& reference) {
    size_t wanted = pattern_count;
    for (size_t p = 0; p < pattern_count; ++p) {
        if (patterns[p].letter == letter) wanted = p;
    }
    if (wanted == pattern_count) {
        std::fprintf(stderr, "no pattern %c\n", letter);
        return 2;
    }
    std::vector<size_t> changed;
    for (size_t i = 0; i < frame_bytes; ++i) {
        if (before.rgb[i] != after.rgb[i]) changed.push_back(i);
    }
    if (static_cast<long>(changed.size()) < least_change) {
        std::printf("%zu pixels changed, too few to tell a pattern by\n", changed.size());
        return 1;
    }
    std::array<bool, pattern_count> fits{};
    size_t first_outside = changed.front();  // a pixel the wanted pattern does not write
    for (size_t p = 0; p < pattern_count; ++p) {
        fits[p] = true;
        for (size_t i : changed) {
            if (writes(figures, p, i, after.rgb[i], reference.palette)) continue;
            if (p == wanted) first_outside = i;
            fits[p] = false;
            break;
        }
    }
    std::string fitting;
    for (size_t p = 0; p < pattern_count; ++p) {
        if (fits[p]) fitting += patterns[p].letter;
    }
    if (!fits[wanted]) {
        const uint32_t rgb = after.rgb[first_outside];
        std::printf("the change of %zu pixels is not %c's (%s fit): (%zu,%zu) shows %06x\n",
                    changed.size(), letter, fitting.empty() ? "none" : fitting.c_str(),
                    first_outside % screen_width, first_outside / screen_width, rgb);
        return 1;
    }
    // Another pattern that explains the change too: the wanted one must be the narrower at
    // every changed pixel (C's circles within E's figures), or the change is no one's (F's
    // first layer is S's first hundred steps, box for box and colour for colour).
    for (size_t p = 0; p < pattern_count; ++p) {
        if (p == wanted || !fits[p]) continue;
        if (span_of(figures, wanted, p, changed) != Span::narrower) {
            std::printf("the change of %zu pixels fits %s: %c's and %c's figures alike\n",
                        changed.size(), fitting.c_str(), letter, patterns[p].letter);
            return 1;
        }
    }
    std::printf("%zu pixels changed, as %c draws them\n", changed.size(), letter);
    return 0;
}

bool in_ring(size_t i, int ring) {
    const int x = static_cast<int>(i % screen_width);
    const int y = static_cast<int>(i / screen_width);
    return x < ring || y < ring || x >= screen_width - ring || y >= zandrel::screen_height - ring;
}

int check_stands(const Picture& shown, const Reference& reference, int ring) {
    long bad = 0;
    size_t first = 0;
    for (size_t i = 0; i < frame_bytes; ++i) {
        if (in_ring(i, ring) || shown.rgb[i] == reference.picture.rgb[i]) continue;
        if (bad++ == 0) first = i;
    }
    if (bad == 0) return 0;
    std::printf("%ld pixels differ from the scripted run's, the first (%zu,%zu): %06x, not %06x\n",
                bad, first % screen_width, first / screen_width, shown.rgb[first],
                reference.picture.rgb[first]);
    return 1;
}

int check_still(const Picture& before, const Picture& after, const Reference& reference) {
    long moved = 0;
    for (size_t i = 0; i < frame_bytes; ++i)
        moved += before.rgb[i] != after.rgb[i];
    if (moved > 0) {
        std::printf("%ld pixels changed: the picture does not stand\n", moved);
        return 1;
    }
    for (size_t i = 0; i < frame_bytes; ++i) {
        bool known = false;
        for (uint32_t colour : reference.palette)
            known = known || colour == after.rgb[i];
        if (!known) {
            std::printf("(%zu,%zu) shows %06x, a colour the scripted run's palette lacks\n",
                        i % screen_width, i / screen_width, after.rgb[i]);
            return 1;
        }
    }
    return 0;
}

int usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s figures FIGURES\n"
                 "       %s moves LETTER FIGURES BEFORE.ppm AFTER.ppm REFERENCE.raw\n"
                 "       %s stands SHOWN.ppm REFERENCE.raw RING\n"
                 "       %s still BEFORE.ppm AFTER.ppm REFERENCE.raw\n",
                 name, name, name, name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "figures" && argc == 3) return write_figures(argv[2]);
    Figures figures;
    Picture before;
    Picture after;
    Reference reference;
    if (mode == "moves" && argc == 7 && std::strlen(argv[2]) == 1) {
        if (!read_figures(argv[3], figures) || !read_ppm(argv[4], before) ||
            !read_ppm(argv[5], after) || !read_reference(argv[6], reference))
            return 2;
        return check_moves(argv[2][0], figures, before, after, reference);
    }
    if (mode == "stands" && argc == 5) {
        if (!read_ppm(argv[2], after) || !read_reference(argv[3], reference)) return 2;
        return check_stands(after, reference, std::atoi(argv[4]));
    }
    if (mode == "still" && argc == 5) {
        if (!read_ppm(argv[2], before) || !read_ppm(argv[3], after) ||
            !read_reference(argv[4], reference))
            return 2;
        return check_still(before, after, reference);
    }
    return usage(argv[0]);
}
