#pragma once
// Record ids: ULIDs as 26 characters of Crockford base32.

#include <array>
#include <cstdint>
#include <string>

namespace kelvodrim {

inline constexpr char kUlidAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A new id from the system clock (Unix milliseconds; 0 before 1970) and 80 bits of
// getrandom(2). Aborts when the kernel has no random bytes to give.
std::string new_ulid();

// The text of the id with this time part (low 48 bits) and random part.
std::string format_ulid(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random);

}  // namespace kelvodrim
