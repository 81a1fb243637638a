// Small text helpers shared by the line readers (the console, the script) and their messages.
#pragma once

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// Words are separated by blanks: spaces and tabs.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

constexpr std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next word off the front of rest, skipping the blanks before it; rest keeps what
// follows the word as it stands. Empty when no word is left.
constexpr std::string_view next_word(std::string_view& rest) {
    size_t start = 0;
    while (start < rest.size() && is_blank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !is_blank(rest[end]))
        ++end;
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

// The rules both line files (a console file, a script) follow, whichever way they are read: a
// UTF-8 byte-order mark that an editor put before the first line is no part of it, a line ends
// in "\n" or "\r\n", and lines are counted from 1 for the messages ("line N: ...").
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::string_view without_byte_order_mark(std::string_view first_line) {
    if (first_line.starts_with(byte_order_mark)) first_line.remove_prefix(byte_order_mark.size());
    return first_line;
}

constexpr std::string_view without_carriage_return(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

inline std::string line_message(uint64_t number, std::string_view reason) {
    return "line " + std::to_string(number) + ": " + std::string(reason);
}

// ASCII letters in lower case, everything else as it is.
inline std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// A text that is all one finite number, as strtod reads it: no blank before it, nothing after
// it. (strtod, since not every C++ library we build with reads doubles with from_chars.) A
// value below the smallest normal double, which C libraries differ on calling out of range,
// is read as what it comes to there, at most 2.3e-308, or 0.
inline std::optional<double> read_number(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool in_range = errno == 0 || (errno == ERANGE && std::fabs(value) < 1);
    if (end != text.c_str() + text.size() || !in_range || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace text_detail {

// The length of the well-formed UTF-8 character at the front of text (shortest form, no
// surrogates, at most U+10FFFF), or 0 when the front byte starts none.
constexpr size_t utf8_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrowed by the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

struct Character {
    size_t length;  // bytes; a stray byte stands alone
    bool control;   // C0, DEL or C1, raw or encoded: what steers a terminal
};

constexpr Character front_character(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    size_t length = c >= 0x80 ? utf8_length(text) : 1;
    if (length == 0) length = 1;
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    const bool raw_c1 = length == 1 && c >= 0x80 && c <= 0x9F;
    return {length, c < 0x20 || c == 0x7F || c1 || raw_c1};
}

// Each byte as \xNN.
inline void append_hex(std::string& text, std::string_view bytes) {
    constexpr char hex[] = "0123456789abcdef";
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        text += "\\x";
        text += hex[c >> 4];
        text += hex[c & 0xF];
    }
}

}  // namespace text_detail

// A word as an error message shows it, between single quotes: at most `shown` bytes of it
// (40 for a word, 255 for a path, the longest file name), cut between characters, so a huge
// argument or line is not echoed whole; control characters (C0, DEL and C1, raw or encoded) as \xNN
// for each byte, so nothing that steers a terminal reaches it. An empty or all-blank word shows as
// ''.
inline constexpr size_t quoted_word_bytes = 40;
inline constexpr size_t quoted_path_bytes = 255;

inline std::string quoted(std::string_view word, size_t shown = quoted_word_bytes) {
    if (trim(word).empty()) return "''";
    std::string text;
    text += '\'';
    size_t at = 0;
    while (at < word.size()) {
        const text_detail::Character c = text_detail::front_character(word.substr(at));
        if (at + c.length > shown) break;
        const std::string_view character = word.substr(at, c.length);
        if (c.control) {
            text_detail::append_hex(text, character);
        } else {
            text += character;
        }
        at += c.length;
    }
    if (at < word.size()) text += "...";
    text += '\'';
    return text;
}

// A line from elsewhere (a library's error) with its control characters as \xNN, whole.
inline std::string escaped(std::string_view line) {
    std::string text;
    for (size_t at = 0; at < line.size();) {
        const text_detail::Character c = text_detail::front_character(line.substr(at));
        if (c.control) {
            text_detail::append_hex(text, line.substr(at, c.length));
        } else {
            text += line.substr(at, c.length);
        }
        at += c.length;
    }
    return text;
}

// A word as a shell command that is shown to be run takes it, whole: between single quotes
// ('\'' for a quote in it); with a control character, in the $'...' form of bash and zsh
// with those bytes as \xNN, so that the command is still right and the terminal is not steered.
inline std::string shell_word(std::string_view word) {
    bool controls = false;
    for (size_t at = 0; at < word.size() && !controls;) {
        const text_detail::Character c = text_detail::front_character(word.substr(at));
        controls = c.control;
        at += c.length;
    }
    std::string text = controls ? "$'" : "'";
    for (size_t at = 0; at < word.size();) {
        const text_detail::Character c = text_detail::front_character(word.substr(at));
        const std::string_view character = word.substr(at, c.length);
        if (c.control) {
            text_detail::append_hex(text, character);
        } else if (character == "'") {
            text += controls ? "\\'" : "'\\''";
        } else if (character == "\\" && controls) {
            text += "\\\\";
        } else {
            text += character;
        }
        at += c.length;
    }
    text += '\'';
    return text;
}

// For a std::string this is a better match than std::quoted, which argument-dependent lookup
// would otherwise pick wherever <iomanip> is seen.
inline std::string quoted(const std::string& word, size_t shown = quoted_word_bytes) {
    return quoted(std::string_view(word), shown);
}

// A path in a message: long enough to tell which file, still bounded.
inline std::string quoted_path(std::string_view path) {
    return quoted(path, quoted_path_bytes);
}

}  // namespace zandrel
