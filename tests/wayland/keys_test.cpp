#include "wayland/keys.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using zandrel::wayland::keycode_of;
using zandrel::wayland::scancode_of_name;
using zandrel::wayland::scancode_of_symbol;

struct Keymap {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};

    explicit Keymap(const char* layout) {
        const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
        keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    // The first-level symbol of the key with that xkb name.
    xkb_keysym_t symbol(const char* name) const {
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap.get(), name);
        const xkb_keysym_t* symbols = nullptr;
        return xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, 0, &symbols) > 0
                   ? symbols[0]
                   : XKB_KEY_NoSymbol;
    }
};

// On a US keyboard the two ways to a key's position agree: its xkb name (a real keyboard's
// keymap) and its symbol (a virtual keyboard's, whose names are made up).
TEST(WaylandKeys, NameAndSymbolGiveTheSamePositionOnAUsKeyboard) {
    const Keymap us("us");
    ASSERT_NE(us.keymap, nullptr);
    int both = 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(us.keymap.get());
         code <= xkb_keymap_max_keycode(us.keymap.get()); ++code) {
        const char* name = xkb_keymap_key_get_name(us.keymap.get(), code);
        const xkb_keysym_t* symbols = nullptr;
        if (name == nullptr ||
            xkb_keymap_key_get_syms_by_level(us.keymap.get(), code, 0, 0, &symbols) <= 0)
            continue;
        // The ISO key beside left Shift types < and >, which a US keyboard has on the comma.
        if (std::strcmp(name, "LSGT") == 0) continue;
        const zw_scancode by_name = scancode_of_name(name);
        const zw_scancode by_symbol = scancode_of_symbol(symbols[0]);
        if (by_name == ZW_SCANCODE_UNKNOWN || by_symbol == ZW_SCANCODE_UNKNOWN) continue;
        EXPECT_EQ(by_name, by_symbol) << name << " types " << symbols[0];
        ++both;
    }
    // Letters, digits, punctuation, the function keys, the cursor block, the keypad and the
    // modifiers: all of a full keyboard's keys that type or do something here.
    EXPECT_GE(both, 95);
}

// The position is the key's place whatever the layout types there; the layout's key is what
// it types without modifiers.
TEST(WaylandKeys, PositionFromTheNameAndTheLayoutsKeyFromTheSymbol) {
    struct Case {
        const char* layout;
        const char* name;
        zw_scancode scancode;
        zw_keycode keycode;
    };
    const Case cases[] = {
        {"us", "AC01", ZW_SCANCODE_A, 'a'},
        {"de", "AD06", 28, 'z'},              // the US Y key types z on a German keyboard
        {"fr", "AD01", ZW_SCANCODE_Q, 'a'},   // and the US Q key a on a French one
        {"fr", "AE01", ZW_SCANCODE_1, '&'},   // its digits are shifted
        {"fr", "AE02", ZW_SCANCODE_2, 0xE9},  // e acute
        {"us", "RTRN", ZW_SCANCODE_RETURN, ZW_KEY_RETURN},
        {"us", "ESC", ZW_SCANCODE_ESCAPE, ZW_KEY_ESCAPE},
        {"us", "BKSP", ZW_SCANCODE_BACKSPACE, ZW_KEY_BACKSPACE},
        {"us", "DELE", ZW_SCANCODE_DELETE, ZW_KEY_DELETE},
        {"us", "FK01", ZW_SCANCODE_F1, ZW_KEY_F1},
        {"us", "PRSC", ZW_SCANCODE_PRINTSCREEN, ZW_KEY_PRINTSCREEN},
        {"us", "UP", ZW_SCANCODE_UP, ZW_KEY_UP},
        {"us", "KP4", ZW_SCANCODE_KP_4, ZW_KEY_KP_4},  // by position, Num Lock or not
        {"us", "KPEN", ZW_SCANCODE_KP_ENTER, ZW_KEY_KP_ENTER},
        {"us", "RALT", ZW_SCANCODE_RALT, ZW_KEY_FROM_SCANCODE(ZW_SCANCODE_RALT)},
    };
    for (const Case& c : cases) {
        const Keymap map(c.layout);
        ASSERT_NE(map.keymap, nullptr) << c.layout;
        const zw_scancode scancode = scancode_of_name(c.name);
        EXPECT_EQ(scancode, c.scancode) << c.layout << " " << c.name;
        EXPECT_EQ(keycode_of(scancode, map.symbol(c.name)), c.keycode) << c.layout << " " << c.name;
    }
    // A virtual keyboard's keymap may carry capitals at the first level: still the key.
    EXPECT_EQ(keycode_of(scancode_of_symbol(XKB_KEY_H), XKB_KEY_H), zw_keycode{'h'});
    EXPECT_EQ(scancode_of_symbol(XKB_KEY_H), zw_scancode{11});
    EXPECT_EQ(scancode_of_name("I248"), ZW_SCANCODE_UNKNOWN);
    EXPECT_EQ(scancode_of_name(nullptr), ZW_SCANCODE_UNKNOWN);
}

}  // namespace
