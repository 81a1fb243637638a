// The keyboard's scan codes as Windows reports them (set 1: the low byte, and whether the
// key came with the E0 prefix) to the USB usages of the window table's key positions.
#pragma once

#include <cstdint>

#include "port/window_table.h"

namespace zandrel::win32 {

constexpr zw_scancode usage_of_scan_code(unsigned code, bool extended) {
    if (extended) {
        switch (code) {
            case 0x1C:
                return ZW_SCANCODE_KP_ENTER;
            case 0x1D:
                return ZW_SCANCODE_RCTRL;
            case 0x35:
                return ZW_SCANCODE_KP_DIVIDE;
            case 0x37:
                return ZW_SCANCODE_PRINTSCREEN;
            case 0x38:
                return ZW_SCANCODE_RALT;
            case 0x45:
                return ZW_SCANCODE_NUMLOCKCLEAR;
            case 0x47:
                return ZW_SCANCODE_HOME;
            case 0x48:
                return ZW_SCANCODE_UP;
            case 0x49:
                return ZW_SCANCODE_PAGEUP;
            case 0x4B:
                return ZW_SCANCODE_LEFT;
            case 0x4D:
                return ZW_SCANCODE_RIGHT;
            case 0x4F:
                return ZW_SCANCODE_END;
            case 0x50:
                return ZW_SCANCODE_DOWN;
            case 0x51:
                return ZW_SCANCODE_PAGEDOWN;
            case 0x52:
                return ZW_SCANCODE_INSERT;
            case 0x53:
                return ZW_SCANCODE_DELETE;
            case 0x5B:
                return ZW_SCANCODE_LGUI;
            case 0x5C:
                return ZW_SCANCODE_RGUI;
            case 0x5D:
                return ZW_SCANCODE_APPLICATION;
            default:
                return ZW_SCANCODE_UNKNOWN;
        }
    }
    // The main block in the order of its codes, 0x00 to 0x58; 0 where no key is.
    constexpr uint8_t main_block[0x59] = {
        0,  41, 30, 31, 32, 33, 34,  35, 36,  37, 38,  39, 45, 46,  42, 43,  // 0x00
        20, 26, 8,  21, 23, 28, 24,  12, 18,  19, 47,  48, 40, 224, 4,  22,  // 0x10
        7,  9,  10, 11, 13, 14, 15,  51, 52,  53, 225, 49, 29, 27,  6,  25,  // 0x20
        5,  17, 16, 54, 55, 56, 229, 85, 226, 44, 57,  58, 59, 60,  61, 62,  // 0x30
        63, 64, 65, 66, 67, 72, 71,  95, 96,  97, 86,  92, 93, 94,  87, 89,  // 0x40
        90, 91, 98, 99, 0,  0,  100, 68, 69,                                 // 0x50
    };
    if (code < sizeof main_block) return main_block[code];
    if (code >= 0x64 && code <= 0x6E) return ZW_SCANCODE_F13 + (code - 0x64);  // F13 to F23
    return ZW_SCANCODE_UNKNOWN;
}

// Keypad keys are told by their position alone, whatever Num Lock makes them type.
constexpr bool is_keypad(zw_scancode usage) {
    return usage >= ZW_SCANCODE_KP_DIVIDE && usage <= ZW_SCANCODE_KP_PERIOD;
}

}  // namespace zandrel::win32
