#include "core/ulid.hpp"

#include <time.h>

#include "base/random.hpp"

namespace kelvodrim {
namespace {

__extension__ typedef unsigned __int128 Uint128;

}  // namespace

std::string format_ulid(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random) {
    // 128 bits: 48 of time, 80 of randomness, written 5 bits at a time from the top
    // (the first character carries only 3 bits).
    Uint128 value = static_cast<Uint128>(unix_ms & 0xFFFF'FFFF'FFFFULL) << 80;
    for (std::size_t i = 0; i < random.size(); ++i)
        value |= static_cast<Uint128>(random[i]) << (8 * (random.size() - 1 - i));
    std::string text(26, '0');
    for (int i = 25; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kUlidAlphabet[static_cast<unsigned>(value & 0x1F)];
        value >>= 5;
    }
    return text;
}

std::string new_ulid() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const std::uint64_t unix_ms = ts.tv_sec < 0
                                      ? 0
                                      : static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
                                            static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
    std::array<std::uint8_t, 10> random{};
    // Ids must not repeat: only a secure source will do.
    fill_random(random);
    return format_ulid(unix_ms, random);
}

}  // namespace kelvodrim
