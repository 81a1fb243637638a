// Input: the seat's keyboard (keys through xkbcommon) and pointer, into the port's event ring
// that poll_event empties. In the saver any key, button or pointer motion ends it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "wayland/keys.h"
#include "wayland/wayland_window.h"

namespace zandrel::wayland {

namespace {

// Keys.
uint16_t modifier_bit(zw_scancode scancode) {
    // Zero for any other key lets keyboard_key set and clear the result without a test: OR with 0
    // and AND with ~0 both leave held_mods as it was.
    switch (scancode) {
        case ZW_SCANCODE_LSHIFT:
            return ZW_MOD_LSHIFT;
        case ZW_SCANCODE_RSHIFT:
            return ZW_MOD_RSHIFT;
        case ZW_SCANCODE_LCTRL:
            return ZW_MOD_LCTRL;
        case ZW_SCANCODE_RCTRL:
            return ZW_MOD_RCTRL;
        case ZW_SCANCODE_LALT:
            return ZW_MOD_LALT;
        case ZW_SCANCODE_RALT:
            return ZW_MOD_RALT;
        case ZW_SCANCODE_LGUI:
            return ZW_MOD_LGUI;
        case ZW_SCANCODE_RGUI:
            return ZW_MOD_RGUI;
        default:
            return 0;
    }
}

// The modifiers as the table has them: the side from the keys held, where the layout's state
// says a modifier is on that no held key explains (a virtual keyboard sets them directly),
// the left one.
uint16_t current_mods(const zw_window& w) {
    uint16_t mods = w.held_mods;
    // Before the first good keymap there is no state to ask, so the held keys alone answer.
    if (w.state == nullptr) return mods;
    auto active = [&](const char* name) {
        // xkbcommon returns 1 for on, 0 for off and -1 for a name the keymap lacks; a plain truth
        // test would take that -1 for on.
        return xkb_state_mod_name_is_active(w.state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    auto side = [&](const char* name, uint16_t both, uint16_t left) {
        // With right Shift held, mods already has a bit of the pair and nothing is added; with no
        // Shift held but Shift on in the state, the left bit goes in.
        if (active(name) && (mods & both) == 0) mods |= left;
    };
    side(XKB_MOD_NAME_SHIFT, ZW_MOD_SHIFT, ZW_MOD_LSHIFT);
    side(XKB_MOD_NAME_CTRL, ZW_MOD_CTRL, ZW_MOD_LCTRL);
    side(XKB_MOD_NAME_ALT, ZW_MOD_ALT, ZW_MOD_LALT);
    side(XKB_MOD_NAME_LOGO, ZW_MOD_GUI, ZW_MOD_LGUI);
    // The locks are never in held_mods, so they come from the state alone.
    if (active(XKB_MOD_NAME_NUM)) mods |= ZW_MOD_NUM;
    if (active(XKB_MOD_NAME_CAPS)) mods |= ZW_MOD_CAPS;
    return mods;
}

// Swaps in the compositor's keymap. The descriptor belongs to the client, so every path closes it,
// and the old keymap and state are let go only once both new ones exist: a failure at any step
// leaves the old pair working together.
void keyboard_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& w = *static_cast<zw_window*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    // The size sent counts a closing zero byte, which is no part of the text; strnlen stops before
    // it, and at the end of the mapping if there is none.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        w.xkb, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    if (keymap == nullptr) return;  // keys stay with the last good keymap
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (w.state != nullptr) xkb_state_unref(w.state);
    if (w.keymap != nullptr) xkb_keymap_unref(w.keymap);
    w.keymap = keymap;
    w.state = state;
}

// Keys already down on entry are not looked at: they give no event and no held modifier.
void keyboard_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}

// Releases go to whichever surface has the focus, so a modifier let go elsewhere would stay held
// here if it were not cleared.
void keyboard_leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    auto& w = *static_cast<zw_window*>(data);
    w.held_mods = 0;
    port::push_event(w.events, ZW_EVENT_FOCUS_LOST);
}

// In the saver a press ends it even without a keymap, while the release of a key pressed earlier
// does not. Otherwise a press gives a key event and, if it types something, a text event after it;
// a release only updates held_mods.
void keyboard_key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver) {
        if (pressed == WL_KEYBOARD_KEY_STATE_PRESSED) port::push_event(w.events, ZW_EVENT_QUIT);
        return;
    }
    if (w.keymap == nullptr || w.state == nullptr) return;
    // xkb codes lie 8 above evdev's: key 30, the A key, becomes 38.
    const xkb_keycode_t code = key + 8;  // the protocol's codes are evdev's
    const xkb_layout_index_t layout = xkb_state_key_get_layout(w.state, code);
    const xkb_keysym_t* symbols = nullptr;
    // Level 0 is the key without Shift, so Shift+A still has the symbol of a small a; the capital
    // comes only in the text event, which reads the full state.
    const int n = xkb_keymap_key_get_syms_by_level(
        w.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &symbols);
    const xkb_keysym_t symbol = n > 0 ? symbols[0] : XKB_KEY_NoSymbol;
    zw_scancode scancode =
        zandrel::wayland::scancode_of_name(xkb_keymap_key_get_name(w.keymap, code));
    if (scancode == ZW_SCANCODE_UNKNOWN) scancode = zandrel::wayland::scancode_of_symbol(symbol);
    const uint16_t bit = modifier_bit(scancode);
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
        w.held_mods = static_cast<uint16_t>(w.held_mods & ~bit);
        return;
    }
    // Set before current_mods runs, so that pressing a modifier reports its own bit: w.state
    // changes only in keyboard_modifiers, not here.
    w.held_mods = static_cast<uint16_t>(w.held_mods | bit);
    zw_event event{};
    event.type = ZW_EVENT_KEY_DOWN;
    event.key.scancode = scancode;
    event.key.sym = zandrel::wayland::keycode_of(scancode, symbol);
    event.key.mod = current_mods(w);
    port::push_event(w.events, event);
    zw_event text{};
    text.type = ZW_EVENT_TEXT;
    const int length = xkb_state_key_get_utf8(w.state, code, text.text, sizeof text.text);
    // Control characters are not text: Ctrl+A gives 0x01, Escape 0x1B, Delete 0x7F. The cast
    // matters where char is signed: the first byte of an accented letter, such as 0xC3, would be
    // negative and fail the test.
    if (length > 0 && static_cast<unsigned char>(text.text[0]) >= 0x20 && text.text[0] != 0x7F)
        port::push_event(w.events, text);
}

void keyboard_modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    auto& w = *static_cast<zw_window*>(data);
    // The protocol sends one layout number, already the effective one, so it goes in as the locked
    // layout with the other two at 0. keyboard_key reads it back as the key's layout.
    if (w.state != nullptr) xkb_state_update_mask(w.state, depressed, latched, locked, 0, 0, group);
}

// libwayland aborts on an event whose handler is null, so events that are not needed still get an
// empty one.
void keyboard_repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}

constexpr wl_keyboard_listener keyboard_listener{
    .keymap = keyboard_keymap,
    .enter = keyboard_enter,
    .leave = keyboard_leave,
    .key = keyboard_key,
    .modifiers = keyboard_modifiers,
    .repeat_info = keyboard_repeat_info,
};

// The pointer: hidden over a full-screen picture; in the saver, any motion or button ends it.
void pointer_enter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x,
                   wl_fixed_t y) {
    auto& w = *static_cast<zw_window*>(data);
    // The starting point that pointer_motion compares with.
    w.pointer_x = x;
    w.pointer_y = y;
    const bool full = w.idle_saver || (!w.surfaces.empty() && w.surfaces.front()->fullscreen);
    // A null surface hides the cursor; the compositor accepts this only with the serial of the
    // latest enter.
    if (full) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
// A surface that appears under the pointer may be told of it as a motion to where it already
// was: only a pointer that moved counts.
void pointer_motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& w = *static_cast<zw_window*>(data);
    // The position is that of the enter and is not moved along, so slow motion adds up.
    // Fixed-point values compare exactly: 1/256 of a pixel is enough.
    if (w.idle_saver && (x != w.pointer_x || y != w.pointer_y))
        port::push_event(w.events, ZW_EVENT_QUIT);
}
void pointer_button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto& w = *static_cast<zw_window*>(data);
    // Only a press counts, so letting go of a button held since before the saver does not end it.
    if (w.idle_saver && state == WL_POINTER_BUTTON_STATE_PRESSED)
        port::push_event(w.events, ZW_EVENT_QUIT);
}
void pointer_axis(void* data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
    auto& w = *static_cast<zw_window*>(data);
    if (w.idle_saver) port::push_event(w.events, ZW_EVENT_QUIT);
}
void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, uint32_t) {}
void pointer_axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointer_axis_discrete(void*, wl_pointer*, uint32_t, int32_t) {}
constexpr wl_pointer_listener pointer_listener{
    .enter = pointer_enter,
    .leave = pointer_leave,
    .motion = pointer_motion,
    .button = pointer_button,
    .axis = pointer_axis,
    .frame = pointer_frame,
    .axis_source = pointer_axis_source,
    .axis_stop = pointer_axis_stop,
    .axis_discrete = pointer_axis_discrete,
    .axis_value120 = nullptr,  // a later version than the one bound
};

// The seat's keyboard and pointer come and go (a virtual keyboard is one).
void seat_capabilities(void* data, wl_seat* seat, uint32_t caps) {
    // Each event carries the full set of capabilities, not a change. Comparing it with the objects
    // already held makes a repeated event harmless and creates or releases each device once.
    auto& w = *static_cast<zw_window*>(data);
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && w.keyboard == nullptr) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &keyboard_listener, &w);
    } else if (!keyboard && w.keyboard != nullptr) {
        wl_keyboard_release(w.keyboard);
        w.keyboard = nullptr;
        // No release can arrive from a keyboard that is gone. The keymap and state stay until
        // keyboard_keymap replaces them.
        w.held_mods = 0;
    }
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && w.pointer == nullptr) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &pointer_listener, &w);
    } else if (!pointer && w.pointer != nullptr) {
        wl_pointer_release(w.pointer);
        w.pointer = nullptr;
    }
}
void seat_name(void*, wl_seat*, const char*) {}
}  // namespace

// A constexpr object is private to its source file by default; extern lets other files name it.
extern constexpr wl_seat_listener seat_listener{.capabilities = seat_capabilities,
                                                .name = seat_name};

}  // namespace zandrel::wayland
