/*
 * Converts between SemVer values and their "major.minor.patch" text; parse() accepts nothing else,
 * and text() writes that same form back, so any parsed value prints as its input.
 */
#include "shell/context.hpp"

#include <charconv>

namespace kelvodrim::shell {

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        // No leading zeros, as semantic versions require.
        if (at == end || (*at == '0' && at + 1 != end && at[1] >= '0' && at[1] <= '9'))
            return std::nullopt;
        // from_chars reads the longest run of digits and fails when none starts here or the value
        // is too large for unsigned, so "1..2" returns nullopt.
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    // Trailing text is refused: "1.2.3-rc" stops here at the dash.
    if (at != end) return std::nullopt;
    return version;
}

std::string SemVer::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace kelvodrim::shell
