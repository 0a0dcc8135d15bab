#pragma once
// Texts that reach the page as JSON: every byte sequence made safe first. Display-free.

#include <string>
#include <string_view>

#include "core/text.hpp"

namespace kelvodrim::shell {

// The repair itself lives with the decoder in core/text.hpp.
using kelvodrim::valid_utf8;

// The text as a JSON string literal. Never throws for its content.
std::string json_string(std::string_view text);

}  // namespace kelvodrim::shell
