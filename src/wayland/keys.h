// Wayland key events as the window table carries them: the key's position (a USB HID usage),
// the layout's own key, the modifiers. xkbcommon names every key of a real keyboard's keymap
// by its position ("AC01" is the key right of Caps Lock); a virtual keyboard's made-up keymap
// names none, and there the position is that of the symbol on a US keyboard.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "port/window_table.h"

namespace zandrel::wayland {

// The HID usage of the key with that xkb name ("AC01", "RTRN"); 0 when the name is no
// position.
zw_scancode scancode_of_name(const char* name);

// The HID usage of the key that types the symbol on a US keyboard; 0 for none.
zw_scancode scancode_of_symbol(xkb_keysym_t symbol);

// The layout's key for a key at that position with that symbol at its first level: the
// character it types (as a Unicode code point), or ZW_KEY_FROM_SCANCODE for a key that types
// none and for the keypad, as the other backend gives them.
zw_keycode keycode_of(zw_scancode scancode, xkb_keysym_t symbol);

}  // namespace zandrel::wayland
