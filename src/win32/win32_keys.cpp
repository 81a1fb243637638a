// Keys as the window system reports them, turned into the table's: the key's position from its
// scan code, the layout's key for it, the modifiers held; and the characters typed, as UTF-8.
#include <windows.h>

#include "win32/scan_codes.h"
#include "win32/win32_window.h"

namespace zandrel::win32 {

namespace {

uint16_t modifiers() {
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    auto on = [](int key) { return (GetKeyState(key) & 1) != 0; };
    uint16_t mod = 0;
    if (down(VK_LSHIFT)) mod |= ZW_MOD_LSHIFT;
    if (down(VK_RSHIFT)) mod |= ZW_MOD_RSHIFT;
    if (down(VK_LCONTROL)) mod |= ZW_MOD_LCTRL;
    if (down(VK_RCONTROL)) mod |= ZW_MOD_RCTRL;
    if (down(VK_LMENU)) mod |= ZW_MOD_LALT;
    if (down(VK_RMENU)) mod |= ZW_MOD_RALT;
    if (down(VK_LWIN)) mod |= ZW_MOD_LGUI;
    if (down(VK_RWIN)) mod |= ZW_MOD_RGUI;
    if (on(VK_NUMLOCK)) mod |= ZW_MOD_NUM;
    if (on(VK_CAPITAL)) mod |= ZW_MOD_CAPS;
    if (on(VK_SCROLL)) mod |= ZW_MOD_SCROLL;
    return mod;
}

// The layout's key for a position: the character it types without modifiers, lower case, or
// the position itself for a key that types none (and for the keypad, as elsewhere).
zw_keycode key_of(zw_scancode usage, UINT vk) {
    if (usage == ZW_SCANCODE_DELETE) return ZW_KEY_DELETE;
    if (is_keypad(usage) || usage == ZW_SCANCODE_UNKNOWN) return ZW_KEY_FROM_SCANCODE(usage);
    const UINT c = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;  // dead keys too
    if (c == 0) return ZW_KEY_FROM_SCANCODE(usage);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
}

}  // namespace

void key_down(zw_window& w, WPARAM vk, LPARAM lparam) {
    const unsigned code = (static_cast<unsigned>(lparam) >> 16) & 0xFFu;
    const bool extended = (lparam & (1 << 24)) != 0;
    zw_scancode usage = usage_of_scan_code(code, extended);
    if (vk == VK_SNAPSHOT) usage = ZW_SCANCODE_PRINTSCREEN;
    if (vk == VK_NUMLOCK) usage = ZW_SCANCODE_NUMLOCKCLEAR;
    if (vk == VK_PAUSE) usage = 72;
    zw_event event{};
    event.type = ZW_EVENT_KEY_DOWN;
    event.key.scancode = usage;
    event.key.sym = key_of(usage, static_cast<UINT>(vk));
    event.key.mod = modifiers();
    event.repeat = (lparam & (1 << 30)) != 0 ? 1 : 0;
    port::push_event(w.events, event);
}

// A pair of surrogates arrives as two messages.
void character(zw_window& w, WPARAM unit) {
    uint32_t c = static_cast<uint32_t>(unit) & 0xFFFFu;
    if (c >= 0xD800 && c < 0xDC00) {
        w.high_surrogate = static_cast<WCHAR>(c);
        return;
    }
    if (c >= 0xDC00 && c < 0xE000) {
        if (w.high_surrogate == 0) return;
        c = 0x10000 + ((static_cast<uint32_t>(w.high_surrogate) - 0xD800) << 10) + (c - 0xDC00);
    }
    w.high_surrogate = 0;
    zw_event event{};
    event.type = ZW_EVENT_TEXT;
    char* t = event.text;
    if (c < 0x80) {
        *t++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *t++ = static_cast<char>(0xC0 | (c >> 6));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *t++ = static_cast<char>(0xE0 | (c >> 12));
        *t++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *t++ = static_cast<char>(0xF0 | (c >> 18));
        *t++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *t++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *t++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    *t = 0;
    port::push_event(w.events, event);
}

}  // namespace zandrel::win32
