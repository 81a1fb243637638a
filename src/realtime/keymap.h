// Window key events to the key texts of the PC's keyboard services. A key-down event is the
// key; the text event that the system sends after it carries the character, with Shift,
// Caps Lock and the keyboard layout applied. Keys that give no character on the PC (function
// keys, the cursor block, Alt with a letter or digit) are told by their position and become
// NUL and the PC scan code; control codes come from the layout's key code. A text event that
// belongs to a key already answered (Alt with a letter, Ctrl with a digit) is swallowed.
#pragma once

#include "port/window_table.h"

#include <cstddef>

#include "display/code_page.h"
#include "display/display_state.h"

namespace zandrel {

// What the last key-down expects of the text event that may follow it.
enum class TextExpected {
    any,          // no key pending: take whatever printable text comes
    take,         // the key's character is in the text event
    swallow,      // the key was answered or dropped: its text is not a character here
    take_or_alt,  // right Alt: a character where the layout gives one (AltGr), else Alt
};

struct KeyPairing {
    TextExpected expected = TextExpected::any;
    char alt_base = 0;     // take_or_alt: the key's own character (lower case)
    uint8_t alt_scan = 0;  // take_or_alt: the scan code it gives as an Alt key
};

// The key text of a key-down event (empty when it waits for its text event or is dropped).
KeyText key_down(KeyPairing& pairing, const zw_keysym& key);

// The key texts of a text event (UTF-8, NUL-terminated), unless the pending key swallows it:
// one per character: printable ASCII as itself, a character the PC's code page holds as its
// byte there (display/code_page.h), any other as unmapped_character_byte;
// control characters are dropped. Writes at most capacity texts to out and returns how many.
size_t text_input(KeyPairing& pairing, const char* text, KeyText* out, size_t capacity);

// Alt+Enter: the window's full-screen switch, never a key of the program.
bool is_fullscreen_toggle(const zw_keysym& key);

// Print Screen, and Ctrl+F5 for desktops that keep Print Screen for their own tool: the host
// saves the picture, and the program never sees the key.
bool is_capture_key(const zw_keysym& key);

}  // namespace zandrel
