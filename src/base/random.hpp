#pragma once
// Secure random bytes from the kernel, for whatever must not repeat or be guessed.

#include <cstdint>
#include <span>

namespace kelvodrim {

// Fills the buffer from getrandom(2); a signal's interruption is retried. Without a secure
// source there is no safe way on, so any other failure is fatal.
void fill_random(std::span<std::uint8_t> buffer) noexcept;

}  // namespace kelvodrim
