/*
 * Finds a key's position as a USB HID usage, from its xkb name or else from its symbol, and then
 * the key code that goes with it. The keyboard handler calls scancode_of_name first, turns to
 * scancode_of_symbol when that gives ZW_SCANCODE_UNKNOWN, and passes the result to keycode_of
 * together with the symbol. All of it is lookup in constant tables and ranges, with no state kept
 * between calls.
 */
#include "wayland/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>

namespace zandrel::wayland {

namespace {

// A name stands for a place on the keyboard, not for what the key types: "AD01" gives 20 both on a
// US layout, where it types q, and on a French one, where it types a. Two names may share a usage,
// as "COMP" and "MENU" do.
struct NamedKey {
    const char* name;
    uint16_t usage;
};

// The key positions of xkb's keycode names (the rows are E, D, C, B from the digits down).
constexpr NamedKey named_keys[] = {
    {"ESC", 41},   {"AE01", 30},  {"AE02", 31},  {"AE03", 32},  {"AE04", 33},  {"AE05", 34},
    {"AE06", 35},  {"AE07", 36},  {"AE08", 37},  {"AE09", 38},  {"AE10", 39},  {"AE11", 45},
    {"AE12", 46},  {"BKSP", 42},  {"TAB", 43},   {"AD01", 20},  {"AD02", 26},  {"AD03", 8},
    {"AD04", 21},  {"AD05", 23},  {"AD06", 28},  {"AD07", 24},  {"AD08", 12},  {"AD09", 18},
    {"AD10", 19},  {"AD11", 47},  {"AD12", 48},  {"RTRN", 40},  {"LCTL", 224}, {"AC01", 4},
    {"AC02", 22},  {"AC03", 7},   {"AC04", 9},   {"AC05", 10},  {"AC06", 11},  {"AC07", 13},
    {"AC08", 14},  {"AC09", 15},  {"AC10", 51},  {"AC11", 52},  {"TLDE", 53},  {"LFSH", 225},
    {"BKSL", 49},  {"AB01", 29},  {"AB02", 27},  {"AB03", 6},   {"AB04", 25},  {"AB05", 5},
    {"AB06", 17},  {"AB07", 16},  {"AB08", 54},  {"AB09", 55},  {"AB10", 56},  {"RTSH", 229},
    {"KPMU", 85},  {"LALT", 226}, {"SPCE", 44},  {"CAPS", 57},  {"FK01", 58},  {"FK02", 59},
    {"FK03", 60},  {"FK04", 61},  {"FK05", 62},  {"FK06", 63},  {"FK07", 64},  {"FK08", 65},
    {"FK09", 66},  {"FK10", 67},  {"FK11", 68},  {"FK12", 69},  {"NMLK", 83},  {"SCLK", 71},
    {"KP7", 95},   {"KP8", 96},   {"KP9", 97},   {"KPSU", 86},  {"KP4", 92},   {"KP5", 93},
    {"KP6", 94},   {"KPAD", 87},  {"KP1", 89},   {"KP2", 90},   {"KP3", 91},   {"KP0", 98},
    {"KPDL", 99},  {"LSGT", 100}, {"KPEN", 88},  {"RCTL", 228}, {"KPDV", 84},  {"PRSC", 70},
    {"RALT", 230}, {"HOME", 74},  {"UP", 82},    {"PGUP", 75},  {"LEFT", 80},  {"RGHT", 79},
    {"END", 77},   {"DOWN", 81},  {"PGDN", 78},  {"INS", 73},   {"DELE", 76},  {"PAUS", 72},
    {"LWIN", 227}, {"RWIN", 231}, {"COMP", 101}, {"MENU", 101}, {"FK13", 104},
};

// Both symbols of a key are listed, the plain and the shifted one, because a made-up keymap may
// offer either. The keypad's navigation symbols lead to the same keys as its digits.
struct SymbolKey {
    xkb_keysym_t symbol;
    uint16_t usage;
};

// The keys that type no letter or digit, on a US keyboard.
constexpr SymbolKey symbol_keys[] = {
    {XKB_KEY_Return, 40},
    {XKB_KEY_Escape, 41},
    {XKB_KEY_BackSpace, 42},
    {XKB_KEY_Tab, 43},
    {XKB_KEY_ISO_Left_Tab, 43},
    {XKB_KEY_space, 44},
    {XKB_KEY_minus, 45},
    {XKB_KEY_underscore, 45},
    {XKB_KEY_equal, 46},
    {XKB_KEY_plus, 46},
    {XKB_KEY_bracketleft, 47},
    {XKB_KEY_braceleft, 47},
    {XKB_KEY_bracketright, 48},
    {XKB_KEY_braceright, 48},
    {XKB_KEY_backslash, 49},
    {XKB_KEY_bar, 49},
    {XKB_KEY_semicolon, 51},
    {XKB_KEY_colon, 51},
    {XKB_KEY_apostrophe, 52},
    {XKB_KEY_quotedbl, 52},
    {XKB_KEY_grave, 53},
    {XKB_KEY_asciitilde, 53},
    {XKB_KEY_comma, 54},
    {XKB_KEY_less, 54},
    {XKB_KEY_period, 55},
    {XKB_KEY_greater, 55},
    {XKB_KEY_slash, 56},
    {XKB_KEY_question, 56},
    {XKB_KEY_exclam, 30},
    {XKB_KEY_at, 31},
    {XKB_KEY_numbersign, 32},
    {XKB_KEY_dollar, 33},
    {XKB_KEY_percent, 34},
    {XKB_KEY_asciicircum, 35},
    {XKB_KEY_ampersand, 36},
    {XKB_KEY_asterisk, 37},
    {XKB_KEY_parenleft, 38},
    {XKB_KEY_parenright, 39},
    {XKB_KEY_Caps_Lock, 57},
    {XKB_KEY_Print, 70},
    {XKB_KEY_Scroll_Lock, 71},
    {XKB_KEY_Pause, 72},
    {XKB_KEY_Insert, 73},
    {XKB_KEY_Home, 74},
    {XKB_KEY_Prior, 75},
    {XKB_KEY_Delete, 76},
    {XKB_KEY_End, 77},
    {XKB_KEY_Next, 78},
    {XKB_KEY_Right, 79},
    {XKB_KEY_Left, 80},
    {XKB_KEY_Down, 81},
    {XKB_KEY_Up, 82},
    {XKB_KEY_Num_Lock, 83},
    {XKB_KEY_KP_Divide, 84},
    {XKB_KEY_KP_Multiply, 85},
    {XKB_KEY_KP_Subtract, 86},
    {XKB_KEY_KP_Add, 87},
    {XKB_KEY_KP_Enter, 88},
    {XKB_KEY_KP_Decimal, 99},
    {XKB_KEY_KP_Delete, 99},
    {XKB_KEY_KP_Insert, 98},
    {XKB_KEY_KP_End, 89},
    {XKB_KEY_KP_Down, 90},
    {XKB_KEY_KP_Next, 91},
    {XKB_KEY_KP_Left, 92},
    {XKB_KEY_KP_Begin, 93},
    {XKB_KEY_KP_Right, 94},
    {XKB_KEY_KP_Home, 95},
    {XKB_KEY_KP_Up, 96},
    {XKB_KEY_KP_Prior, 97},
    {XKB_KEY_Menu, 101},
    {XKB_KEY_Control_L, 224},
    {XKB_KEY_Shift_L, 225},
    {XKB_KEY_Alt_L, 226},
    {XKB_KEY_Super_L, 227},
    {XKB_KEY_Control_R, 228},
    {XKB_KEY_Shift_R, 229},
    {XKB_KEY_Alt_R, 230},
    {XKB_KEY_ISO_Level3_Shift, 230},
    {XKB_KEY_Super_R, 231},
};

// The US keyboard's letter keys in the order of the alphabet are HID usages 4 to 29.
constexpr uint16_t letter_usage(char lower) {
    // Holds for 'a' to 'z' only: 'c' gives 4 + 2 = 6, the usage of "AB03" in the table above.
    return static_cast<uint16_t>(4 + (lower - 'a'));
}

}  // namespace

zw_scancode scancode_of_name(const char* name) {
    // xkbcommon gives a null name for a key that has none, and strcmp must not see it.
    if (name == nullptr) return ZW_SCANCODE_UNKNOWN;
    for (const NamedKey& key : named_keys) {
        if (std::strcmp(key.name, name) == 0) return key.usage;
    }
    return ZW_SCANCODE_UNKNOWN;
}

// Runs of consecutive symbols are computed and the rest is looked up, so symbol_keys needs no
// entries for letters, digits or F1 to F12.
zw_scancode scancode_of_symbol(xkb_keysym_t symbol) {
    if (symbol >= XKB_KEY_a && symbol <= XKB_KEY_z)
        return letter_usage(static_cast<char>('a' + (symbol - XKB_KEY_a)));
    // A capital is typed by the same key as its small letter, so both give one usage.
    if (symbol >= XKB_KEY_A && symbol <= XKB_KEY_Z)
        return letter_usage(static_cast<char>('a' + (symbol - XKB_KEY_A)));
    // The usages run from 1 to 9 with 0 after them, while in the symbols 0 comes before 1, so 0 is
    // handled apart. The symbol for 3 gives 30 + 2 = 32.
    if (symbol >= XKB_KEY_1 && symbol <= XKB_KEY_9) return 30 + (symbol - XKB_KEY_1);
    if (symbol == XKB_KEY_0) return ZW_SCANCODE_0;
    if (symbol >= XKB_KEY_F1 && symbol <= XKB_KEY_F12)
        return ZW_SCANCODE_F1 + (symbol - XKB_KEY_F1);
    if (symbol >= XKB_KEY_KP_1 && symbol <= XKB_KEY_KP_9)
        return ZW_SCANCODE_KP_1 + (symbol - XKB_KEY_KP_1);
    // On the keypad, too, the usage of 0 follows that of 9, so it cannot be part of the range
    // above.
    if (symbol == XKB_KEY_KP_0) return ZW_SCANCODE_KP_0;
    for (const SymbolKey& key : symbol_keys) {
        if (key.symbol == symbol) return key.usage;
    }
    return ZW_SCANCODE_UNKNOWN;
}

// The keypad test has to come first: its digit symbols also convert to characters, and the
// keypad's 1 would become the same key as the 1 of the top row.
zw_keycode keycode_of(zw_scancode scancode, xkb_keysym_t symbol) {
    // The keypad is told by its position whatever Num Lock says.
    if (scancode >= ZW_SCANCODE_KP_DIVIDE && scancode <= ZW_SCANCODE_KP_PERIOD)
        return ZW_KEY_FROM_SCANCODE(scancode);
    // Zero when the symbol stands for no character, as with the arrows, Shift or F1; those reach
    // the last line and are told by position.
    const uint32_t code = xkb_keysym_to_utf32(symbol);
    const bool control = code == ZW_KEY_BACKSPACE || code == ZW_KEY_TAB || code == ZW_KEY_RETURN ||
                         code == ZW_KEY_ESCAPE || code == ZW_KEY_DELETE;
    // The five control characters are keys in their own right and keep their codes. Other codes
    // below 0x20 are not taken as characters. Of the letters only A to Z are lowered here: 'Q',
    // 0x51, becomes 0x71, while a code such as 0xE9 passes unchanged.
    if (control || (code >= 0x20 && code != 0x7F)) {
        // Letters as the layout's lower case, as a key without modifiers types them.
        return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    }
    return ZW_KEY_FROM_SCANCODE(scancode);
}

}  // namespace zandrel::wayland
