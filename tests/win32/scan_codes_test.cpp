/*
 * Checks the translation from Windows keyboard scan codes, each a code plus an extended flag, to
 * USB key positions. One test compares chosen pairs with their expected positions; the other
 * sweeps the code range with and without the flag to show that the mapping stays one-to-one.
 */
#include "win32/scan_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace zandrel::win32 {
namespace {

TEST(ScanCodes, KeysLandOnTheirUsbPositions) {
    struct Case {
        unsigned code;
        bool extended;
        zw_scancode usage;
    };
    // The flag selects a different key for the same code: 0x47 is keypad 7 without it and Home
    // with it. A code known in one form may be unknown in the other, as 0x10 is.
    const Case cases[] = {
        {0x01, false, ZW_SCANCODE_ESCAPE},     {0x02, false, ZW_SCANCODE_1},
        {0x0B, false, ZW_SCANCODE_0},          {0x10, false, ZW_SCANCODE_Q},
        {0x1E, false, ZW_SCANCODE_A},          {0x2C, false, ZW_SCANCODE_Z},
        {0x32, false, ZW_SCANCODE_M},          {0x1C, false, ZW_SCANCODE_RETURN},
        {0x1C, true, ZW_SCANCODE_KP_ENTER},    {0x1D, false, ZW_SCANCODE_LCTRL},
        {0x1D, true, ZW_SCANCODE_RCTRL},       {0x38, true, ZW_SCANCODE_RALT},
        {0x3B, false, ZW_SCANCODE_F1},         {0x44, false, ZW_SCANCODE_F10},
        {0x57, false, ZW_SCANCODE_F11},        {0x58, false, ZW_SCANCODE_F12},
        {0x47, false, ZW_SCANCODE_KP_7},       {0x47, true, ZW_SCANCODE_HOME},
        {0x4B, true, ZW_SCANCODE_LEFT},        {0x53, false, ZW_SCANCODE_KP_PERIOD},
        {0x53, true, ZW_SCANCODE_DELETE},      {0x35, true, ZW_SCANCODE_KP_DIVIDE},
        {0x37, true, ZW_SCANCODE_PRINTSCREEN}, {0x56, false, ZW_SCANCODE_NONUSBACKSLASH},
        {0x29, false, ZW_SCANCODE_GRAVE},      {0x64, false, ZW_SCANCODE_F13},
        {0x54, false, ZW_SCANCODE_UNKNOWN},    {0x7F, false, ZW_SCANCODE_UNKNOWN},
        {0x10, true, ZW_SCANCODE_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usage_of_scan_code(c.code, c.extended), c.usage)
            << std::hex << c.code << (c.extended ? " extended" : "");
}

TEST(ScanCodes, NoTwoCodesShareAPosition) {
    // Shared by both passes, so a plain and an extended code that collide are caught too.
    std::set<zw_scancode> seen;
    for (bool extended : {false, true}) {
        for (unsigned code = 0; code < 0x80; ++code) {
            const zw_scancode usage = usage_of_scan_code(code, extended);
            // Unmapped codes all give this value, so it must not count as a duplicate.
            if (usage == ZW_SCANCODE_UNKNOWN) continue;
            EXPECT_TRUE(seen.insert(usage).second) << std::hex << code << " " << extended;
        }
    }
    EXPECT_TRUE(is_keypad(ZW_SCANCODE_KP_0));
    EXPECT_FALSE(is_keypad(ZW_SCANCODE_0));
}

}  // namespace
}  // namespace zandrel::win32
