#pragma once
// Text: the one UTF-8 decoder and what is built on it (validity, repair, length), and the
// JSON string form of a text.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvodrim {

// One well-formed UTF-8 sequence: its code point and its length in bytes.
struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 0;  // 0: the bytes at that place are not well-formed UTF-8
};

// The sequence that starts at byte `at` (< text.size()). Well-formed means: no overlong
// forms, no surrogates, nothing above U+10FFFF, nothing cut off.
Utf8Sequence decode_utf8(std::string_view text, std::size_t at) noexcept;

// Every byte part of a well-formed sequence; for texts from outside (file names,
// environment) before they are used.
bool is_valid_utf8(std::string_view text) noexcept;

// The text with each byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The number of code points of well-formed UTF-8 (the bytes that are not continuation bytes).
std::size_t count_code_points(std::string_view text) noexcept;

// Appends a JSON string: quote, backslash and controls below U+0020 escaped, all else unchanged.
void append_json_string(std::string_view text, std::string& out);

}  // namespace kelvodrim
