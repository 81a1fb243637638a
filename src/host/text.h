// A word as an error message shows it: at most 40 bytes, so a huge argument or line is not
// echoed whole, and control bytes as \xNN, so nothing raw reaches the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel {

inline std::string quoted(std::string_view word) {
    constexpr size_t shown = 40;
    constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text += '\'';
    for (size_t i = 0; i < word.size() && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c == 0x7F) {
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xF];
        } else {
            text += static_cast<char>(c);
        }
    }
    if (word.size() > shown) text += "...";
    text += '\'';
    return text;
}

}  // namespace zandrel
