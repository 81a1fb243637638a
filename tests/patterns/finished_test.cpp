#include <gtest/gtest.h>

#include "app/program_fixture.h"
#include "capture/reference_picture.h"
#include "palette/ramps.h"
#include "patterns/patterns.h"

namespace zandrel {
namespace {

using test::HandlerBench;

// Each pattern's picture once a whole run of it has finished (both passes, no key), drawn on
// a cleared screen in the ramps, whole: every pixel and every palette entry, against the
// picture checked by eye against the gallery once (tests/capture/reference_picture.h).
TEST(Patterns, EachWholeRunFinishesOnItsReferencePicture) {
    struct Case {
        const char* name;
        Handler handler;
        uint32_t reference;
    };
    const Case cases[] = {
        {"H", pattern_h, 0x6dd86266}, {"V", pattern_v, 0xf54f0e57}, {"B", pattern_b, 0xad1dc336},
        {"S", pattern_s, 0x63b4fe0d}, {"C", pattern_c, 0xb6e24cae}, {"E", pattern_e, 0xc05264c4},
        {"F", pattern_f, 0x2e2e8c4c}, {"A", pattern_a, 0x0f112776},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerBench b;
        b.ds.palette = ramps_palette();
        ASSERT_EQ(c.handler(b.ps), PatternResult::completed);
        EXPECT_TRUE(test::picture_is(test::raw_picture(b.ds), c.reference,
                                     std::string("pattern-") + c.name));
    }
}

}  // namespace
}  // namespace zandrel
