/*
 * Feeds key presses through the keyboard translation the way SDL delivers them, a key-down event
 * and then perhaps a text event, and compares what the program would receive with a readable
 * string. The KeyPairing passed to both calls is the state that links the two events: the key-down
 * step may produce the key itself and cause the text that follows to be dropped, or leave the
 * character to the text. The large table gives each press a new pairing, a second test runs
 * several presses through one, and the full-screen check needs none.
 */
#include "host/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// What the program sees, written as "a", "^C" (a control code) or "NUL 59".
std::string describe(const std::vector<KeyText>& keys) {
    // Two-byte keys show just their second byte, the first being taken as NUL unread. Control
    // codes print in decimal, so byte 3 is ^3 and 127 is ^127.
    std::string out;
    for (const KeyText& key : keys) {
        if (!out.empty()) out += ' ';
        if (key.length == 2) {
            // The cast matters where char is signed: byte 133 would otherwise print as -123.
            out += "NUL " + std::to_string(static_cast<uint8_t>(key.bytes[1]));
        } else if (static_cast<uint8_t>(key.bytes[0]) < 0x20 || key.bytes[0] == 0x7F) {
            out += "^" + std::to_string(static_cast<uint8_t>(key.bytes[0]));
        } else {
            out += key.bytes[0];
        }
    }
    return out.empty() ? "(nothing)" : out;
}

// One key press as the system delivers it: the key-down event and, if the system sends
// one, the text event that follows it.
struct Press {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    Uint16 mod;
    // nullopt means that no text event arrives, which is not the same as a text that arrives and
    // is dropped.
    std::optional<const char*> text;
    const char* expected;
};

// The key-down goes first because it decides, through the pairing, what becomes of the text after
// it. Results of both calls are joined in that order, so a key delivered twice shows up as two
// entries and fails the comparison.
std::vector<KeyText> type(KeyPairing& pairing, const Press& p) {
    std::vector<KeyText> keys;
    SDL_Keysym sym{};
    sym.scancode = p.scancode;
    sym.sym = p.keycode;
    sym.mod = p.mod;
    if (KeyText key = key_down(pairing, sym); !key.empty()) keys.push_back(key);
    if (p.text) {
        KeyText out[32];
        size_t n = text_input(pairing, *p.text, out, 32);
        keys.insert(keys.end(), out, out + n);
    }
    return keys;
}

// shift, ctrl and alt are the left-hand keys; rows that test the right-hand Ctrl or Shift name
// KMOD_RCTRL or KMOD_RSHIFT themselves.
constexpr Uint16 none = KMOD_NONE;
constexpr Uint16 shift = KMOD_LSHIFT;
constexpr Uint16 ctrl = KMOD_LCTRL;
constexpr Uint16 alt = KMOD_LALT;
constexpr Uint16 altgr = KMOD_RALT;
constexpr Uint16 num = KMOD_NUM;
constexpr auto no_text = std::nullopt;

// Ctrl with a letter goes by the key code and Alt by the position. On AZERTY, Ctrl with SDLK_a
// gives 1 although the key sits at SDL_SCANCODE_Q, while Alt with SDLK_q gives 30, the same as
// Alt-A, as both have SDL_SCANCODE_A. F1 to F10 run in tens: 59 to 68 plain, 84 to 93 with Shift,
// 94 to 103 with Ctrl and 104 to 113 with Alt, while F11 and F12 take 133 to 140.
TEST(KeymapTest, KeysBecomeTheTextsOfThePcKeyboard) {
    // Right Alt is settled by the text: with q it brings @, which is kept, but with a it brings a
    // plain a, which gives way to NUL 30. Delete brings a text too, and only its NUL 83 may
    // appear. Shift with keypad 8 must give 8 even when no text event comes, yet Shift with the
    // keypad period, which does bring a text, must give one period and not two.
    const Press presses[] = {
        // Characters come from the text event: case, Caps Lock and layout included.
        {"a", SDL_SCANCODE_A, SDLK_a, none, "a", "a"},
        {"Shift-a", SDL_SCANCODE_A, SDLK_a, shift, "A", "A"},
        {"Caps Lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, "A", "A"},
        {"Shift-1", SDL_SCANCODE_1, SDLK_1, shift, "!", "!"},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, none, " ", " "},
        {"AZERTY a (the Q position)", SDL_SCANCODE_Q, SDLK_a, none, "a", "a"},
        {"AltGr-q on a German layout", SDL_SCANCODE_Q, SDLK_q, altgr, "@", "@"},
        {"a non-ASCII character", SDL_SCANCODE_APOSTROPHE, 0xE9, none, "\xC3\xA9", "(nothing)"},
        {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, num, "8", "8"},
        {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, none, "/", "/"},
        // Control codes come from the layout's key code.
        {"Ctrl-C", SDL_SCANCODE_C, SDLK_c, ctrl, no_text, "^3"},
        {"Ctrl-Shift-C", SDL_SCANCODE_C, SDLK_c, ctrl | shift, no_text, "^3"},
        {"Ctrl-A on AZERTY", SDL_SCANCODE_Q, SDLK_a, ctrl, no_text, "^1"},
        {"Ctrl-Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, no_text, "^26"},
        {"Ctrl-[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, ctrl, no_text, "^27"},
        {"Ctrl-Space", SDL_SCANCODE_SPACE, SDLK_SPACE, ctrl, no_text, " "},
        {"Ctrl-1, whose text is swallowed", SDL_SCANCODE_1, SDLK_1, ctrl, "1", "(nothing)"},
        {"Ctrl-comma", SDL_SCANCODE_COMMA, SDLK_COMMA, ctrl, no_text, "(nothing)"},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, none, no_text, "^13"},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, none, no_text, "^13"},
        {"Ctrl-Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, ctrl, no_text, "^10"},
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, none, no_text, "^27"},
        {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, none, no_text, "^8"},
        {"Ctrl-Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, ctrl, no_text, "^127"},
        {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, none, no_text, "^9"},
        // Keys without a character: NUL and the PC scan code.
        {"Shift-Tab", SDL_SCANCODE_TAB, SDLK_TAB, shift, no_text, "NUL 15"},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, none, no_text, "NUL 59"},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, none, no_text, "NUL 68"},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, none, no_text, "NUL 133"},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, none, no_text, "NUL 134"},
        {"Shift-F1", SDL_SCANCODE_F1, SDLK_F1, shift, no_text, "NUL 84"},
        {"Shift-F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RSHIFT, no_text, "NUL 93"},
        {"Shift-F11", SDL_SCANCODE_F11, SDLK_F11, shift, no_text, "NUL 135"},
        {"Shift-F12", SDL_SCANCODE_F12, SDLK_F12, shift, no_text, "NUL 136"},
        {"Ctrl-F1", SDL_SCANCODE_F1, SDLK_F1, ctrl, no_text, "NUL 94"},
        {"Ctrl-F10", SDL_SCANCODE_F10, SDLK_F10, ctrl, no_text, "NUL 103"},
        {"Ctrl-F11", SDL_SCANCODE_F11, SDLK_F11, ctrl, no_text, "NUL 137"},
        {"Ctrl-F12", SDL_SCANCODE_F12, SDLK_F12, ctrl, no_text, "NUL 138"},
        {"Alt-F1", SDL_SCANCODE_F1, SDLK_F1, alt, no_text, "NUL 104"},
        {"Alt-F10", SDL_SCANCODE_F10, SDLK_F10, alt, no_text, "NUL 113"},
        {"Alt-F11", SDL_SCANCODE_F11, SDLK_F11, alt, no_text, "NUL 139"},
        {"Alt-F12", SDL_SCANCODE_F12, SDLK_F12, alt | shift, no_text, "NUL 140"},
        {"Alt-A, whose text is swallowed", SDL_SCANCODE_A, SDLK_a, alt, "a", "NUL 30"},
        {"Alt-Q on AZERTY: the key's position", SDL_SCANCODE_A, SDLK_q, alt, "q", "NUL 30"},
        {"Alt-M", SDL_SCANCODE_M, SDLK_m, alt, "m", "NUL 50"},
        {"Alt-1", SDL_SCANCODE_1, SDLK_1, alt, "1", "NUL 120"},
        {"Alt-0", SDL_SCANCODE_0, SDLK_0, alt, "0", "NUL 129"},
        {"right Alt-A where it is no AltGr", SDL_SCANCODE_A, SDLK_a, altgr, "a", "NUL 30"},
        {"Up", SDL_SCANCODE_UP, SDLK_UP, none, no_text, "NUL 72"},
        {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, shift, no_text, "NUL 80"},
        {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, none, no_text, "NUL 75"},
        {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, none, no_text, "NUL 77"},
        {"Home", SDL_SCANCODE_HOME, SDLK_HOME, none, no_text, "NUL 71"},
        {"End", SDL_SCANCODE_END, SDLK_END, none, no_text, "NUL 79"},
        {"Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, none, no_text, "NUL 73"},
        {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, none, no_text, "NUL 81"},
        {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, none, no_text, "NUL 82"},
        {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, none, "\x7f", "NUL 83"},
        {"Ctrl-Left", SDL_SCANCODE_LEFT, SDLK_LEFT, ctrl, no_text, "NUL 115"},
        {"Ctrl-Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, ctrl, no_text, "NUL 116"},
        {"Ctrl-Home", SDL_SCANCODE_HOME, SDLK_HOME, ctrl, no_text, "NUL 119"},
        {"Ctrl-End", SDL_SCANCODE_END, SDLK_END, ctrl, no_text, "NUL 117"},
        {"Ctrl-Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, ctrl, no_text, "NUL 132"},
        {"Ctrl-Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, ctrl, no_text, "NUL 118"},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, none, no_text, "NUL 72"},
        {"Shift-keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, num | shift, no_text,
         "NUL 72"},
        {"Ctrl-keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, ctrl, no_text, "NUL 115"},
        {"Shift-keypad 8 without Num Lock, no text", SDL_SCANCODE_KP_8, SDLK_KP_8, shift, no_text,
         "8"},
        {"Shift-keypad period without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, shift, ".",
         "."},
        {"keypad period with Num Lock, German", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, num, ",",
         ","},
        {"keypad period without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, none, no_text,
         "NUL 83"},
        // Keys the PC's keyboard services do not deliver.
        {"Ctrl-Up", SDL_SCANCODE_UP, SDLK_UP, ctrl, no_text, "(nothing)"},
        {"Ctrl-Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, ctrl, no_text, "(nothing)"},
        {"Alt-Left", SDL_SCANCODE_LEFT, SDLK_LEFT, alt, no_text, "(nothing)"},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, none, no_text, "(nothing)"},
        {"Alt-minus", SDL_SCANCODE_MINUS, SDLK_MINUS, alt, "-", "(nothing)"},
        {"Alt-Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, alt, no_text, "(nothing)"},
        {"Ctrl-Tab", SDL_SCANCODE_TAB, SDLK_TAB, ctrl, no_text, "(nothing)"},
        {"Super-a", SDL_SCANCODE_A, SDLK_a, KMOD_LGUI, "a", "(nothing)"},
        {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, shift, no_text, "(nothing)"},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, none, no_text, "(nothing)"},
        {"F13", SDL_SCANCODE_F13, SDLK_F13, none, no_text, "(nothing)"},
        {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, none, no_text, "(nothing)"},
    };
    for (const Press& p : presses) {
        // A new pairing per row keeps a text still waiting to be dropped from reaching into the
        // next row.
        KeyPairing pairing;
        EXPECT_EQ(describe(type(pairing, p)), p.expected) << p.what;
    }
}

TEST(KeymapTest, TheSwallowedTextBelongsOnlyToItsOwnKey) {
    // Typed one after another: the text that Alt-A left over must not eat b's, and a text
    // without a key (an input method) still counts.
    KeyPairing pairing;
    // Alt-A and Ctrl-2 are each followed by a press whose result must be unaffected. F1 gives its
    // code without a text, and whatever it leaves in the pairing must not swallow the c that comes
    // next.
    const Press sequence[] = {
        {"Alt-A", SDL_SCANCODE_A, SDLK_a, alt, "a", "NUL 30"},
        {"b", SDL_SCANCODE_B, SDLK_b, none, "b", "b"},
        {"Ctrl-2", SDL_SCANCODE_2, SDLK_2, ctrl, "2", "(nothing)"},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, none, no_text, "NUL 59"},
        {"c held: its repeat", SDL_SCANCODE_C, SDLK_c, none, "c", "c"},
        {"c held: its repeat", SDL_SCANCODE_C, SDLK_c, none, "c", "c"},
    };
    for (const Press& p : sequence)
        EXPECT_EQ(describe(type(pairing, p)), p.expected) << p.what;

    KeyText out[4];
    // The two bytes of the non-ASCII character yield no key, so five bytes give three. This is an
    // ASSERT because the next line reads out[0] to out[2], which must have been written.
    ASSERT_EQ(text_input(pairing, "xy\xC3\xA9z", out, 4), 3u);
    EXPECT_EQ(describe({out[0], out[1], out[2]}), "x y z");
    EXPECT_EQ(text_input(pairing, "abcdef", out, 4), 4u) << "never more than there is room for";
}

// Either Enter toggles, with the left or the right Alt, but Ctrl held as well rules it out. The
// large table expects nothing from Alt-Enter, so the program does not also receive it as a key.
TEST(KeymapTest, AltEnterTogglesFullScreen) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        bool toggles;
    };
    for (Case c :
         {Case{SDL_SCANCODE_RETURN, alt, true}, Case{SDL_SCANCODE_KP_ENTER, altgr, true},
          Case{SDL_SCANCODE_RETURN, none, false}, Case{SDL_SCANCODE_RETURN, alt | ctrl, false},
          Case{SDL_SCANCODE_A, alt, false}}) {
        // sym.sym stays 0, so the answer has to come from the scan code and the modifiers.
        SDL_Keysym sym{};
        sym.scancode = c.scancode;
        sym.mod = c.mod;
        EXPECT_EQ(is_fullscreen_toggle(sym), c.toggles) << c.scancode << " " << c.mod;
    }
}

}  // namespace
}  // namespace zandrel
