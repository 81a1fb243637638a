// run_turtle on arbitrary bytes, from any pen position, scale and pen colour, over a picture
// that may already hold strokes and walls for the fills.
//
// Properties: it ends normally or with one of the services' own messages, never "Out of
// memory" (the fill's list is sized for any region); nothing but the frame, the pen, the
// scale and the pen colour changes, and the scale stays 0..255; the same string always gives
// the same picture; and since the reader skips blanks and tabs and takes letters in either
// case, the string without them, or in capitals, must give exactly the same result.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "display/turtle.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

struct Start {
    PixelPos pen;
    int scale;
    uint8_t colour;
    int picture;  // 0 blank, 1 stripes of walls, 2 a grid of walls, 3 noise
    uint8_t seed;
};

using Frame = std::array<uint8_t, frame_bytes>;

Frame picture_of(const Start& s) {
    Frame f{};
    uint32_t noise = s.seed * 2654435761u + 1;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            uint8_t v = 0;
            switch (s.picture) {
                case 1:
                    v = (x + y / 3) % (s.seed % 9 + 2) == 0 ? 5 : 0;
                    break;
                case 2:
                    v = x % (s.seed % 7 + 2) == 0 || y % (s.seed % 5 + 2) == 0 ? 5 : 0;
                    break;
                case 3:
                    noise = noise * 1103515245u + 12345u;
                    v = static_cast<uint8_t>((noise >> 16) % 4);
                    break;
                default:
                    break;
            }
            f[static_cast<size_t>(y) * screen_width + static_cast<size_t>(x)] = v;
        }
    }
    return f;
}

struct Outcome {
    std::unique_ptr<DisplayState> ds;
    std::string error;  // empty: ran to its end
};

Outcome run(const Start& s, const Frame& picture, std::string_view commands) {
    Outcome o{graphics_state(), {}};
    DisplayState& ds = *o.ds;
    ds.frame = picture;
    ds.last_point = s.pen;
    ds.turtle_scale = s.scale;
    ds.turtle_colour = s.colour;
    const DisplayState before = ds;
    try {
        run_turtle(ds, commands);
    } catch (const ServiceError& e) {
        o.error = e.what();
        if (!is_service_message(o.error)) property_failed("unknown refusal '%s'", e.what());
        if (o.error == out_of_memory) property_failed("the fill ran out of room");
    }
    check_untouched(before, ds, {.last_point = true, .turtle = true});
    return o;
}

void check_same(const Outcome& a, const Outcome& b, const char* what) {
    if (a.error != b.error)
        property_failed("%s: '%s' against '%s'", what, a.error.c_str(), b.error.c_str());
    if (a.ds->frame != b.ds->frame) property_failed("%s: the pictures differ", what);
    if (a.ds->last_point != b.ds->last_point || a.ds->turtle_scale != b.ds->turtle_scale ||
        a.ds->turtle_colour != b.ds->turtle_colour)
        property_failed("%s: the turtle states differ", what);
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    FuzzedDataProvider in(data, size);
    Start s{};
    if (in.ConsumeBool())
        s.pen = {in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>()};
    else
        s.pen = {in.ConsumeIntegralInRange<int16_t>(-20, 340),
                 in.ConsumeIntegralInRange<int16_t>(-20, 220)};
    s.scale = in.ConsumeIntegralInRange(0, 255);
    s.colour = in.ConsumeIntegral<uint8_t>();
    s.picture = in.ConsumeIntegralInRange(0, 3);
    s.seed = in.ConsumeIntegral<uint8_t>();
    const std::string commands = in.ConsumeRemainingBytesAsString();

    const auto picture = std::make_unique<Frame>(picture_of(s));
    const Outcome first = run(s, *picture, commands);
    check_same(first, run(s, *picture, commands), "the same string twice");

    std::string bare;
    std::string capitals;
    for (const char c : commands) {
        if (c != ' ' && c != '\t') bare += c;
        capitals += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (bare != commands) check_same(first, run(s, *picture, bare), "without blanks");
    if (capitals != commands) check_same(first, run(s, *picture, capitals), "in capitals");
    return 0;
}
