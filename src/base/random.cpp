/*
 * Fills a caller's buffer with random bytes from getrandom. The call is looped because it may
 * return fewer bytes than requested.
 */
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fatal.hpp"

namespace kelvodrim {

void fill_random(std::span<std::uint8_t> buffer) noexcept {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The message is built in a stack buffer, truncated to 127 characters; fatal() never
            // returns.
            char what[128];
            std::snprintf(what, sizeof what, "getrandom failed: %s", std::strerror(errno));
            fatal(what);
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace kelvodrim
