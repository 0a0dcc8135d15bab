#pragma once
// Texts that reach the page as JSON: every byte sequence made safe first. Display-free.

#include <string>
#include <string_view>

namespace kelvodrim::shell {

// The text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The text as a JSON string literal. Never throws for its content.
std::string json_string(std::string_view text);

}  // namespace kelvodrim::shell
