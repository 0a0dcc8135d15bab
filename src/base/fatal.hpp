#pragma once
// The one way the program dies on a broken assumption: loudly, with what broke.

#include <string_view>

namespace kelvodrim {

// Writes "kelvodrim: broken assumption: <what>" to standard error, flushes it and aborts.
// Safe in any thread and in a callback from C; allocates nothing.
[[noreturn]] void fatal(std::string_view what) noexcept;

}  // namespace kelvodrim
