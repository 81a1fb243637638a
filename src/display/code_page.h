// The PC's code page: the byte a character has there. A national keyboard driver gave these
// bytes for the keys that type them (é 0x82, ü 0x81, ß 0xE1, Ä 0x8E, £ 0x9C), and the font
// draws them. Both the window's key table and the script's key command read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zandrel {

// What a character outside ASCII and the code page (the euro sign, a CJK character, an emoji)
// is typed as, so that any key still means any key: 0xFE, the code page's small black square.
inline constexpr uint8_t unmapped_character_byte = 0xFE;

// The byte of a code point from U+0080 up, or 0 when the code page has no such character.
uint8_t code_page_byte(char32_t code_point);

// Decodes one UTF-8 character at p (NUL-terminated), returning its length; a malformed
// sequence is one byte long and decodes to U+FFFD, so that it still counts as a key.
size_t decode_utf8(const unsigned char* p, char32_t& code_point);

}  // namespace zandrel
