/*
 * Checks how a key press, delivered as a key-down event and perhaps a text event, turns into the
 * KeyText values a program reads. A Press goes through type(), which hands the key-down to
 * key_down and then the text to text_input, both on one KeyPairing; what the key left there
 * decides whether its text still counts. describe() turns the resulting keys into a string that
 * the tables can spell out. The first test gives each row a fresh pairing, the second carries one
 * pairing through a whole sequence, and the third feeds text_input alone. The full-screen test
 * needs no pairing and asks is_fullscreen_toggle directly.
 */
#include "realtime/keymap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// What the program sees, written as "a", "^C" (a control code) or "NUL 59".
std::string describe(const std::vector<KeyText>& keys) {
    std::string out;
    for (const KeyText& key : keys) {
        // The separator is added between keys, and a space key is itself printed as a space. The
        // keys 0xFE, space, 0xFE therefore read "0xFE   0xFE", with three spaces, which is how
        // such rows must be written.
        if (!out.empty()) out += ' ';
        // Length 2 marks a key without a character. Only the second byte, the scan code, is
        // printed; the first is taken to be NUL.
        if (key.length == 2) {
            out += "NUL " + std::to_string(static_cast<uint8_t>(key.bytes[1]));
        } else if (static_cast<uint8_t>(key.bytes[0]) >= 0x80) {
            // Starting from a std::string makes + join characters; a bare literal plus a char
            // would be pointer arithmetic. For 0x82 the high half picks '8' and the low half '2'.
            const char hex[] = "0123456789ABCDEF";
            const auto byte = static_cast<uint8_t>(key.bytes[0]);
            out += std::string("0x") + hex[byte >> 4] + hex[byte & 0xF];
        } else if (static_cast<uint8_t>(key.bytes[0]) < 0x20 || key.bytes[0] == 0x7F) {
            // The code is printed in decimal, not as its letter: Ctrl-C reads "^3", Enter "^13"
            // and Ctrl-Backspace, which gives 0x7F, "^127".
            out += "^" + std::to_string(static_cast<uint8_t>(key.bytes[0]));
        } else {
            out += key.bytes[0];
        }
    }
    // An empty result gets a word of its own, so that a press that gives no key can't be mistaken
    // for one that gives a space.
    return out.empty() ? "(nothing)" : out;
}

// One key press as the system delivers it: the key-down event and, if the system sends
// one, the text event that follows it.
struct Press {
    const char* what;
    // The key's position on the board. The Alt rows follow it: Alt with the AZERTY Q expects the
    // same 30 as Alt-A.
    zw_scancode scancode;
    // What the layout puts on that position. The Ctrl rows follow it: Ctrl-A on AZERTY sits on the
    // Q position and still expects 1.
    zw_keycode keycode;
    uint16_t mod;
    // Without a value no text event is sent at all, and type() doesn't call text_input.
    std::optional<const char*> text;
    // In the notation of describe(), so a number after "NUL" or "^" is decimal and one after "0x"
    // is hexadecimal.
    const char* expected;
};

// The key-down has to go first, as the system sends it: text_input relies on what key_down left in
// the pairing. Alt-A gives NUL 30 from the key-down, and only then can its "a" be recognised as
// left over and dropped.
std::vector<KeyText> type(KeyPairing& pairing, const Press& p) {
    std::vector<KeyText> keys;
    zw_keysym sym{};
    sym.scancode = p.scancode;
    sym.sym = p.keycode;
    sym.mod = p.mod;
    // An empty KeyText means that the key-down alone gives nothing, either because the character
    // is still to come as text or because the press isn't delivered.
    if (KeyText key = key_down(pairing, sym); !key.empty()) keys.push_back(key);
    if (p.text) {
        KeyText out[32];
        // n is the number of keys written to out, so only that many are appended; a swallowed text
        // gives 0.
        size_t n = text_input(pairing, *p.text, out, 32);
        keys.insert(keys.end(), out, out + n);
    }
    return keys;
}

constexpr uint16_t none = ZW_MOD_NONE;
constexpr uint16_t shift = ZW_MOD_LSHIFT;
constexpr uint16_t ctrl = ZW_MOD_LCTRL;
constexpr uint16_t alt = ZW_MOD_LALT;
// Right Alt serves both as AltGr and as a plain Alt, and the text tells them apart: with "@" on
// the Q key the text is the result, while with a plain "a" on the A key the scan code is.
constexpr uint16_t altgr = ZW_MOD_RALT;
constexpr uint16_t num = ZW_MOD_NUM;
constexpr auto no_text = std::nullopt;

TEST(KeymapTest, KeysBecomeTheTextsOfThePcKeyboard) {
    // The function keys run in blocks of ten: F1 to F10 start at 59, with Shift at 84, with Ctrl
    // at 94 and with Alt at 104, so Ctrl-F10 is 94 + 9 = 103. F11 and F12 stand apart in pairs
    // from 133 to 140. Shift reverses Num Lock on the keypad: 8 with both gives the arrow's 72,
    // and with Shift alone gives "8" even when no text event comes. Delete does bring a text,
    // "\x7f", which must not add a second key to its NUL 83.
    const Press presses[] = {
        // Characters come from the text event: case, Caps Lock and layout included.
        {"a", ZW_SCANCODE_A, ZW_KEY_a, none, "a", "a"},
        {"Shift-a", ZW_SCANCODE_A, ZW_KEY_a, shift, "A", "A"},
        {"Caps Lock a", ZW_SCANCODE_A, ZW_KEY_a, ZW_MOD_CAPS, "A", "A"},
        {"Shift-1", ZW_SCANCODE_1, ZW_KEY_1, shift, "!", "!"},
        {"space", ZW_SCANCODE_SPACE, ZW_KEY_SPACE, none, " ", " "},
        {"AZERTY a (the Q position)", ZW_SCANCODE_Q, ZW_KEY_a, none, "a", "a"},
        {"AltGr-q on a German layout", ZW_SCANCODE_Q, ZW_KEY_q, altgr, "@", "@"},
        {"e acute on a French layout", ZW_SCANCODE_2, 0xE9, none, "\xC3\xA9", "0x82"},
        {"AltGr-E on a German layout: the euro sign", static_cast<zw_scancode>(8), 'e', altgr,
         "\xE2\x82\xAC", "0xFE"},
        {"Shift-a umlaut", ZW_SCANCODE_APOSTROPHE, 0xE4, shift, "\xC3\x84", "0x8E"},
        {"keypad 8 with Num Lock", ZW_SCANCODE_KP_8, ZW_KEY_KP_8, num, "8", "8"},
        {"keypad divide", ZW_SCANCODE_KP_DIVIDE, ZW_KEY_KP_DIVIDE, none, "/", "/"},
        // Control codes come from the layout's key code.
        {"Ctrl-C", ZW_SCANCODE_C, ZW_KEY_c, ctrl, no_text, "^3"},
        {"Ctrl-Shift-C", ZW_SCANCODE_C, ZW_KEY_c, ctrl | shift, no_text, "^3"},
        {"Ctrl-A on AZERTY", ZW_SCANCODE_Q, ZW_KEY_a, ctrl, no_text, "^1"},
        {"Ctrl-Z", ZW_SCANCODE_Z, ZW_KEY_z, ZW_MOD_RCTRL, no_text, "^26"},
        {"Ctrl-[", ZW_SCANCODE_LEFTBRACKET, ZW_KEY_LEFTBRACKET, ctrl, no_text, "^27"},
        {"Ctrl-Space", ZW_SCANCODE_SPACE, ZW_KEY_SPACE, ctrl, no_text, " "},
        {"Ctrl-1, whose text is swallowed", ZW_SCANCODE_1, ZW_KEY_1, ctrl, "1", "(nothing)"},
        {"Ctrl-comma", ZW_SCANCODE_COMMA, ZW_KEY_COMMA, ctrl, no_text, "(nothing)"},
        {"Enter", ZW_SCANCODE_RETURN, ZW_KEY_RETURN, none, no_text, "^13"},
        {"keypad Enter", ZW_SCANCODE_KP_ENTER, ZW_KEY_KP_ENTER, none, no_text, "^13"},
        {"Ctrl-Enter", ZW_SCANCODE_RETURN, ZW_KEY_RETURN, ctrl, no_text, "^10"},
        {"Esc", ZW_SCANCODE_ESCAPE, ZW_KEY_ESCAPE, none, no_text, "^27"},
        {"Backspace", ZW_SCANCODE_BACKSPACE, ZW_KEY_BACKSPACE, none, no_text, "^8"},
        {"Ctrl-Backspace", ZW_SCANCODE_BACKSPACE, ZW_KEY_BACKSPACE, ctrl, no_text, "^127"},
        {"Tab", ZW_SCANCODE_TAB, ZW_KEY_TAB, none, no_text, "^9"},
        // Keys without a character: NUL and the PC scan code.
        {"Shift-Tab", ZW_SCANCODE_TAB, ZW_KEY_TAB, shift, no_text, "NUL 15"},
        {"F1", ZW_SCANCODE_F1, ZW_KEY_F1, none, no_text, "NUL 59"},
        {"F10", ZW_SCANCODE_F10, ZW_KEY_F10, none, no_text, "NUL 68"},
        {"F11", ZW_SCANCODE_F11, ZW_KEY_F11, none, no_text, "NUL 133"},
        {"F12", ZW_SCANCODE_F12, ZW_KEY_F12, none, no_text, "NUL 134"},
        {"Shift-F1", ZW_SCANCODE_F1, ZW_KEY_F1, shift, no_text, "NUL 84"},
        {"Shift-F10", ZW_SCANCODE_F10, ZW_KEY_F10, ZW_MOD_RSHIFT, no_text, "NUL 93"},
        {"Shift-F11", ZW_SCANCODE_F11, ZW_KEY_F11, shift, no_text, "NUL 135"},
        {"Shift-F12", ZW_SCANCODE_F12, ZW_KEY_F12, shift, no_text, "NUL 136"},
        {"Ctrl-F1", ZW_SCANCODE_F1, ZW_KEY_F1, ctrl, no_text, "NUL 94"},
        {"Ctrl-F10", ZW_SCANCODE_F10, ZW_KEY_F10, ctrl, no_text, "NUL 103"},
        {"Ctrl-F11", ZW_SCANCODE_F11, ZW_KEY_F11, ctrl, no_text, "NUL 137"},
        {"Ctrl-F12", ZW_SCANCODE_F12, ZW_KEY_F12, ctrl, no_text, "NUL 138"},
        {"Alt-F1", ZW_SCANCODE_F1, ZW_KEY_F1, alt, no_text, "NUL 104"},
        {"Alt-F10", ZW_SCANCODE_F10, ZW_KEY_F10, alt, no_text, "NUL 113"},
        {"Alt-F11", ZW_SCANCODE_F11, ZW_KEY_F11, alt, no_text, "NUL 139"},
        {"Alt-F12", ZW_SCANCODE_F12, ZW_KEY_F12, alt | shift, no_text, "NUL 140"},
        {"Alt-A, whose text is swallowed", ZW_SCANCODE_A, ZW_KEY_a, alt, "a", "NUL 30"},
        {"Alt-Q on AZERTY: the key's position", ZW_SCANCODE_A, ZW_KEY_q, alt, "q", "NUL 30"},
        {"Alt-M", ZW_SCANCODE_M, ZW_KEY_m, alt, "m", "NUL 50"},
        {"Alt-1", ZW_SCANCODE_1, ZW_KEY_1, alt, "1", "NUL 120"},
        {"Alt-0", ZW_SCANCODE_0, ZW_KEY_0, alt, "0", "NUL 129"},
        {"right Alt-A where it is no AltGr", ZW_SCANCODE_A, ZW_KEY_a, altgr, "a", "NUL 30"},
        {"Up", ZW_SCANCODE_UP, ZW_KEY_UP, none, no_text, "NUL 72"},
        {"Down", ZW_SCANCODE_DOWN, ZW_KEY_DOWN, shift, no_text, "NUL 80"},
        {"Left", ZW_SCANCODE_LEFT, ZW_KEY_LEFT, none, no_text, "NUL 75"},
        {"Right", ZW_SCANCODE_RIGHT, ZW_KEY_RIGHT, none, no_text, "NUL 77"},
        {"Home", ZW_SCANCODE_HOME, ZW_KEY_HOME, none, no_text, "NUL 71"},
        {"End", ZW_SCANCODE_END, ZW_KEY_END, none, no_text, "NUL 79"},
        {"Page Up", ZW_SCANCODE_PAGEUP, ZW_KEY_PAGEUP, none, no_text, "NUL 73"},
        {"Page Down", ZW_SCANCODE_PAGEDOWN, ZW_KEY_PAGEDOWN, none, no_text, "NUL 81"},
        {"Insert", ZW_SCANCODE_INSERT, ZW_KEY_INSERT, none, no_text, "NUL 82"},
        {"Delete", ZW_SCANCODE_DELETE, ZW_KEY_DELETE, none, "\x7f", "NUL 83"},
        {"Ctrl-Left", ZW_SCANCODE_LEFT, ZW_KEY_LEFT, ctrl, no_text, "NUL 115"},
        {"Ctrl-Right", ZW_SCANCODE_RIGHT, ZW_KEY_RIGHT, ctrl, no_text, "NUL 116"},
        {"Ctrl-Home", ZW_SCANCODE_HOME, ZW_KEY_HOME, ctrl, no_text, "NUL 119"},
        {"Ctrl-End", ZW_SCANCODE_END, ZW_KEY_END, ctrl, no_text, "NUL 117"},
        {"Ctrl-Page Up", ZW_SCANCODE_PAGEUP, ZW_KEY_PAGEUP, ctrl, no_text, "NUL 132"},
        {"Ctrl-Page Down", ZW_SCANCODE_PAGEDOWN, ZW_KEY_PAGEDOWN, ctrl, no_text, "NUL 118"},
        {"keypad 8 without Num Lock", ZW_SCANCODE_KP_8, ZW_KEY_KP_8, none, no_text, "NUL 72"},
        {"Shift-keypad 8 with Num Lock", ZW_SCANCODE_KP_8, ZW_KEY_KP_8, num | shift, no_text,
         "NUL 72"},
        {"Ctrl-keypad 4", ZW_SCANCODE_KP_4, ZW_KEY_KP_4, ctrl, no_text, "NUL 115"},
        {"Shift-keypad 8 without Num Lock, no text", ZW_SCANCODE_KP_8, ZW_KEY_KP_8, shift, no_text,
         "8"},
        {"Shift-keypad period without Num Lock", ZW_SCANCODE_KP_PERIOD, ZW_KEY_KP_PERIOD, shift,
         ".", "."},
        {"keypad period with Num Lock, German", ZW_SCANCODE_KP_PERIOD, ZW_KEY_KP_PERIOD, num, ",",
         ","},
        {"keypad period without Num Lock", ZW_SCANCODE_KP_PERIOD, ZW_KEY_KP_PERIOD, none, no_text,
         "NUL 83"},
        // Keys the PC's keyboard services do not deliver.
        {"Ctrl-Up", ZW_SCANCODE_UP, ZW_KEY_UP, ctrl, no_text, "(nothing)"},
        {"Ctrl-Delete", ZW_SCANCODE_DELETE, ZW_KEY_DELETE, ctrl, no_text, "(nothing)"},
        {"Alt-Left", ZW_SCANCODE_LEFT, ZW_KEY_LEFT, alt, no_text, "(nothing)"},
        {"keypad 5 without Num Lock", ZW_SCANCODE_KP_5, ZW_KEY_KP_5, none, no_text, "(nothing)"},
        {"Alt-minus", ZW_SCANCODE_MINUS, ZW_KEY_MINUS, alt, "-", "(nothing)"},
        {"Alt-Enter", ZW_SCANCODE_RETURN, ZW_KEY_RETURN, alt, no_text, "(nothing)"},
        {"Ctrl-Tab", ZW_SCANCODE_TAB, ZW_KEY_TAB, ctrl, no_text, "(nothing)"},
        {"Super-a", ZW_SCANCODE_A, ZW_KEY_a, ZW_MOD_LGUI, "a", "(nothing)"},
        {"Shift alone", ZW_SCANCODE_LSHIFT, ZW_KEY_LSHIFT, shift, no_text, "(nothing)"},
        {"Print Screen", ZW_SCANCODE_PRINTSCREEN, ZW_KEY_PRINTSCREEN, none, no_text, "(nothing)"},
        {"F13", ZW_SCANCODE_F13, ZW_KEY_F13, none, no_text, "(nothing)"},
        {"Menu", ZW_SCANCODE_APPLICATION, ZW_KEY_APPLICATION, none, no_text, "(nothing)"},
    };
    for (const Press& p : presses) {
        // A new pairing for each row keeps a press whose text never came, or was swallowed, from
        // deciding the next row's result.
        KeyPairing pairing;
        EXPECT_EQ(describe(type(pairing, p)), p.expected) << p.what;
    }
}

TEST(KeymapTest, TheSwallowedTextBelongsOnlyToItsOwnKey) {
    // Typed one after another: the text that Alt-A left over must not eat b's, and a text
    // without a key (an input method) still counts.
    KeyPairing pairing;
    // The order of the rows is part of the test. Alt-A and Ctrl-2 are each followed by a key that
    // must come through whole, and the repeated c brings a key-down and a text each time, so both
    // count.
    const Press sequence[] = {
        {"Alt-A", ZW_SCANCODE_A, ZW_KEY_a, alt, "a", "NUL 30"},
        {"b", ZW_SCANCODE_B, ZW_KEY_b, none, "b", "b"},
        {"Ctrl-2", ZW_SCANCODE_2, ZW_KEY_2, ctrl, "2", "(nothing)"},
        {"F1", ZW_SCANCODE_F1, ZW_KEY_F1, none, no_text, "NUL 59"},
        {"c held: its repeat", ZW_SCANCODE_C, ZW_KEY_c, none, "c", "c"},
        {"c held: its repeat", ZW_SCANCODE_C, ZW_KEY_c, none, "c", "c"},
    };
    for (const Press& p : sequence)
        EXPECT_EQ(describe(type(pairing, p)), p.expected) << p.what;

    KeyText out[4];
    // Five bytes of UTF-8 make four keys, as the two bytes of e acute become one, and they just
    // fill the array. ASSERT stops the test here on a mismatch, because the next check reads all
    // four slots.
    ASSERT_EQ(text_input(pairing, "xy\xC3\xA9z", out, 4), 4u);
    EXPECT_EQ(describe({out[0], out[1], out[2], out[3]}), "x y 0x82 z");
    EXPECT_EQ(text_input(pairing, "abcdef", out, 4), 4u) << "never more than there is room for";
}

TEST(KeymapTest, TextOutsideAsciiIsTheCodePageByteOrTheStandIn) {
    const struct {
        const char* what;
        const char* text;  // UTF-8, as a text event carries it
        const char* expected;
    } cases[] = {
        {"e acute, u umlaut, sharp s, A umlaut", "\xC3\xA9\xC3\xBC\xC3\x9F\xC3\x84",
         "0x82 0x81 0xE1 0x8E"},
        {"the first and last letters of the page", "\xC3\x87\xC3\xBF", "0x80 0x98"},
        {"pound, n tilde, one half, degree", "\xC2\xA3\xC3\xB1\xC2\xBD\xC2\xB0",
         "0x9C 0xA4 0xAB 0xF8"},
        {"Greek small alpha, pi and the infinity sign", "\xCE\xB1\xCF\x80\xE2\x88\x9E",
         "0xE0 0xE3 0xEC"},
        {"a box-drawing corner and the no-break space", "\xE2\x94\x8C\xC2\xA0", "0xDA 0xFF"},
        {"euro, a CJK character, an emoji", "\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80",
         "0xFE 0xFE 0xFE"},
        {"a lone lead byte, an overlong slash, a surrogate", "\xC3 \xC0\xAF \xED\xA0\x80",
         "0xFE   0xFE 0xFE   0xFE 0xFE 0xFE"},
        {"a C1 control and DEL are no text",
         "a\xC2\x85\x7F"
         "b",
         "a b"},
    };
    for (const auto& c : cases) {
        KeyPairing pairing;
        // The longest row makes 8 keys, so none of the texts is cut short by the room here.
        KeyText out[16];
        const size_t n = text_input(pairing, c.text, out, 16);
        EXPECT_EQ(describe(std::vector<KeyText>(out, out + n)), c.expected) << c.what;
    }
    EXPECT_EQ(unmapped_character_byte, 0xFE);
}

// Either Alt with either Enter toggles, but not with Ctrl held as well. The first table expects
// "(nothing)" for Alt-Enter, so the program doesn't also get a key from the press.
TEST(KeymapTest, AltEnterTogglesFullScreen) {
    struct Case {
        zw_scancode scancode;
        uint16_t mod;
        bool toggles;
    };
    for (Case c : {Case{ZW_SCANCODE_RETURN, alt, true}, Case{ZW_SCANCODE_KP_ENTER, altgr, true},
                   Case{ZW_SCANCODE_RETURN, none, false},
                   Case{ZW_SCANCODE_RETURN, alt | ctrl, false}, Case{ZW_SCANCODE_A, alt, false}}) {
        // The key code stays zero, so the answer has to come from the scan code and the modifiers.
        zw_keysym sym{};
        sym.scancode = c.scancode;
        sym.mod = c.mod;
        EXPECT_EQ(is_fullscreen_toggle(sym), c.toggles) << c.scancode << " " << c.mod;
    }
}

}  // namespace
}  // namespace zandrel
