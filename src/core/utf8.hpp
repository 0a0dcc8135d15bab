#pragma once
// UTF-8 validity, for texts from outside (file names, environment) before they are used.

#include <string_view>

namespace kelvodrim {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace kelvodrim
