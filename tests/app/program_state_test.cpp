/*
 * Checks that to_colour rounds a float to the nearest whole colour and halves to the even
 * neighbour, so 0.5 and -0.5 give 0, while 1.5 and 2.5 both give 2.
 */
#include "patterns/framework.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(ToColour, WholeValuesPassAndHalvesGoToTheEvenNeighbour) {
    const struct {
        float value;
        ColourIndex colour;
    } cases[] = {
        {0.0f, 0},         {1.0f, 1},           {256.0f, 256}, {512.0f, 512}, {-188.0f, -188},
        {32767.0f, 32767}, {-32768.0f, -32768}, {0.5f, 0},     {1.5f, 2},     {2.5f, 2},
        {-0.5f, 0},        {-1.5f, -2},         {255.4f, 255}, {255.6f, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_colour(c.value), c.colour) << c.value;
}

}  // namespace
}  // namespace zandrel
