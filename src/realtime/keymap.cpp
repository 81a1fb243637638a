#include "realtime/keymap.h"

#include "display/code_page.h"

namespace zandrel {

namespace {

// Scan codes of the letter keys by position, ZW_SCANCODE_A to ZW_SCANCODE_Z.
constexpr uint8_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// A function key's codes: alone, with Shift, with Ctrl, with Alt.
struct FunctionKey {
    uint8_t plain, shift, ctrl, alt;
};

FunctionKey function_key(zw_scancode code) {
    if (code >= ZW_SCANCODE_F1 && code <= ZW_SCANCODE_F10) {
        auto n = static_cast<uint8_t>(code - ZW_SCANCODE_F1);
        return {static_cast<uint8_t>(59 + n), static_cast<uint8_t>(84 + n),
                static_cast<uint8_t>(94 + n), static_cast<uint8_t>(104 + n)};
    }
    if (code == ZW_SCANCODE_F11) return {133, 135, 137, 139};
    if (code == ZW_SCANCODE_F12) return {134, 136, 138, 140};
    return {0, 0, 0, 0};
}

// A key of the cursor block: its code, and its code with Ctrl (0: the PC gives none).
struct CursorKey {
    uint8_t plain = 0;
    uint8_t ctrl = 0;
};

CursorKey cursor_key(zw_scancode code) {
    switch (code) {
        case ZW_SCANCODE_HOME:
            return {71, 119};
        case ZW_SCANCODE_UP:
            return {72, 0};
        case ZW_SCANCODE_PAGEUP:
            return {73, 132};
        case ZW_SCANCODE_LEFT:
            return {75, 115};
        case ZW_SCANCODE_RIGHT:
            return {77, 116};
        case ZW_SCANCODE_END:
            return {79, 117};
        case ZW_SCANCODE_DOWN:
            return {80, 0};
        case ZW_SCANCODE_PAGEDOWN:
            return {81, 118};
        case ZW_SCANCODE_INSERT:
            return {82, 0};
        case ZW_SCANCODE_DELETE:
            return {83, 0};
        default:
            return {};
    }
}

// The keypad's cursor meaning, used when Num Lock (or Shift against it) gives no digit.
zw_scancode keypad_cursor(zw_scancode code) {
    switch (code) {
        case ZW_SCANCODE_KP_7:
            return ZW_SCANCODE_HOME;
        case ZW_SCANCODE_KP_8:
            return ZW_SCANCODE_UP;
        case ZW_SCANCODE_KP_9:
            return ZW_SCANCODE_PAGEUP;
        case ZW_SCANCODE_KP_4:
            return ZW_SCANCODE_LEFT;
        case ZW_SCANCODE_KP_6:
            return ZW_SCANCODE_RIGHT;
        case ZW_SCANCODE_KP_1:
            return ZW_SCANCODE_END;
        case ZW_SCANCODE_KP_2:
            return ZW_SCANCODE_DOWN;
        case ZW_SCANCODE_KP_3:
            return ZW_SCANCODE_PAGEDOWN;
        case ZW_SCANCODE_KP_0:
            return ZW_SCANCODE_INSERT;
        case ZW_SCANCODE_KP_PERIOD:
            return ZW_SCANCODE_DELETE;
        case ZW_SCANCODE_KP_5:
            return ZW_SCANCODE_UNKNOWN;  // a key, but no code on the PC
        default:
            return ZW_SCANCODE_UNKNOWN;
    }
}

// What the keypad key types as a digit key.
char keypad_character(zw_scancode code) {
    if (code == ZW_SCANCODE_KP_PERIOD) return '.';
    if (code == ZW_SCANCODE_KP_0) return '0';
    return static_cast<char>('1' + (code - ZW_SCANCODE_KP_1));
}

bool is_keypad_digit_key(zw_scancode code) {
    return (code >= ZW_SCANCODE_KP_1 && code <= ZW_SCANCODE_KP_0) || code == ZW_SCANCODE_KP_PERIOD;
}

// The scan code Alt gives with the key at this position: letters and the digit row.
uint8_t alt_scan(zw_scancode code) {
    if (code >= ZW_SCANCODE_A && code <= ZW_SCANCODE_Z) return letter_scan[code - ZW_SCANCODE_A];
    if (code >= ZW_SCANCODE_1 && code <= ZW_SCANCODE_0) {
        return static_cast<uint8_t>(120 + (code - ZW_SCANCODE_1));
    }
    return 0;
}

// The control code of Ctrl with the layout's key: letters and [ \ ] as on the PC.
char control_code(zw_keycode key) {
    if (key >= ZW_KEY_a && key <= ZW_KEY_z) return static_cast<char>(key - ZW_KEY_a + 1);
    if (key == ZW_KEY_LEFTBRACKET) return 27;
    if (key == ZW_KEY_BACKSLASH) return 28;
    if (key == ZW_KEY_RIGHTBRACKET) return 29;
    return 0;
}

// The key's own character when its layout key code is a letter or a digit (else 0).
char base_character(zw_keycode key, zw_scancode code) {
    if ((key >= ZW_KEY_a && key <= ZW_KEY_z) || (key >= ZW_KEY_0 && key <= ZW_KEY_9)) {
        return static_cast<char>(key);
    }
    // A digit row key whose layout keeps the digit on the shift level (AZERTY).
    if (code >= ZW_SCANCODE_1 && code <= ZW_SCANCODE_9) {
        return static_cast<char>('1' + (code - ZW_SCANCODE_1));
    }
    if (code == ZW_SCANCODE_0) return '0';
    return 0;
}

KeyText answer(KeyPairing& pairing, KeyText text) {
    pairing.expected = TextExpected::swallow;
    return text;
}

KeyText drop(KeyPairing& pairing) {
    pairing.expected = TextExpected::swallow;
    return {};
}

KeyText await_text(KeyPairing& pairing) {
    pairing.expected = TextExpected::take;
    return {};
}

}  // namespace

KeyText key_down(KeyPairing& pairing, const zw_keysym& key) {
    const zw_scancode code = key.scancode;
    const uint16_t mod = key.mod;
    const bool shift = (mod & ZW_MOD_SHIFT) != 0;
    const bool ctrl = (mod & ZW_MOD_CTRL) != 0;
    const bool left_alt = (mod & ZW_MOD_LALT) != 0;
    const bool alt = (mod & ZW_MOD_ALT) != 0;
    const bool num_lock = (mod & ZW_MOD_NUM) != 0;

    // The PC has no such keys; what the desktop leaves of them is not the program's.
    if ((mod & ZW_MOD_GUI) != 0) return drop(pairing);

    if (FunctionKey f = function_key(code); f.plain != 0) {
        return answer(pairing, KeyText::extended(alt     ? f.alt
                                                 : ctrl  ? f.ctrl
                                                 : shift ? f.shift
                                                         : f.plain));
    }

    zw_scancode cursor = code;
    if (is_keypad_digit_key(code)) {
        // Shift turns Num Lock around for the keypad, as on the PC. With Num Lock the layout
        // says what the key types (a decimal comma, say); Shift against it is not always
        // given a character by the system, so the key's own one is taken.
        if (num_lock && !shift && !ctrl && !alt) return await_text(pairing);
        if (shift && !num_lock && !ctrl && !alt) {
            return answer(pairing, KeyText::character(keypad_character(code)));
        }
        cursor = keypad_cursor(code);
        if (cursor == ZW_SCANCODE_UNKNOWN) return drop(pairing);
    }
    if (CursorKey c = cursor_key(cursor); c.plain != 0) {
        if (alt) return drop(pairing);
        if (ctrl) return c.ctrl != 0 ? answer(pairing, KeyText::extended(c.ctrl)) : drop(pairing);
        return answer(pairing, KeyText::extended(c.plain));
    }

    switch (code) {
        case ZW_SCANCODE_RETURN:
        case ZW_SCANCODE_KP_ENTER:
            if (alt) return drop(pairing);
            return answer(pairing, KeyText::character(ctrl ? 10 : 13));
        case ZW_SCANCODE_ESCAPE:
            return alt ? drop(pairing) : answer(pairing, KeyText::character(27));
        case ZW_SCANCODE_BACKSPACE:
            if (alt) return drop(pairing);
            return answer(pairing, KeyText::character(ctrl ? 127 : 8));
        case ZW_SCANCODE_TAB:
            if (alt || ctrl) return drop(pairing);
            return answer(pairing, shift ? KeyText::extended(15) : KeyText::character(9));
        case ZW_SCANCODE_SPACE:
            if (alt) return drop(pairing);
            // Ctrl-Space still types a blank on the PC, but the system sends no text for it.
            return ctrl ? answer(pairing, KeyText::character(' ')) : await_text(pairing);
        default:
            break;
    }

    if (left_alt || (alt && ctrl)) {
        uint8_t scan = alt_scan(code);
        return scan != 0 ? answer(pairing, KeyText::extended(scan)) : drop(pairing);
    }
    if (ctrl) {
        char control = control_code(key.sym);
        return control != 0 ? answer(pairing, KeyText::character(control)) : drop(pairing);
    }
    if (alt) {
        // Right Alt alone: AltGr on many layouts gives a character; where its text is just
        // the key's own character, it was an Alt key after all.
        uint8_t scan = alt_scan(code);
        if (scan == 0) return await_text(pairing);
        pairing.expected = TextExpected::take_or_alt;
        pairing.alt_base = base_character(key.sym, code);
        pairing.alt_scan = scan;
        return {};
    }
    // Every other key: its character, if it has one, comes as text.
    return await_text(pairing);
}

size_t text_input(KeyPairing& pairing, const char* text, KeyText* out, size_t capacity) {
    TextExpected expected = pairing.expected;
    pairing.expected = TextExpected::any;
    if (expected == TextExpected::swallow) return 0;
    if (expected == TextExpected::take_or_alt && text[0] != 0 && text[1] == 0) {
        char c = text[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == pairing.alt_base && capacity > 0) {
            out[0] = KeyText::extended(pairing.alt_scan);
            return 1;
        }
    }
    size_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && count < capacity) {
        char32_t c = 0;
        p += decode_utf8(p, c);
        // Control characters, ASCII's and the C1 ones, are no typed text.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        uint8_t byte = c < 0x7F ? static_cast<uint8_t>(c) : code_page_byte(c);
        if (byte == 0) byte = unmapped_character_byte;
        out[count++] = KeyText::character(static_cast<char>(byte));
    }
    return count;
}

bool is_fullscreen_toggle(const zw_keysym& key) {
    return (key.scancode == ZW_SCANCODE_RETURN || key.scancode == ZW_SCANCODE_KP_ENTER) &&
           (key.mod & ZW_MOD_ALT) != 0 && (key.mod & (ZW_MOD_CTRL | ZW_MOD_GUI)) == 0;
}

bool is_capture_key(const zw_keysym& key) {
    if (key.scancode == ZW_SCANCODE_PRINTSCREEN) return true;
    return key.scancode == ZW_SCANCODE_F5 && (key.mod & ZW_MOD_CTRL) != 0 &&
           (key.mod & (ZW_MOD_ALT | ZW_MOD_GUI | ZW_MOD_SHIFT)) == 0;
}

}  // namespace zandrel
